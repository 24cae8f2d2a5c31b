#pragma once

class QWidget;

namespace talvo {

// Makes a top-level widget a floating panel: above other windows on every workspace,
// never takes the focus, lets clicks through to the windows below, transparent where
// it draws nothing (with a compositor).
void makeFloatingPanel(QWidget& panel);

}  // namespace talvo
