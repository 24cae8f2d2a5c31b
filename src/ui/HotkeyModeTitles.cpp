#include "ui/HotkeyModeTitles.h"

#include "base/Language.h"

namespace talvo {

QStringList hotkeyModeTitles() {
    return {t(QStringLiteral("Aan/uit: druk om te starten en te stoppen"),
              QStringLiteral("Toggle: press to start and to stop")),
            t(QStringLiteral("Vasthouden: neemt op zolang ingedrukt"), QStringLiteral("Hold: records while held")),
            t(QStringLiteral("Automatisch: tik = aan/uit, vasthouden = opnemen"),
              QStringLiteral("Auto: a tap toggles, a hold records"))};
}

}  // namespace talvo
