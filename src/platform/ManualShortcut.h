#pragma once

#include "platform/ShortcutService.h"

namespace talvo {

// A Wayland desktop Talvo has no way to bind on (Hyprland, river, niri, …): the user binds
// `talvo --toggle` in the desktop's own settings. Never fires by itself.
class ManualShortcut final : public ShortcutService {
    Q_OBJECT
public:
    explicit ManualShortcut(QString program, QObject* parent = nullptr);

    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override;
    void unbind() override {}
    bool reportsRelease() const override { return false; }

private:
    QString program_;
};

}  // namespace talvo
