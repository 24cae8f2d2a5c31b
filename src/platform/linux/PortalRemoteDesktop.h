#pragma once

#include "platform/KeySynthesizer.h"
#include "platform/PasteConsent.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

namespace talvo {

class WaylandClient;
class WaylandSeatKeymap;

// Types the paste chord through the RemoteDesktop portal's keyboard (GNOME; KDE without
// fake input). The compositor asks the user once for consent: one session serves the
// whole run, started by the first paste that needs it. From the portal's version 2 on the
// session is kept until revoked, and its restore token, in a file of its own readable by
// the user alone, lets the next run start without asking. Until the user consents, or
// after a refusal, keys cannot be typed and the text waits on the clipboard. Main thread
// only.
class PortalRemoteDesktop final : public QObject, public KeySynthesizer, public PasteConsent {
    Q_OBJECT
public:
    enum class State {
        Idle,      // no session: the next paste starts one
        Starting,  // the portal (or the user, in its dialog) has not answered yet
        Ready,     // keys can be typed
        Refused,   // the user said no: a paste does not ask again, askConsent() does
    };

    // portalVersion: the RemoteDesktop portal's version as probed. tokenFile: where the
    // restore token is kept. keymapConnection: a Wayland connection for the seat's keymap,
    // so the chord's keys are the user's layout's; without one, a US layout's positions.
    PortalRemoteDesktop(QDBusConnection bus, unsigned portalVersion, QString tokenFile,
                        std::unique_ptr<WaylandClient> keymapConnection = nullptr);
    ~PortalRemoteDesktop() override;
    PortalRemoteDesktop(const PortalRemoteDesktop&) = delete;
    PortalRemoteDesktop& operator=(const PortalRemoteDesktop&) = delete;

    // Starts the session when there is none. True once it runs, and while a stored token
    // starts it without a dialog: the chord is then typed when it does.
    bool canSynthesize() override;
    QString whyNoKeys() override;
    // Wayland gives other programs' windows no name; an X11 program's comes from the
    // namer, if given (Xwayland's focus), so that an X11 terminal gets its own chord.
    QStringList focusedWindowClass() override {
        return windowNamer_ ? windowNamer_->focusedWindowClass() : QStringList();
    }
    void nameWindowsWith(std::unique_ptr<KeySynthesizer> namer) { windowNamer_ = std::move(namer); }
    void pasteShortcut(PasteChord chord) override;

    State state() const { return state_; }

    // Asks the session for the clipboard too (the Clipboard portal), from the next start.
    void useClipboard() { clipboardWanted_ = true; }
    // Whether the running session may set the clipboard.
    bool clipboardReady() const { return state_ == State::Ready && clipboardEnabled_; }
    // The running session's object path; empty without one.
    const QString& session() const { return session_; }

    // The menu's "Allow pasting…": the session is started ahead of the first paste, and
    // after a refusal the dialog comes again.
    PasteConsent::State consent() const override;
    void askConsent() override;
    void setConsentChangeHandler(std::function<void()> handler) override { consentChanged_ = std::move(handler); }

Q_SIGNALS:
    void stateChanged(talvo::PortalRemoteDesktop::State state);

private:
    struct Keys;
    using Answer = std::function<void(unsigned response, const QVariantMap& results)>;

    void begin();
    void sessionCreated(const QVariantMap& results);
    void selectDevices();
    void devicesSelected();
    void started(unsigned response, const QVariantMap& results);
    void failed(const QString& cause);
    void closed();
    void setState(State state);
    // Calls a portal method whose answer comes as a Request's Response signal.
    void request(const QString& method, QVariantList arguments, QVariantMap options, Answer answer);
    Keys keysFor(PasteChord chord) const;
    void type(const std::vector<std::pair<int, bool>>& keys);
    void sendNextKey();
    void warmUp();
    QString storedToken() const;
    void storeToken(const std::optional<QString>& token);

    QDBusConnection bus_;
    unsigned version_;
    QString tokenFile_;
    std::unique_ptr<WaylandClient> client_;
    std::unique_ptr<WaylandSeatKeymap> seat_;
    std::unique_ptr<KeySynthesizer> windowNamer_;
    QDBusServiceWatcher* portalWatcher_;
    State state_ = State::Idle;
    QString session_;
    QString failure_;                    // why the last start failed; empty after a success
    bool silentStart_ = false;           // the session in the making uses a stored token
    std::optional<PasteChord> waiting_;  // a chord to type once the session runs
    // Keys not yet sent. The frontend handles each call on a thread of its own, so a key
    // goes only after the one before it was answered, or a Ctrl could let go before its V.
    std::deque<std::pair<int, bool>> keys_;
    bool keySent_ = false;
    unsigned generation_ = 0;  // answers of an abandoned session are ignored
    std::function<void()> consentChanged_;
    bool clipboardWanted_ = false;
    bool clipboardEnabled_ = false;
};

}  // namespace talvo
