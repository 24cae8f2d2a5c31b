#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class QMenu;

namespace talvo {

// The application's item in the panel's status area: an image and a menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setAutosaveName(const QString& name) = 0;
    // A mask image (QIcon::isMask) is tinted to suit the panel it is shown on.
    virtual void setImage(const QIcon& image) = 0;
    // The item shows this menu when clicked; it does not take ownership.
    virtual void setMenu(QMenu* menu) = 0;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> makeStatusItem() = 0;
    // Whether the desktop has a status area to show items in right now. Items made
    // without one appear by themselves once a host turns up.
    virtual bool isAvailable() const = 0;
};

}  // namespace talvo
