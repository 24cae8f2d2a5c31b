#include "dictation/Delivery.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "base/UserPerceivedLength.h"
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
}

QString Delivery::deliver(const QString& text, const QString& engine, const QString& vocabulary) {
    appLog(QStringLiteral("Klaar via %1: %2 tekens").arg(engine).arg(userPerceivedLength(text)));
    if (text.isEmpty()) return t(QStringLiteral("Geen spraak gedetecteerd"), QStringLiteral("No speech detected"));
    if (isVocabularyEcho(text, vocabulary)) {
        appLog(QStringLiteral("Woordenlijst-echo onderdrukt"));
        return t(QStringLiteral("Geen spraak gedetecteerd (woordenlijst-echo onderdrukt)"),
                 QStringLiteral("No speech detected (vocabulary echo suppressed)"));
    }
    lastText_ = text;
    return paste(text).value_or(t(QStringLiteral("Geplakt via "), QStringLiteral("Pasted via ")) + engine);
}

std::optional<QString> Delivery::pasteAgain() {
    if (lastText_.isEmpty()) return std::nullopt;
    return paste(lastText_);
}

std::optional<QString> Delivery::paste(const QString& text) {
    pasteboard_.setString(text);
    if (keySynthesizer_.canSynthesize()) {
        // Whatever is on the clipboard when the keystroke fires is what gets pasted.
        std::erase_if(pending_, [](const auto& keystroke) { return !keystroke->isActive(); });
        pending_.push_back(mainQueue_.after(kPasteDelaySeconds, [this] { keySynthesizer_.pasteShortcut(); }));
        return std::nullopt;
    }
    // Without a way to type keys the text waits on the clipboard for the user's own paste.
    // There is no system page that grants it, so nothing is opened.
    soundPlayer_.play(QStringLiteral("Basso"), 0.4f);
    return t(
        QStringLiteral(
            "⚠️ Tekst staat op klembord (Ctrl+V) - automatisch plakken kan alleen met een X-server met XTest"),
        QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - automatic pasting needs an X server with XTest"));
}

}  // namespace talvo
