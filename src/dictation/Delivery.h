#pragma once

#include "platform/PasteChord.h"
#include "platform/Pasteboard.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class KeySynthesizer;
class MainQueue;
class SoundPlayer;
class TimerHandle;

// The end of a transcription: drops empty texts and echoes of the vocabulary, then puts
// the text on the clipboard and, where keys can be typed, presses the chord that pastes
// in the focused program a moment later (for programs that paste with Shift+Insert the
// text goes on the primary selection too). Keeps the last text pasted. Asked to, it puts
// back what the clipboard held before, kRestoreDelaySeconds after the keystroke, unless
// another program has taken the clipboard since. Main thread only.
class Delivery {
public:
    // Time for the clipboard to settle before the application is told to paste.
    static constexpr double kPasteDelaySeconds = 0.15;
    // Time for the focused program to fetch the text after the keystroke, before the
    // clipboard's earlier contents go back.
    static constexpr double kRestoreDelaySeconds = 1.0;

    Delivery(Pasteboard& pasteboard, KeySynthesizer& keySynthesizer, MainQueue& mainQueue, SoundPlayer& soundPlayer);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // Delivers a transcription made by `engine`, checked against the vocabulary as saved
    // now; userChords are the user's own programs and chords. Returns the status line that
    // says what became of it, with the chord when it is not the ordinary Ctrl+V.
    // restoreClipboard: put the clipboard's earlier contents back after the paste.
    QString deliver(const QString& text, const QString& engine, const QString& vocabulary,
                    const PasteChords& userChords = {}, bool restoreClipboard = false);
    // Pastes the last text again; a status line when there is something to say.
    std::optional<QString> pasteAgain(const PasteChords& userChords = {}, bool restoreClipboard = false);
    // Pastes a text of before as it stands, which becomes the last text.
    std::optional<QString> pasteText(const QString& text, const PasteChords& userChords = {},
                                     bool restoreClipboard = false);

    const QString& lastText() const { return lastText_; }

private:
    // The chord typed, or the warning when no keys can be typed and the text waits on
    // the clipboard.
    struct Pasted {
        PasteChord chord = PasteChord::CtrlV;
        std::optional<QString> warning;
    };
    Pasted paste(const QString& text, const PasteChords& userChords, bool restoreClipboard);
    void restoreLater();
    void restoreNow();

    Pasteboard& pasteboard_;
    KeySynthesizer& keySynthesizer_;
    MainQueue& mainQueue_;
    SoundPlayer& soundPlayer_;
    QString lastText_;
    std::vector<std::shared_ptr<TimerHandle>> pending_;  // keystrokes not yet typed
    // What the clipboard held before the first paste still waiting to be put back: a
    // paste that follows before then keeps it, so the user's own contents come back.
    std::optional<ClipboardContents> saved_;
    std::shared_ptr<TimerHandle> restore_;
};

}  // namespace talvo
