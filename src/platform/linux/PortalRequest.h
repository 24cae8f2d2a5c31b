#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace talvo {

// One call to a desktop portal method that answers through a Request object: the call
// returns the request's path at once, and its Response signal brings the answer later
// (after the desktop's dialog, if it shows one). Exactly one of the two callbacks runs,
// once, unless the request is abandoned first; the object then deletes itself. Main
// thread only.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(unsigned response, const QVariantMap& results)>;
    // The call itself was refused (no such interface, no portal, bad arguments).
    using Refusal = std::function<void(const QDBusError& error)>;

    // Calls interface.method on the portal with arguments and then options, to which the
    // handle_token is added; the answer's Request path is named after it. parent owns the
    // request until it finishes.
    static PortalRequest* send(const QDBusConnection& bus, const QString& interface, const QString& method,
                               QVariantList arguments, QVariantMap options, const QString& token, Answer answer,
                               Refusal refusal, QObject* parent);

    // Stops listening; neither callback runs.
    void abandon();
    // Whether it answered, was refused or was abandoned.
    bool finished() const { return done_; }

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    PortalRequest(QDBusConnection bus, Answer answer, Refusal refusal, QObject* parent);
    void listen(const QString& path);
    void replied(const QDBusError& error, const QString& path);

    QDBusConnection bus_;
    Answer answer_;
    Refusal refusal_;
    QString expected_;
    QStringList paths_;
    bool done_ = false;
};

}  // namespace talvo
