#pragma once

#include "platform/UrlOpener.h"

namespace talvo {

// The desktop's own handler for the address's scheme (xdg-open and friends).
class DesktopUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

}  // namespace talvo
