#pragma once

#include <QUrl>

namespace talvo {

// Hands an address to the desktop: web pages open in the user's default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

}  // namespace talvo
