#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;

namespace talvo {

class Dictation;
class LoginItem;
class Settings;
class StatusItem;

// The status item's image and menu. The menu is built once; its titles, marks and
// enabled states follow the dictation and the settings as they announce changes. The
// menu's choices go out as signals; what they do is up to whoever connects them.
class TrayMenu final : public QObject {
    Q_OBJECT
public:
    TrayMenu(StatusItem& item, const Dictation& dictation, const Settings& settings, const LoginItem& loginItem,
             QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu* menu() const;
    // Brings every title and mark up to date (login state has no signal of its own).
    void update();
    // On Wayland: the desktop binding in force or what the user must do; actionable when
    // choosing it asks the user again (hotkeyBindingRequested). Empty hides it.
    void setHotkeyBinding(const QString& text, bool actionable);
    // On Wayland: which keys the desktop can bind and what the user must do. Empty hides it.
    void setHotkeyHint(const QString& text);
    // Where typing keys needs the user's consent: "Allow pasting…" is shown until it is
    // given, enabled while choosing it can ask (allowPastingRequested).
    void setAllowPasting(bool shown, bool enabled);

Q_SIGNALS:
    void toggleRequested();
    void pasteAgainRequested();
    void transcribeAgainRequested();
    void historyRequested();
    void languagePicked(const QString& code);
    void hotkeyPicked(const QString& id);
    void captureRequested();
    void hotkeyModePicked(const QString& mode);
    void hotkeyBindingRequested();
    void allowPastingRequested();
    void duckToggled();
    void settingsRequested();
    void loginToggled();
    void feedbackRequested();
    void aboutRequested();
    void quitRequested();

private:
    void build();
    void updateIcon();

    StatusItem& item_;
    const Dictation& dictation_;
    const Settings& settings_;
    const LoginItem& loginItem_;
    std::unique_ptr<QMenu> menu_;
    QString iconShown_;

    QAction* status_ = nullptr;
    QAction* engine_ = nullptr;
    QMenu* languages_ = nullptr;
    QAction* dutch_ = nullptr;
    QAction* english_ = nullptr;
    QAction* toggle_ = nullptr;
    QAction* pasteAgain_ = nullptr;
    QAction* transcribeAgain_ = nullptr;
    QAction* history_ = nullptr;
    QAction* allowPasting_ = nullptr;
    QAction* afterPasting_ = nullptr;
    QMenu* hotkeys_ = nullptr;
    std::vector<QAction*> builtInHotkeys_;
    QAction* customHotkey_ = nullptr;
    QAction* chooseKey_ = nullptr;
    QMenu* hotkeyModes_ = nullptr;
    std::vector<QAction*> hotkeyModeItems_;
    QAction* hotkeyBinding_ = nullptr;
    QAction* hotkeyHint_ = nullptr;
    QAction* duck_ = nullptr;
    QAction* settingsItem_ = nullptr;
    QAction* login_ = nullptr;
    QAction* feedback_ = nullptr;
    QAction* about_ = nullptr;
    QAction* quit_ = nullptr;
};

}  // namespace talvo
