// The status item's image and menu.
#include "app/AppDelegate.h"
#include "base/Language.h"
#include "config/Config.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/LoginItem.h"
#include "platform/StatusItem.h"
#include "ui/TalvoIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

#include <functional>

namespace talvo {
namespace {

QAction* addItem(QMenu& menu, const QString& title, std::function<void()> action = {}) {
    QAction* item = menu.addAction(title);
    if (action) {
        QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { action(); });
    } else {
        item->setEnabled(false);
    }
    return item;
}

void setChecked(QAction* item, bool on) {
    item->setCheckable(true);
    item->setChecked(on);
}

void setKey(QAction* item, QKeyCombination key) {
    item->setShortcut(QKeySequence(key));
    item->setShortcutVisibleInContextMenu(true);
}

QString engineLine(const Config& cfg, bool hasKey) {
    if (cfg.engine == QLatin1String("local") || !hasKey) {
        return t(QStringLiteral("Engine: lokale Whisper (large-v3-turbo)"),
                 QStringLiteral("Engine: local Whisper (large-v3-turbo)"));
    }
    return QStringLiteral("Engine: ") + cfg.providerName() + QLatin1Char(' ') + cfg.cloudModel() +
           t(QStringLiteral(" + lokale fallback"), QStringLiteral(" + local fallback"));
}

}  // namespace

void AppDelegate::setIcon(const QString& name) { statusItem->setImage(TalvoIcon::menuBar(name)); }

void AppDelegate::buildMenu() {
    const Config& cfg = settings.config();
    const HotkeyOption hotkey = currentHotkey(cfg);
    auto* m = new QMenu;
    m->setObjectName(QStringLiteral("TalvoMenu"));

    addItem(*m, statusLine);
    addItem(*m, engineLine(cfg, settings.hasApiKey()));

    QMenu* languages = m->addMenu(QStringLiteral("🌐 Taal / Language"));
    const std::pair<QString, QString> languageRows[] = {{QStringLiteral("🇳🇱 Nederlands"), QStringLiteral("nl")},
                                                        {QStringLiteral("🇬🇧 English"), QStringLiteral("en")}};
    for (const auto& [title, code] : languageRows) {
        QAction* item = addItem(*languages, title, [this, c = code] { pickLanguage(c); });
        item->setData(code);
        setChecked(item, interfaceLanguage() == code);
    }
    m->addSeparator();

    const bool recording = recorderIsRecording();
    addItem(*m,
            recording ? t(QStringLiteral("Stop opname"), QStringLiteral("Stop recording"))
                      : t(QStringLiteral("Start opname  ("), QStringLiteral("Start recording  (")) + hotkey.label() +
                            QLatin1Char(')'),
            [this] { menuToggle(); });
    addItem(
        *m, t(QStringLiteral("Plak laatste tekst opnieuw"), QStringLiteral("Paste last text again")),
        lastText.isEmpty() ? std::function<void()>{} : [this] { pasteAgain(); });
    m->addSeparator();

    QMenu* hotkeys = m->addMenu(t(QStringLiteral("Sneltoets"), QStringLiteral("Hotkey")));
    for (const HotkeyOption& option : hotkeyOptions()) {
        QAction* item = addItem(*hotkeys, option.label(), [this, id = option.id] { pickHotkey(id); });
        item->setData(option.id);
        setChecked(item, option.id == hotkey.id);
    }
    hotkeys->addSeparator();
    if (cfg.customKeycode >= 0) {
        const QString custom = QStringLiteral("custom");
        QAction* item =
            addItem(*hotkeys, t(QStringLiteral("Aangepast: "), QStringLiteral("Custom: ")) + cfg.customLabel,
                    [this, custom] { pickHotkey(custom); });
        item->setData(custom);
        setChecked(item, hotkey.id == custom);
    }
    addItem(*hotkeys, t(QStringLiteral("Andere toets kiezen…"), QStringLiteral("Choose another key…")),
            [this] { startCapture(); });

    setChecked(
        addItem(*m, t(QStringLiteral("Muziek dempen tijdens opname"), QStringLiteral("Duck music while recording")),
                [this] { toggleDuck(); }),
        cfg.duckEnabled);
    m->addSeparator();

    setKey(addItem(*m, t(QStringLiteral("Instellingen…"), QStringLiteral("Settings…")), [this] { openSettings(); }),
           Qt::CTRL | Qt::Key_Comma);
    setChecked(addItem(*m, t(QStringLiteral("Start bij inloggen"), QStringLiteral("Start at login")),
                       [this] { toggleLogin(); }),
               services.loginItem.isEnabled());
    addItem(*m, t(QStringLiteral("Feedback of idee insturen…"), QStringLiteral("Send feedback or an idea…")),
            [this] { openFeedback(); });
    addItem(*m, t(QStringLiteral("Over Talvo…"), QStringLiteral("About Talvo…")), [this] { openAbout(); });
    m->addSeparator();
    setKey(addItem(*m, t(QStringLiteral("Stop Talvo"), QStringLiteral("Quit Talvo")), [] { QCoreApplication::quit(); }),
           Qt::CTRL | Qt::Key_Q);

    statusItem->setMenu(m);
    // Later: this may run from one of the old menu's own actions.
    if (menu) menu->deleteLater();
    menu = m;
}

}  // namespace talvo
