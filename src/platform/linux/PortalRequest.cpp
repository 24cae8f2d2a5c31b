#include "platform/linux/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace talvo {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

}  // namespace

PortalRequest::PortalRequest(QDBusConnection bus, Answer answer, Refusal refusal, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), answer_(std::move(answer)), refusal_(std::move(refusal)) {}

PortalRequest* PortalRequest::send(const QDBusConnection& bus, const QString& interface, const QString& method,
                                   QVariantList arguments, QVariantMap options, const QString& token, Answer answer,
                                   Refusal refusal, QObject* parent) {
    auto* request = new PortalRequest(bus, std::move(answer), std::move(refusal), parent);
    options.insert(QStringLiteral("handle_token"), token);
    // The portal names the request's object after the caller and the token: listening there
    // before the call leaves no gap for the answer to slip through.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    request->expected_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    request->listen(request->expected_);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    arguments << options;
    call.setArguments(arguments);
    // Owned by the request: once it has finished, the call's own reply has nothing to add.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        request->replied(reply.isError() ? reply.error() : QDBusError(),
                         reply.isError() ? QString() : reply.value().path());
    });
    return request;
}

void PortalRequest::listen(const QString& path) {
    paths_ << path;
    bus_.connect(kService, path, kRequest, kResponse, this, SLOT(response(uint, QVariantMap)));
}

void PortalRequest::replied(const QDBusError& error, const QString& path) {
    // The Response may be handled before the call's own reply: the request is done then.
    if (finished()) return;
    if (error.isValid()) {
        auto refusal = std::exchange(refusal_, nullptr);
        abandon();
        if (refusal) refusal(error);
        return;
    }
    // An older portal may name the request otherwise.
    if (path != expected_) listen(path);
}

void PortalRequest::abandon() {
    if (std::exchange(done_, true)) return;
    for (const QString& path : std::as_const(paths_))
        bus_.disconnect(kService, path, kRequest, kResponse, this, SLOT(response(uint, QVariantMap)));
    paths_.clear();
    answer_ = nullptr;
    refusal_ = nullptr;
    deleteLater();
}

void PortalRequest::response(uint code, const QVariantMap& results) {
    if (finished()) return;
    auto answer = std::exchange(answer_, nullptr);
    abandon();
    if (answer) answer(code, results);
}

}  // namespace talvo
