#pragma once

#include "config/Settings.h"

#include <optional>

namespace talvo::test {

// Settings' answers for a keychain that answers at once (a store in memory, or a real one
// without a main queue): what the callback was handed, or none when it was not called.
inline Config keyedConfig(const Settings& settings) {
    Config got;
    settings.withApiKey([&got](Config cfg, KeyringState) { got = std::move(cfg); });
    return got;
}

inline std::optional<QString> storedKey(const Settings& settings, const QString& provider) {
    std::optional<QString> got;
    settings.storedApiKey(provider, [&got](std::optional<QString> key) { got = std::move(key); });
    return got;
}

inline std::optional<Settings::SaveResult> saved(Settings& settings, const SettingsEdit& edit) {
    std::optional<Settings::SaveResult> got;
    settings.save(edit, [&got](Settings::SaveResult result) { got = result; });
    return got;
}

}  // namespace talvo::test
