#include "hotkeys/HotkeyCapture.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Settings.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/MainQueue.h"

#include <QChar>
#include <QCoreApplication>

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

HotkeyCapture::HotkeyCapture(Settings& settings, MainQueue& mainQueue, std::function<bool()> mayStart, QObject* parent)
    : QObject(parent),
      settings_(settings),
      mainQueue_(mainQueue),
      mayStart_(std::move(mayStart)),
      keyFilter_(capturing_, mainQueue) {
    // Keeps key presses from our own windows while capturing.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(&keyFilter_);
}

HotkeyCapture::~HotkeyCapture() = default;

void HotkeyCapture::setCapturing(bool on) {
    if (capturing_ == on) return;
    capturing_ = on;
    Q_EMIT capturingChanged(on);
}

void HotkeyCapture::choose(const QString& id) {
    settings_.update(QStringLiteral("hotkey"), id);
    QString line = t(QStringLiteral("Sneltoets is nu: "), QStringLiteral("Hotkey is now: ")) +
                   currentHotkey(settings_.config()).label();
    if (id == QLatin1String("fn")) {
        // X11 reports no event for Fn: the key is handled inside the keyboard.
        line += t(QStringLiteral(" - Fn is onder X11 niet te horen; kies een andere toets"),
                  QStringLiteral(" - Fn cannot be heard on X11; choose another key"));
    }
    Q_EMIT status(line);
}

void HotkeyCapture::start() {
    if (capturing_ || (mayStart_ && !mayStart_())) return;
    setCapturing(true);
    Q_EMIT status(t(QStringLiteral("Druk nu op de gewenste toets… (Esc = annuleren)"),
                    QStringLiteral("Now press the key you want… (Esc = cancel)")));
    mainQueue_.after(0.3, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || !capturing_) return;
        QString text =
            t(QStringLiteral("⌨️  Druk nu op de toets die je als sneltoets wilt gebruiken - Esc om te annuleren"),
              QStringLiteral("⌨️  Now press the key you want to use as the hotkey - Esc to cancel"));
        if (const QString hint = desktopHint_ ? desktopHint_() : QString(); !hint.isEmpty())
            text += QLatin1Char('\n') + hint;
        Q_EMIT notice(text, 0);
    });
}

void HotkeyCapture::modifierChanged(const KeyEvent& event) {
    if (!capturing_) return;
    const std::uint16_t code = event.keyCode;
    if (code == KeyCode::CapsLock) {
        Q_EMIT status(t(QStringLiteral("Caps Lock is niet geschikt - kies een andere toets"),
                        QStringLiteral("Caps Lock is not suitable - choose another key")));
        Q_EMIT notice(t(QStringLiteral("Caps Lock is niet geschikt - druk op een andere toets (Esc = annuleren)"),
                        QStringLiteral("Caps Lock is not suitable - press another key (Esc = cancel)")),
                      0);
        return;
    }
    if (std::find(kModifierKeys.begin(), kModifierKeys.end(), code) == kModifierKeys.end()) return;
    const ModifierFlags flag = modifierFlag(code);
    // Only the press: a combination's first key is captured on its own.
    if ((event.modifierFlags & flag) != flag) return;
    save(code, modifierLabel(code).value_or(keyNumberLabel(code)), true);
}

void HotkeyCapture::keyPressed(const KeyEvent& event) {
    if (!capturing_) return;
    const std::uint16_t code = event.keyCode;
    if (code == KeyCode::Escape) {
        setCapturing(false);
        const QString line = t(QStringLiteral("Toetskeuze geannuleerd"), QStringLiteral("Key selection cancelled"));
        Q_EMIT status(line);
        Q_EMIT notice(line, 1.5);
        return;
    }

    std::optional<QString> name;
    if (const auto it = keyNames().find(code); it != keyNames().end()) name = it->second;
    if (name && code == KeyCode::Space) name = t(QStringLiteral("Spatie"), QStringLiteral("Space"));
    const bool typing = std::find(kTypingKeys.begin(), kTypingKeys.end(), code) != kTypingKeys.end();

    QString label;
    if (name) {
        label = *name;
        if (!typing) return save(code, label, false);
    } else if (isPrintable(event.charactersIgnoringModifiers)) {
        // A key that types a character always warns.
        label = event.charactersIgnoringModifiers.toUpper();
    } else {
        label = keyNumberLabel(code);
        if (!typing) return save(code, label, false);
    }

    setCapturing(false);
    Q_EMIT noticeHidden();
    // Without a way to ask, the key is not taken.
    const int response =
        !alert_
            ? 1002
            : alert_(
                  QStringLiteral("'") + label +
                      t(QStringLiteral("' is een veelgebruikte typtoets"),
                        QStringLiteral("' is a commonly used typing key")),
                  t(QStringLiteral(
                        "Als je deze toets als sneltoets instelt, start of stopt de opname élke keer dat je hem ergens "
                        "typt. Een F-toets (of §) is meestal een betere keuze."),
                    QStringLiteral(
                        "If you set this key as the hotkey, recording will start or stop every time you type it "
                        "anywhere. An F-key (or §) is usually a better choice.")),
                  {t(QStringLiteral("Andere toets kiezen"), QStringLiteral("Choose another key")),
                   t(QStringLiteral("Toch gebruiken"), QStringLiteral("Use anyway")),
                   t(QStringLiteral("Annuleer"), QStringLiteral("Cancel"))});
    if (response == 1000) {
        start();
    } else if (response == 1001) {
        save(code, label, false);
    } else {
        Q_EMIT status(t(QStringLiteral("Toetskeuze geannuleerd"), QStringLiteral("Key selection cancelled")));
    }
}

void HotkeyCapture::save(std::uint16_t keyCode, const QString& label, bool isModifier) {
    setCapturing(false);
    settings_.update({{QStringLiteral("hotkey"), QStringLiteral("custom")},
                      {QStringLiteral("custom_keycode"), std::int64_t{keyCode}},
                      {QStringLiteral("custom_label"), label},
                      {QStringLiteral("custom_is_modifier"), isModifier}});
    Q_EMIT status(t(QStringLiteral("Sneltoets is nu: "), QStringLiteral("Hotkey is now: ")) + label);
    Q_EMIT notice(t(QStringLiteral("✓ Sneltoets is nu: "), QStringLiteral("✓ Hotkey is now: ")) + label, 2.5);
    appLog(QStringLiteral("Sneltoets gewijzigd naar ") + label + QStringLiteral(" (keycode ") +
           QString::number(keyCode) + QLatin1Char(')'));
}

}  // namespace talvo
