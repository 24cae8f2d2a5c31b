#include "base/Language.h"
#include "config/Config.h"
#include "hotkeys/HotkeyOption.h"

namespace talvo {

HotkeyOption currentHotkey(const Config& cfg) {
    // A stored code beyond 16 bits names no key: fall back like a missing one rather than
    // wrapping it onto some unrelated key.
    if (cfg.hotkey == QLatin1String("custom") && cfg.customKeycode >= 0 && cfg.customKeycode <= 0xFFFF) {
        const auto code = static_cast<std::uint16_t>(cfg.customKeycode);
        const QString label = !cfg.customLabel.isEmpty()
                                  ? cfg.customLabel
                                  : t(QStringLiteral("Toets "), QStringLiteral("Key ")) + QString::number(code);
        return HotkeyOption{QStringLiteral("custom"), label, label, code,
                            cfg.customIsModifier ? modifierFlag(code) : kFlagNone};
    }
    for (const HotkeyOption& option : hotkeyOptions()) {
        if (option.id == cfg.hotkey) return option;
    }
    if (!hotkeyOptions().empty()) return hotkeyOptions().front();
    return HotkeyOption{};
}

}  // namespace talvo
