#include "platform/ShortcutKeysHint.h"

#include "base/Language.h"

namespace talvo {

QString shortcutKeysHint(ShortcutMechanism mechanism) {
    switch (mechanism) {
        case ShortcutMechanism::None: return {};
        case ShortcutMechanism::SwayIpc:
            return t(
                QStringLiteral("sway bindt de toets zelf: een modifier alleen of een toets als F9 (niets te doen)"),
                QStringLiteral("sway binds the key itself: a modifier alone or a key such as F9 (nothing to do)"));
        case ShortcutMechanism::Portal:
            return t(QStringLiteral("Het bureaublad bindt de toets: een modifier alleen of een toets als F9; bevestig "
                                    "het als het bureaublad erom vraagt"),
                     QStringLiteral("The desktop binds the key: a modifier alone or a key such as F9; confirm it if "
                                    "the desktop asks"));
        case ShortcutMechanism::GnomeKeybinding:
            return t(QStringLiteral("GNOME bindt een modifier alleen of een toets als F9 na uw toestemming; alleen "
                                    "indrukken (vasthouden werkt als aan/uit)"),
                     QStringLiteral("GNOME binds a modifier alone or a key such as F9 once you agree; presses only "
                                    "(holding acts as on/off)"));
        case ShortcutMechanism::KGlobalAccel:
            return t(QStringLiteral("KDE bindt toetsen als F9; een modifier alleen (links en rechts gelijk) vraagt een "
                                    "regel in kwinrc, na uw toestemming"),
                     QStringLiteral("KDE binds keys such as F9; a modifier alone (left and right alike) needs a line "
                                    "in kwinrc, once you agree"));
        case ShortcutMechanism::Manual:
            return t(QStringLiteral("Dit bureaublad bindt geen toets voor Talvo: koppel \"talvo --toggle\" in zijn "
                                    "toetsenbordinstellingen"),
                     QStringLiteral("This desktop binds no key for Talvo: bind \"talvo --toggle\" in its keyboard "
                                    "settings"));
    }
    return {};
}

}  // namespace talvo
