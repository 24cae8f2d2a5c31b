#include "ui/PanelFlags.h"

#include <QWidget>

namespace talvo {

void makeFloatingPanel(QWidget& panel) {
    // Bypassing the window manager puts it on every workspace and keeps the manager from
    // focusing it; WindowTransparentForInput gives it an empty input region (mouse
    // transparency inside Qt alone would still swallow the click).
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setAttribute(Qt::WA_TransparentForMouseEvents);
    panel.setFocusPolicy(Qt::NoFocus);
}

}  // namespace talvo
