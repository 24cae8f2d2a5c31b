#pragma once

#include "platform/StatusItem.h"

namespace talvo {

// Status items in the desktop's system tray.
class TrayStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeStatusItem() override;
};

}  // namespace talvo
