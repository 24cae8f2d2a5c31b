#pragma once

#include <QString>

#include <map>
#include <optional>

namespace talvo {

// The key combinations that paste in one program or another. Most programs paste the
// clipboard with Ctrl+V; terminal emulators keep Ctrl+V for the shell and paste with
// Ctrl+Shift+V; xterm and rxvt paste the primary selection with Shift+Insert.
enum class PasteChord { CtrlV, CtrlShiftV, ShiftInsert };

// Program classes (lower case) and the chord that pastes the clipboard in them.
using PasteChords = std::map<QString, PasteChord>;

// The chord a config file names: "ctrl+v", "ctrl+shift+v" or "shift+insert", in any case,
// blanks around ignored. None for any other text.
std::optional<PasteChord> pasteChordFromName(const QString& name);
// The name pasteChordFromName reads back.
QString pasteChordName(PasteChord chord);
// How the user sees the chord: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
QString pasteChordLabel(PasteChord chord);

}  // namespace talvo
