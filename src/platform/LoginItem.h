#pragma once

#include "base/Error.h"

#include <optional>

namespace talvo {

// Starting the application when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Registered, and registered for this very program.
    virtual bool isEnabled() const = 0;
    // Each returns the reason when it failed.
    virtual std::optional<Error> registerItem() = 0;
    virtual std::optional<Error> unregisterItem() = 0;
};

}  // namespace talvo
