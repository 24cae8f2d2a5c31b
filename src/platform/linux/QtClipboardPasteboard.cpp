#include "platform/linux/QtClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace talvo {

namespace {

void put(QMimeData* data, QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete data;
        return;
    }
    // The clipboard takes the data over and serves it to every paste until it is
    // replaced; it must not be touched after this.
    clipboard->setMimeData(data, mode);
}

QMimeData* textData(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

// Qt's own name for an image it converts from the real image formats; offering its bytes
// back under that name would not be an image.
const QString kQtImage = QStringLiteral("application/x-qt-image");

}  // namespace

void QtClipboardPasteboard::own(QMimeData* data) {
    own_ = data;
    put(data, QClipboard::Clipboard);
}

void QtClipboardPasteboard::setString(const QString& text) { own(textData(text)); }

void QtClipboardPasteboard::setSelection(const QString& text) {
    if (QGuiApplication::clipboard() && QGuiApplication::clipboard()->supportsSelection())
        put(textData(text), QClipboard::Selection);
}

ClipboardContents QtClipboardPasteboard::contents() {
    ClipboardContents contents;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data) return contents;
    for (const QString& format : data->formats()) {
        if (format == kQtImage) continue;
        const QByteArray bytes = data->data(format);
        // A format the owner lists but does not hand over has nothing to put back.
        if (!bytes.isEmpty()) contents.formats.emplace_back(format, bytes);
    }
    return contents;
}

void QtClipboardPasteboard::setContents(const ClipboardContents& contents) {
    if (contents.empty()) {
        own_ = nullptr;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : contents.formats) data->setData(format, bytes);
    own(data);
}

bool QtClipboardPasteboard::holdsOwnContents() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && own_ && clipboard->ownsClipboard() && clipboard->mimeData(QClipboard::Clipboard) == own_.data();
}

}  // namespace talvo
