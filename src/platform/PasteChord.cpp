#include "platform/PasteChord.h"

namespace talvo {

std::optional<PasteChord> pasteChordFromName(const QString& name) {
    const QString key = name.trimmed().toLower();
    for (const PasteChord chord : {PasteChord::CtrlV, PasteChord::CtrlShiftV, PasteChord::ShiftInsert})
        if (key == pasteChordName(chord)) return chord;
    return std::nullopt;
}

QString pasteChordName(PasteChord chord) { return pasteChordLabel(chord).toLower(); }

QString pasteChordLabel(PasteChord chord) {
    switch (chord) {
        case PasteChord::CtrlShiftV: return QStringLiteral("Ctrl+Shift+V");
        case PasteChord::ShiftInsert: return QStringLiteral("Shift+Insert");
        case PasteChord::CtrlV: break;
    }
    return QStringLiteral("Ctrl+V");
}

}  // namespace talvo
