#pragma once

#include "base/Error.h"

#include <gtest/gtest.h>

namespace talvo::test {

// The text of a result that must be a text; a failure names the error instead.
inline QString textOf(const TextResult& r) {
    if (const auto* e = std::get_if<Error>(&r)) {
        ADD_FAILURE() << "error " << e->domain.toStdString() << " " << e->code << ": "
                      << e->localizedDescription.toStdString();
        return {};
    }
    return std::get<QString>(r);
}

// The error of a result that must be an error.
inline Error errorOf(const TextResult& r) {
    if (const auto* e = std::get_if<Error>(&r)) return *e;
    ADD_FAILURE() << "text instead of an error: " << std::get<QString>(r).toStdString();
    return {};
}

}  // namespace talvo::test
