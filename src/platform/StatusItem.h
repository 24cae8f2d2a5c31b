#pragma once

#include <QImage>
#include <QString>

#include <memory>

class QMenu;

namespace talvo {

// The application's item in the panel's status area: an image and a menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setAutosaveName(const QString& name) = 0;
    virtual void setImage(const QImage& image) = 0;
    // The item shows this menu when clicked; it does not take ownership.
    virtual void setMenu(QMenu* menu) = 0;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;
};

}  // namespace talvo
