#include "platform/linux/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace talvo {

void DesktopUrlOpener::open(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace talvo
