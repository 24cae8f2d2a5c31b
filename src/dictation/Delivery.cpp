#include "dictation/Delivery.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "base/UserPerceivedLength.h"
#include "dictation/PasteChordTable.h"
#include "dictation/VocabularyEcho.h"
#include "platform/KeySynthesizer.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/SoundPlayer.h"

namespace talvo {

Delivery::Delivery(Pasteboard& pasteboard, KeySynthesizer& keySynthesizer, MainQueue& mainQueue,
                   SoundPlayer& soundPlayer)
    : pasteboard_(pasteboard), keySynthesizer_(keySynthesizer), mainQueue_(mainQueue), soundPlayer_(soundPlayer) {}

Delivery::~Delivery() {
    // A pending keystroke must not reach a synthesizer that may be gone.
    for (const auto& keystroke : pending_) keystroke->cancel();
    if (restore_) restore_->cancel();
}

QString Delivery::deliver(const QString& text, const QString& engine, const QString& vocabulary,
                          const PasteChords& userChords, bool restoreClipboard) {
    appLog(QStringLiteral("Klaar via %1: %2 tekens").arg(engine).arg(userPerceivedLength(text)));
    if (text.isEmpty()) return t(QStringLiteral("Geen spraak gedetecteerd"), QStringLiteral("No speech detected"));
    if (isVocabularyEcho(text, vocabulary)) {
        appLog(QStringLiteral("Woordenlijst-echo onderdrukt"));
        return t(QStringLiteral("Geen spraak gedetecteerd (woordenlijst-echo onderdrukt)"),
                 QStringLiteral("No speech detected (vocabulary echo suppressed)"));
    }
    lastText_ = text;
    const Pasted pasted = paste(text, userChords, restoreClipboard);
    if (pasted.warning) return *pasted.warning;
    QString status = t(QStringLiteral("Geplakt via "), QStringLiteral("Pasted via ")) + engine;
    if (pasted.chord != PasteChord::CtrlV) status += QStringLiteral(" (%1)").arg(pasteChordLabel(pasted.chord));
    return status;
}

std::optional<QString> Delivery::pasteAgain(const PasteChords& userChords, bool restoreClipboard) {
    if (lastText_.isEmpty()) return std::nullopt;
    return paste(lastText_, userChords, restoreClipboard).warning;
}

std::optional<QString> Delivery::pasteText(const QString& text, const PasteChords& userChords, bool restoreClipboard) {
    if (text.isEmpty()) return std::nullopt;
    lastText_ = text;
    return paste(lastText_, userChords, restoreClipboard).warning;
}

Delivery::Pasted Delivery::paste(const QString& text, const PasteChords& userChords, bool restoreClipboard) {
    const bool typing = keySynthesizer_.canSynthesize();
    // Text that waits for the user's own paste must stay; so must all of it when the user
    // has turned restoring off since the last paste.
    if (!restoreClipboard || !typing) {
        if (restore_) restore_->cancel();
        saved_.reset();
    } else {
        // Not before this paste's own keystroke has fired.
        if (restore_) restore_->cancel();
        if (!saved_) saved_ = pasteboard_.contents();
    }
    pasteboard_.setString(text);
    if (typing) {
        // The program is the one with the focus now: the one the user dictated into.
        const PasteChord chord = pasteChordFor(keySynthesizer_.focusedWindowClass(), userChords);
        if (chord == PasteChord::ShiftInsert) pasteboard_.setSelection(text);
        // Whatever is on the clipboard when the keystroke fires is what gets pasted.
        std::erase_if(pending_, [](const auto& keystroke) { return !keystroke->isActive(); });
        pending_.push_back(mainQueue_.after(kPasteDelaySeconds, [this, chord] {
            keySynthesizer_.pasteShortcut(chord);
            if (saved_) restoreLater();
        }));
        return {chord, std::nullopt};
    }
    // Without a way to type keys the text waits on the clipboard for the user's own paste.
    // There is no system page that grants it, so nothing is opened.
    soundPlayer_.play(QStringLiteral("Basso"), 0.4f);
    if (QString why = keySynthesizer_.whyNoKeys(); !why.isEmpty()) return {PasteChord::CtrlV, std::move(why)};
    return {
        PasteChord::CtrlV,
        t(QStringLiteral(
              "⚠️ Tekst staat op klembord (Ctrl+V) - automatisch plakken kan alleen met een X-server met XTest"),
          QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - automatic pasting needs an X server with XTest"))};
}

void Delivery::restoreLater() {
    // Counted from the last keystroke: every paste gets its time to fetch the text.
    if (restore_) restore_->cancel();
    restore_ = mainQueue_.after(kRestoreDelaySeconds, [this] { restoreNow(); });
}

void Delivery::restoreNow() {
    if (!saved_) return;
    const ClipboardContents saved = std::move(*saved_);
    saved_.reset();
    // Whatever was copied meanwhile is newer than what we kept: it stays.
    if (!pasteboard_.holdsOwnContents()) {
        appLog(QStringLiteral("Klembord niet teruggezet: intussen door iets anders overgenomen"));
        return;
    }
    pasteboard_.setContents(saved);
}

}  // namespace talvo
