#pragma once

#include "platform/StatusItem.h"

#include <QColor>
#include <optional>

namespace talvo {

// Status items in the desktop's system tray.
class TrayStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeStatusItem() override;
    bool isAvailable() const override;
};

// The colour for mask images in the tray: the foreground the tray host asks icons to
// use (_NET_SYSTEM_TRAY_COLORS), else the palette's window-text colour.
QColor trayForegroundColor();

// The foreground colour a tray host advertises, if the host on the X display does.
std::optional<QColor> advertisedTrayForeground();

}  // namespace talvo
