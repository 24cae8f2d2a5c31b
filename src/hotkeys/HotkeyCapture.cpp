// Choosing the hotkey: one of the built-in ones from the menu, or the next key pressed.
#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Config.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/KeyMonitor.h"
#include "platform/MainQueue.h"
#include "ui/MessageHUD.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace talvo {
namespace {

// Keys used for typing: accepted only after a warning.
constexpr std::array<std::uint16_t, 4> kTypingKeys = {KeyCode::Space, KeyCode::Return, KeyCode::Tab, KeyCode::Delete};

constexpr std::array<std::uint16_t, 9> kModifierKeys = {
    KeyCode::RightCommand, KeyCode::LeftCommand, KeyCode::LeftShift,    KeyCode::LeftOption, KeyCode::LeftControl,
    KeyCode::RightShift,   KeyCode::RightOption, KeyCode::RightControl, KeyCode::Function};

QString keyNumberLabel(std::uint16_t keyCode) {
    return t(QStringLiteral("Toets "), QStringLiteral("Key ")) + QString::number(keyCode);
}

// A letter, number, punctuation mark or symbol: something a label can show.
bool isPrintable(const QString& text) {
    if (text.isEmpty()) return false;
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : char32_t{text.at(0).unicode()};
    switch (QChar::category(first)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other: return true;
        default: return false;
    }
}

}  // namespace

void AppDelegate::pickHotkey(const QString& id) {
    settings.update(QStringLiteral("hotkey"), id);
    statusLine = t(QStringLiteral("Sneltoets is nu: "), QStringLiteral("Hotkey is now: ")) +
                 currentHotkey(settings.config()).label();
    if (id == QLatin1String("fn")) {
        statusLine +=
            t(QStringLiteral(" - zet evt. Systeeminstellingen ▸ Toetsenbord ▸ 'Druk op 🌐' op 'Doe niets'"),
              QStringLiteral(" - you may want to set System Settings ▸ Keyboard ▸ 'Press 🌐' to 'Do Nothing'"));
    }
    buildMenu();
}

void AppDelegate::startCapture() {
    if (recorderIsRecording() || busy) return;
    capturing = true;
    setIcon(QStringLiteral("keyboard"));
    statusLine = t(QStringLiteral("Druk nu op de gewenste toets… (Esc = annuleren)"),
                   QStringLiteral("Now press the key you want… (Esc = cancel)"));
    services.mainQueue.after(0.3, [weak = weakSelf()] {
        const auto self = weak.lock();
        if (!self || !(*self)->capturing) return;
        (*self)->msgHud->show(
            t(QStringLiteral("⌨️  Druk nu op de toets die je als sneltoets wilt gebruiken - Esc om te annuleren"),
              QStringLiteral("⌨️  Now press the key you want to use as the hotkey - Esc to cancel")));
    });
    buildMenu();
}

void AppDelegate::captureModifier(const KeyEvent& event) {
    if (!capturing) return;
    const std::uint16_t code = event.keyCode;
    if (code == KeyCode::CapsLock) {
        statusLine = t(QStringLiteral("Caps Lock is niet geschikt - kies een andere toets"),
                       QStringLiteral("Caps Lock is not suitable - choose another key"));
        msgHud->show(t(QStringLiteral("Caps Lock is niet geschikt - druk op een andere toets (Esc = annuleren)"),
                       QStringLiteral("Caps Lock is not suitable - press another key (Esc = cancel)")));
        buildMenu();
        return;
    }
    if (std::find(kModifierKeys.begin(), kModifierKeys.end(), code) == kModifierKeys.end()) return;
    const ModifierFlags flag = modifierFlag(code);
    // Only the press: a combination's first key is captured on its own.
    if ((event.modifierFlags & flag) != flag) return;
    saveCustomHotkey(code, modifierLabel(code).value_or(keyNumberLabel(code)), true);
}

void AppDelegate::finishCapture(const KeyEvent& event) {
    if (!capturing) return;
    const std::uint16_t code = event.keyCode;
    if (code == KeyCode::Escape) {
        capturing = false;
        setIcon(QStringLiteral("mic"));
        statusLine = t(QStringLiteral("Toetskeuze geannuleerd"), QStringLiteral("Key selection cancelled"));
        msgHud->show(statusLine, 1.5);
        buildMenu();
        return;
    }

    std::optional<QString> name;
    if (const auto it = keyNames().find(code); it != keyNames().end()) name = it->second;
    if (name && code == KeyCode::Space) name = t(QStringLiteral("Spatie"), QStringLiteral("Space"));
    const bool typing = std::find(kTypingKeys.begin(), kTypingKeys.end(), code) != kTypingKeys.end();

    QString label;
    if (name) {
        label = *name;
        if (!typing) return saveCustomHotkey(code, label, false);
    } else if (isPrintable(event.charactersIgnoringModifiers)) {
        // A key that types a character always warns.
        label = event.charactersIgnoringModifiers.toUpper();
    } else {
        label = keyNumberLabel(code);
        if (!typing) return saveCustomHotkey(code, label, false);
    }

    capturing = false;
    msgHud->hide();
    setIcon(QStringLiteral("mic"));
    const int response = runAlert(
        QStringLiteral("'") + label +
            t(QStringLiteral("' is een veelgebruikte typtoets"), QStringLiteral("' is a commonly used typing key")),
        t(QStringLiteral(
              "Als je deze toets als sneltoets instelt, start of stopt de opname élke keer dat je hem ergens "
              "typt. Een F-toets (of §) is meestal een betere keuze."),
          QStringLiteral("If you set this key as the hotkey, recording will start or stop every time you type it "
                         "anywhere. An F-key (or §) is usually a better choice.")),
        {t(QStringLiteral("Andere toets kiezen"), QStringLiteral("Choose another key")),
         t(QStringLiteral("Toch gebruiken"), QStringLiteral("Use anyway")),
         t(QStringLiteral("Annuleer"), QStringLiteral("Cancel"))});
    if (response == 1000) {
        startCapture();
    } else if (response == 1001) {
        saveCustomHotkey(code, label, false);
    } else {
        statusLine = t(QStringLiteral("Toetskeuze geannuleerd"), QStringLiteral("Key selection cancelled"));
        buildMenu();
    }
}

void AppDelegate::saveCustomHotkey(std::uint16_t keyCode, const QString& label, bool isModifier) {
    capturing = false;
    settings.update({{QStringLiteral("hotkey"), QStringLiteral("custom")},
                     {QStringLiteral("custom_keycode"), std::int64_t{keyCode}},
                     {QStringLiteral("custom_label"), label},
                     {QStringLiteral("custom_is_modifier"), isModifier}});
    setIcon(QStringLiteral("mic"));
    statusLine = t(QStringLiteral("Sneltoets is nu: "), QStringLiteral("Hotkey is now: ")) + label;
    msgHud->show(t(QStringLiteral("✓ Sneltoets is nu: "), QStringLiteral("✓ Hotkey is now: ")) + label, 2.5);
    appLog(QStringLiteral("Sneltoets gewijzigd naar ") + label + QStringLiteral(" (keycode ") +
           QString::number(keyCode) + QLatin1Char(')'));
    buildMenu();
}

}  // namespace talvo
