#include "ui/WebAddress.h"

#include "platform/UrlOpener.h"

#include <QUrl>

namespace talvo {

void openWebAddress(UrlOpener& opener, const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return;
    opener.open(url);
}

}  // namespace talvo
