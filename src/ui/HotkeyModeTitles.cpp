#include "ui/HotkeyModeTitles.h"

#include "base/Language.h"

namespace talvo {

QStringList hotkeyModeTitles() {
    return {t(QStringLiteral("Aan/uit: druk = start/stop"), QStringLiteral("Toggle: press = start/stop")),
            t(QStringLiteral("Vasthouden = opnemen"), QStringLiteral("Hold to record")),
            t(QStringLiteral("Auto: tikken of vasthouden"), QStringLiteral("Auto: tap or hold"))};
}

}  // namespace talvo
