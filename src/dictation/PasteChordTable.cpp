#include "dictation/PasteChordTable.h"

#include <optional>

namespace talvo {
namespace {

// Terminal emulators by the names their windows give in WM_CLASS (either of the two).
// Ctrl+V belongs to the shell there (a literal ^V), so they paste with Ctrl+Shift+V;
// xterm and rxvt paste nothing from that either, only the primary selection with
// Shift+Insert.
const PasteChords& knownPrograms() {
    static const PasteChords table = [] {
        PasteChords t;
        for (const char* name : {"gnome-terminal",
                                 "gnome-terminal-server",
                                 "konsole",
                                 "xfce4-terminal",
                                 "mate-terminal",
                                 "tilix",
                                 "terminator",
                                 "kitty",
                                 "alacritty",
                                 "org.wezfurlong.wezterm",
                                 "wezterm",
                                 "wezterm-gui",
                                 "foot",
                                 "footclient",
                                 "lxterminal",
                                 "qterminal",
                                 "sakura",
                                 "guake",
                                 "tilda",
                                 "yakuake",
                                 "st",
                                 "st-256color"})
            t.emplace(QString::fromLatin1(name), PasteChord::CtrlShiftV);
        for (const char* name : {"xterm", "uxterm", "urxvt", "rxvt", "urxvt-unicode", "rxvt-unicode"})
            t.emplace(QString::fromLatin1(name), PasteChord::ShiftInsert);
        return t;
    }();
    return table;
}

std::optional<PasteChord> lookUp(const QStringList& windowClass, const PasteChords& table) {
    for (const QString& name : windowClass) {
        const auto it = table.find(name.toLower());
        if (it != table.end()) return it->second;
    }
    return std::nullopt;
}

}  // namespace

PasteChord pasteChordFor(const QStringList& windowClass, const PasteChords& userChords) {
    if (const auto chord = lookUp(windowClass, userChords)) return *chord;
    return lookUp(windowClass, knownPrograms()).value_or(PasteChord::CtrlV);
}

}  // namespace talvo
