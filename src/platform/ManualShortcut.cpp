#include "platform/ManualShortcut.h"

#include "base/Language.h"

namespace talvo {

ManualShortcut::ManualShortcut(QString program, QObject* parent)
    : ShortcutService(parent), program_(std::move(program)) {}

ShortcutBinding ManualShortcut::bind(const ShortcutKey& key, bool /*mayWriteSettings*/) {
    return {
        ShortcutBinding::State::NeedsUser,
        t(QStringLiteral("Wayland: bind %1 aan \"%2 --toggle\" in de instellingen van uw bureaublad")
              .arg(key.label, program_),
          QStringLiteral("Wayland: bind %1 to \"%2 --toggle\" in your desktop's settings").arg(key.label, program_)),
        QString()};
}

}  // namespace talvo
