#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class KeySynthesizer;
class MainQueue;
class Pasteboard;
class SoundPlayer;
class TimerHandle;

// The end of a transcription: drops empty texts and echoes of the vocabulary, then puts
// the text on the clipboard and, where keys can be typed, presses the paste shortcut a
// moment later. Keeps the last text pasted. Main thread only.
class Delivery {
public:
    // Time for the clipboard to settle before the application is told to paste.
    static constexpr double kPasteDelaySeconds = 0.15;

    Delivery(Pasteboard& pasteboard, KeySynthesizer& keySynthesizer, MainQueue& mainQueue, SoundPlayer& soundPlayer);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // Delivers a transcription made by `engine`, checked against the vocabulary as saved
    // now. Returns the status line that says what became of it.
    QString deliver(const QString& text, const QString& engine, const QString& vocabulary);
    // Pastes the last text again; a status line when there is something to say.
    std::optional<QString> pasteAgain();

    const QString& lastText() const { return lastText_; }

private:
    // The warning when no keys can be typed and the text waits on the clipboard.
    std::optional<QString> paste(const QString& text);

    Pasteboard& pasteboard_;
    KeySynthesizer& keySynthesizer_;
    MainQueue& mainQueue_;
    SoundPlayer& soundPlayer_;
    QString lastText_;
    std::vector<std::shared_ptr<TimerHandle>> pending_;  // keystrokes not yet typed
};

}  // namespace talvo
