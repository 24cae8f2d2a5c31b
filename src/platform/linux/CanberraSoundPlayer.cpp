#include "platform/linux/CanberraSoundPlayer.h"

#include "base/AppInfo.h"

#include <canberra.h>

#include <cmath>

namespace talvo {

CanberraSoundPlayer::CanberraSoundPlayer() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Talvo", CA_PROP_APPLICATION_ID, kBundleIdentifier,
                            nullptr);
}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    if (context_) ca_context_destroy(context_);
}

std::optional<QString> CanberraSoundPlayer::eventFor(const QString& name) {
    if (name == QLatin1String("Pop")) return QStringLiteral("message-new-instant");
    if (name == QLatin1String("Tink")) return QStringLiteral("bell");
    if (name == QLatin1String("Basso")) return QStringLiteral("dialog-error");
    return std::nullopt;
}

std::optional<QString> CanberraSoundPlayer::decibels(float volume) {
    if (!(volume > 0.0f)) return std::nullopt;
    const double db = 20.0 * std::log10(std::min(1.0, static_cast<double>(volume)));
    return QString::number(db, 'f', 2);
}

void CanberraSoundPlayer::play(const QString& name, float volume) {
    if (!context_) return;
    const auto event = eventFor(name);
    const auto db = decibels(volume);
    if (!event || !db) return;
    // Asynchronous: the call returns while the sound plays; a missing sound server or
    // theme only means no sound.
    ca_context_play(context_, 0, CA_PROP_EVENT_ID, event->toUtf8().constData(), CA_PROP_CANBERRA_VOLUME,
                    db->toUtf8().constData(), CA_PROP_MEDIA_ROLE, "event", CA_PROP_EVENT_DESCRIPTION,
                    name.toUtf8().constData(), nullptr);
}

}  // namespace talvo
