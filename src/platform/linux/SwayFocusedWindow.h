#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace talvo {

// The program class of the window sway gives the keyboard focus, asked over sway's IPC
// socket (SWAYSOCK), for the paste chord: Wayland itself names no other program's window.
// A Wayland window gives its app_id (twice, as an X11 class has two names), an Xwayland
// one its WM_CLASS instance and class. Empty when sway does not answer within timeoutMs.
QStringList swayFocusedWindowClass(const QString& socketPath, int timeoutMs);

// The same from the JSON of sway's GET_TREE reply.
QStringList focusedClassInSwayTree(const QByteArray& tree);

}  // namespace talvo
