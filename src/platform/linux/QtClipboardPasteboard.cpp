#include "platform/linux/QtClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace talvo {

namespace {

void put(const QString& text, QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    // The clipboard takes the data over and serves it to every paste until it is
    // replaced; it must not be touched after this.
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data, mode);
}

}  // namespace

void QtClipboardPasteboard::setString(const QString& text) { put(text, QClipboard::Clipboard); }

void QtClipboardPasteboard::setSelection(const QString& text) {
    if (QGuiApplication::clipboard() && QGuiApplication::clipboard()->supportsSelection())
        put(text, QClipboard::Selection);
}

}  // namespace talvo
