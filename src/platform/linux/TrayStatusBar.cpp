#include "platform/linux/TrayStatusBar.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace talvo {
namespace {

class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem() { tray_.setToolTip(QStringLiteral("Talvo")); }

    void setAutosaveName(const QString& name) override { tray_.setObjectName(name); }

    void setImage(const QImage& image) override {
        tray_.setIcon(QIcon(QPixmap::fromImage(image)));
        tray_.show();
    }

    void setMenu(QMenu* menu) override { tray_.setContextMenu(menu); }

private:
    QSystemTrayIcon tray_;
};

}  // namespace

std::unique_ptr<StatusItem> TrayStatusBar::makeStatusItem() { return std::make_unique<TrayStatusItem>(); }

}  // namespace talvo
