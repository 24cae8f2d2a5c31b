#include "ui/TrayMenu.h"

#include "base/Language.h"
#include "config/Settings.h"
#include "config/SpokenLanguages.h"
#include "dictation/Dictation.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/LoginItem.h"
#include "platform/StatusItem.h"
#include "ui/HotkeyModeTitles.h"
#include "ui/TalvoIcon.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace talvo {
namespace {

const QString kCustom = QStringLiteral("custom");

QString engineLine(const Config& cfg, bool hasKey) {
    const QString spoken = QStringLiteral(" · ") + spokenLanguageName(cfg.language);
    if (cfg.engine == QLatin1String("local") || !hasKey) {
        return t(QStringLiteral("Engine: lokale Whisper (large-v3-turbo)"),
                 QStringLiteral("Engine: local Whisper (large-v3-turbo)")) +
               spoken;
    }
    return QStringLiteral("Engine: ") + cfg.providerName() + QLatin1Char(' ') + cfg.cloudModel() +
           t(QStringLiteral(" + lokale fallback"), QStringLiteral(" + local fallback")) + spoken;
}

void setKey(QAction* item, QKeyCombination key) {
    item->setShortcut(QKeySequence(key));
    item->setShortcutVisibleInContextMenu(true);
}

}  // namespace

TrayMenu::TrayMenu(StatusItem& item, const Dictation& dictation, const Settings& settings, const LoginItem& loginItem,
                   QObject* parent)
    : QObject(parent), item_(item), dictation_(dictation), settings_(settings), loginItem_(loginItem) {
    build();
    update();
    item_.setMenu(menu_.get());
    connect(&dictation, &Dictation::changed, this, &TrayMenu::update);
    connect(&settings, &Settings::changed, this, &TrayMenu::update);
}

TrayMenu::~TrayMenu() = default;

QMenu* TrayMenu::menu() const { return menu_.get(); }

void TrayMenu::build() {
    menu_ = std::make_unique<QMenu>();
    QMenu& m = *menu_;
    m.setObjectName(QStringLiteral("TalvoMenu"));
    auto add = [this](QMenu& menu, void (TrayMenu::*signal)()) {
        QAction* action = menu.addAction(QString());
        if (signal) connect(action, &QAction::triggered, this, signal);
        return action;
    };

    status_ = add(m, nullptr);
    status_->setEnabled(false);
    engine_ = add(m, nullptr);
    engine_->setEnabled(false);

    languages_ = m.addMenu(QStringLiteral("🌐 Taal / Language"));
    dutch_ = languages_->addAction(QStringLiteral("🇳🇱 Nederlands"));
    english_ = languages_->addAction(QStringLiteral("🇬🇧 English"));
    for (QAction* language : {dutch_, english_}) {
        language->setData(language == dutch_ ? QStringLiteral("nl") : QStringLiteral("en"));
        language->setCheckable(true);
        connect(language, &QAction::triggered, this,
                [this, language] { Q_EMIT languagePicked(language->data().toString()); });
    }
    m.addSeparator();

    toggle_ = add(m, &TrayMenu::toggleRequested);
    pasteAgain_ = add(m, &TrayMenu::pasteAgainRequested);
    transcribeAgain_ = add(m, &TrayMenu::transcribeAgainRequested);
    history_ = add(m, &TrayMenu::historyRequested);
    // In the menu only while it applies (setAllowPasting), so every other item keeps its place.
    allowPasting_ = new QAction(&m);
    connect(allowPasting_, &QAction::triggered, this, &TrayMenu::allowPastingRequested);
    afterPasting_ = m.addSeparator();

    hotkeys_ = m.addMenu(QString());
    for (const HotkeyOption& option : hotkeyOptions()) {
        QAction* action = hotkeys_->addAction(QString());
        action->setData(option.id);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id = option.id] { Q_EMIT hotkeyPicked(id); });
        builtInHotkeys_.push_back(action);
    }
    hotkeys_->addSeparator();
    customHotkey_ = hotkeys_->addAction(QString());
    customHotkey_->setData(kCustom);
    customHotkey_->setCheckable(true);
    connect(customHotkey_, &QAction::triggered, this, [this] { Q_EMIT hotkeyPicked(kCustom); });
    chooseKey_ = add(*hotkeys_, &TrayMenu::captureRequested);
    hotkeyBinding_ = add(*hotkeys_, &TrayMenu::hotkeyBindingRequested);
    hotkeyBinding_->setVisible(false);
    hotkeyHint_ = hotkeys_->addAction(QString());
    hotkeyHint_->setObjectName(QStringLiteral("hotkeyHint"));
    hotkeyHint_->setEnabled(false);
    hotkeyHint_->setVisible(false);

    // The mode belongs with the key: a submenu at the end of the hotkey's own.
    hotkeys_->addSeparator();
    hotkeyModes_ = hotkeys_->addMenu(QString());
    hotkeyModes_->setObjectName(QStringLiteral("hotkeyModeMenu"));
    for (const QString& mode : kHotkeyModeValues) {
        QAction* action = hotkeyModes_->addAction(QString());
        action->setData(mode);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, mode] { Q_EMIT hotkeyModePicked(mode); });
        hotkeyModeItems_.push_back(action);
    }

    duck_ = add(m, &TrayMenu::duckToggled);
    duck_->setCheckable(true);
    m.addSeparator();

    settingsItem_ = add(m, &TrayMenu::settingsRequested);
    setKey(settingsItem_, Qt::CTRL | Qt::Key_Comma);
    login_ = add(m, &TrayMenu::loginToggled);
    login_->setCheckable(true);
    feedback_ = add(m, &TrayMenu::feedbackRequested);
    about_ = add(m, &TrayMenu::aboutRequested);
    m.addSeparator();
    quit_ = add(m, &TrayMenu::quitRequested);
    setKey(quit_, Qt::CTRL | Qt::Key_Q);
}

void TrayMenu::updateIcon() {
    const QString name = iconName(dictation_.state());
    if (name == iconShown_) return;
    iconShown_ = name;
    item_.setImage(TalvoIcon::menuBar(name));
}

void TrayMenu::update() {
    updateIcon();
    const Config& cfg = settings_.config();
    const HotkeyOption hotkey = currentHotkey(cfg);

    status_->setText(dictation_.statusLine());
    engine_->setText(engineLine(cfg, settings_.hasApiKey()));
    const QString language = interfaceLanguage();
    dutch_->setChecked(language != QLatin1String("en"));
    english_->setChecked(language == QLatin1String("en"));

    toggle_->setText(dictation_.isRecording()
                         ? t(QStringLiteral("Stop opname"), QStringLiteral("Stop recording"))
                         : t(QStringLiteral("Start opname  ("), QStringLiteral("Start recording  (")) + hotkey.label() +
                               QLatin1Char(')'));
    pasteAgain_->setText(t(QStringLiteral("Plak laatste tekst opnieuw"), QStringLiteral("Paste last text again")));
    pasteAgain_->setEnabled(!dictation_.lastText().isEmpty());
    transcribeAgain_->setText(
        t(QStringLiteral("Laatste opname opnieuw transcriberen"), QStringLiteral("Transcribe last recording again")));
    transcribeAgain_->setEnabled(dictation_.state() == DictationState::Idle && dictation_.hasLastRecording());
    history_->setText(t(QStringLiteral("Geschiedenis…"), QStringLiteral("History…")));
    allowPasting_->setText(t(QStringLiteral("Plakken toestaan…"), QStringLiteral("Allow pasting…")));

    hotkeys_->setTitle(t(QStringLiteral("Sneltoets"), QStringLiteral("Hotkey")));
    const auto& options = hotkeyOptions();
    for (std::size_t i = 0; i < builtInHotkeys_.size() && i < options.size(); ++i) {
        builtInHotkeys_[i]->setChecked(options[i].id == hotkey.id);
        // X11 reports no event for Fn: offering it would give a hotkey that never fires.
        const bool fn = options[i].flag == kFlagFunction;
        builtInHotkeys_[i]->setEnabled(!fn);
        builtInHotkeys_[i]->setText(fn ? options[i].label() + t(QStringLiteral(" - niet beschikbaar onder X11"),
                                                                QStringLiteral(" - not available on X11"))
                                       : options[i].label());
    }
    // Offered once a key has been captured, and kept when another hotkey is chosen.
    customHotkey_->setVisible(cfg.customKeycode >= 0);
    customHotkey_->setText(t(QStringLiteral("Aangepast: "), QStringLiteral("Custom: ")) + cfg.customLabel);
    customHotkey_->setChecked(hotkey.id == kCustom);
    chooseKey_->setText(t(QStringLiteral("Andere toets kiezen…"), QStringLiteral("Choose another key…")));

    hotkeyModes_->setTitle(t(QStringLiteral("Werking"), QStringLiteral("Mode")));
    const QStringList modeTitles = hotkeyModeTitles();
    // A mode the file names but Talvo does not know works as the toggle: shown so.
    const QString mode = kHotkeyModeValues.contains(cfg.hotkeyMode) ? cfg.hotkeyMode : kHotkeyModeValues.first();
    for (std::size_t i = 0; i < hotkeyModeItems_.size(); ++i) {
        hotkeyModeItems_[i]->setText(modeTitles.value(static_cast<qsizetype>(i)));
        hotkeyModeItems_[i]->setChecked(hotkeyModeItems_[i]->data().toString() == mode);
    }

    duck_->setText(t(QStringLiteral("Muziek dempen tijdens opname"), QStringLiteral("Duck music while recording")));
    duck_->setChecked(cfg.duckEnabled);
    settingsItem_->setText(t(QStringLiteral("Instellingen…"), QStringLiteral("Settings…")));
    login_->setText(t(QStringLiteral("Start bij inloggen"), QStringLiteral("Start at login")));
    login_->setChecked(loginItem_.isEnabled());
    feedback_->setText(t(QStringLiteral("Feedback of idee insturen…"), QStringLiteral("Send feedback or an idea…")));
    about_->setText(t(QStringLiteral("Over Talvo…"), QStringLiteral("About Talvo…")));
    quit_->setText(t(QStringLiteral("Stop Talvo"), QStringLiteral("Quit Talvo")));
}

void TrayMenu::setHotkeyBinding(const QString& text, bool actionable) {
    hotkeyBinding_->setText(text);
    hotkeyBinding_->setEnabled(actionable);
    hotkeyBinding_->setVisible(!text.isEmpty());
}

void TrayMenu::setHotkeyHint(const QString& text) {
    hotkeyHint_->setText(text);
    hotkeyHint_->setVisible(!text.isEmpty());
}

void TrayMenu::setAllowPasting(bool shown, bool enabled) {
    const bool inMenu = menu_->actions().contains(allowPasting_);
    if (shown && !inMenu) menu_->insertAction(afterPasting_, allowPasting_);
    if (!shown && inMenu) menu_->removeAction(allowPasting_);
    allowPasting_->setEnabled(enabled);
}

}  // namespace talvo
