#pragma once

#include <QWidget>

namespace talvo {

class UrlOpener;

// The About window: icon, name and version, what Talvo does, the disclaimer, a support
// note, and buttons to the website and the feedback page. Worded in the interface
// language of its making; closing it (Escape too) only hides it.
class AboutWindow final : public QWidget {
public:
    // deliveryMechanism names how text reaches other programs on this desktop (shown in
    // the fine print, for bug reports); none when empty.
    explicit AboutWindow(UrlOpener& urlOpener, const QString& deliveryMechanism = {}, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    UrlOpener& urlOpener_;
};

}  // namespace talvo
