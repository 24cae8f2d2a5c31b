#include "hotkeys/HotkeyOption.h"

#include "base/Language.h"

namespace talvo {

QString HotkeyOption::label() const { return interfaceLanguage() == QLatin1String("en") ? enLabel : nlLabel; }

const std::vector<HotkeyOption>& hotkeyOptions() {
    static const std::vector<HotkeyOption> options{
        {QStringLiteral("rechter-command"), QStringLiteral("Rechter Super"), QStringLiteral("Right Super"),
         KeyCode::RightCommand, kFlagCommand},
        {QStringLiteral("rechter-option"), QStringLiteral("Rechter Alt"), QStringLiteral("Right Alt"),
         KeyCode::RightOption, kFlagOption},
        {QStringLiteral("rechter-control"), QStringLiteral("Rechter Ctrl"), QStringLiteral("Right Ctrl"),
         KeyCode::RightControl, kFlagControl},
        {QStringLiteral("rechter-shift"), QStringLiteral("Rechter Shift"), QStringLiteral("Right Shift"),
         KeyCode::RightShift, kFlagShift},
        {QStringLiteral("fn"), QStringLiteral("Fn"), QStringLiteral("Fn"), KeyCode::Function, kFlagFunction},
    };
    return options;
}

const std::map<std::uint16_t, QString>& keyNames() {
    static const std::map<std::uint16_t, QString> names{
        {122, QStringLiteral("F1")},      {120, QStringLiteral("F2")},        {99, QStringLiteral("F3")},
        {118, QStringLiteral("F4")},      {96, QStringLiteral("F5")},         {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},       {100, QStringLiteral("F8")},        {101, QStringLiteral("F9")},
        {109, QStringLiteral("F10")},     {103, QStringLiteral("F11")},       {111, QStringLiteral("F12")},
        {105, QStringLiteral("F13")},     {107, QStringLiteral("F14")},       {113, QStringLiteral("F15")},
        {106, QStringLiteral("F16")},     {64, QStringLiteral("F17")},        {79, QStringLiteral("F18")},
        {80, QStringLiteral("F19")},      {90, QStringLiteral("F20")},        {49, QStringLiteral("Spatie")},
        {36, QStringLiteral("Return")},   {48, QStringLiteral("Tab")},        {51, QStringLiteral("Backspace")},
        {117, QStringLiteral("Delete")},  {115, QStringLiteral("Home")},      {119, QStringLiteral("End")},
        {116, QStringLiteral("Page Up")}, {121, QStringLiteral("Page Down")}, {123, QStringLiteral("←")},
        {124, QStringLiteral("→")},       {125, QStringLiteral("↓")},         {126, QStringLiteral("↑")},
        {10, QStringLiteral("§")},
    };
    return names;
}

ModifierFlags modifierFlag(std::uint16_t keyCode) {
    switch (keyCode) {
        case KeyCode::RightCommand:
        case KeyCode::LeftCommand: return kFlagCommand;
        case KeyCode::LeftShift:
        case KeyCode::RightShift: return kFlagShift;
        case KeyCode::LeftOption:
        case KeyCode::RightOption: return kFlagOption;
        case KeyCode::LeftControl:
        case KeyCode::RightControl: return kFlagControl;
        case KeyCode::Function: return kFlagFunction;
        default: return kFlagNone;
    }
}

std::optional<QString> modifierLabel(std::uint16_t keyCode) {
    struct Row {
        std::uint16_t code;
        const char* nl;
        const char* en;
    };
    static constexpr Row rows[] = {
        {KeyCode::RightCommand, "Rechter Super", "Right Super"},
        {KeyCode::LeftCommand, "Linker Super", "Left Super"},
        {KeyCode::LeftShift, "Linker Shift", "Left Shift"},
        {KeyCode::RightShift, "Rechter Shift", "Right Shift"},
        {KeyCode::LeftOption, "Linker Alt", "Left Alt"},
        {KeyCode::RightOption, "Rechter Alt", "Right Alt"},
        {KeyCode::LeftControl, "Linker Ctrl", "Left Ctrl"},
        {KeyCode::RightControl, "Rechter Ctrl", "Right Ctrl"},
        {KeyCode::Function, "Fn", "Fn"},
    };
    const bool english = interfaceLanguage() == QLatin1String("en");
    for (const Row& row : rows) {
        if (row.code == keyCode) return QString::fromUtf8(english ? row.en : row.nl);
    }
    return std::nullopt;
}

}  // namespace talvo
