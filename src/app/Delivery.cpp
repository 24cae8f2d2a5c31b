// The end of a transcription: the text goes to the clipboard and into the focused
// application.
#include "app/AppDelegate.h"
#include "app/VocabularyEcho.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "base/UserPerceivedLength.h"
#include "config/Config.h"
#include "platform/KeySynthesizer.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"

namespace talvo {
namespace {

// Time for the clipboard to settle before the application is told to paste.
constexpr double kPasteDelaySeconds = 0.15;

}  // namespace

void AppDelegate::deliver(const QString& text, const QString& engine) {
    busy = false;
    setIcon(QStringLiteral("mic"));
    appLog(QStringLiteral("Klaar via %1: %2 tekens").arg(engine).arg(userPerceivedLength(text)));

    if (text.isEmpty()) {
        statusLine = t(QStringLiteral("Geen spraak gedetecteerd"), QStringLiteral("No speech detected"));
        buildMenu();
        return;
    }
    // The vocabulary as saved now, not as it was when the recording started.
    if (isVocabularyEcho(text, settings.config().vocabulary)) {
        statusLine = t(QStringLiteral("Geen spraak gedetecteerd (woordenlijst-echo onderdrukt)"),
                       QStringLiteral("No speech detected (vocabulary echo suppressed)"));
        appLog(QStringLiteral("Woordenlijst-echo onderdrukt"));
        buildMenu();
        return;
    }

    lastText = text;
    statusLine = t(QStringLiteral("Geplakt via "), QStringLiteral("Pasted via ")) + engine;
    buildMenu();
    paste(text);
}

void AppDelegate::paste(const QString& text) {
    services.pasteboard.setString(text);

    if (services.keySynthesizer.canSynthesize()) {
        // Whatever is on the clipboard when the keystroke fires is what gets pasted.
        services.mainQueue.after(kPasteDelaySeconds, [weak = weakSelf()] {
            if (const auto self = weak.lock()) (*self)->services.keySynthesizer.pasteShortcut();
        });
        return;
    }
    // Without a way to type keys the text waits on the clipboard for the user's own paste.
    // There is no system page that grants it, so nothing is opened.
    statusLine =
        t(QStringLiteral(
              "⚠️ Tekst staat op klembord (⌘V) - zet Toegankelijkheid weer aan voor automatisch plakken"),
          QStringLiteral("⚠️ Text is on the clipboard (⌘V) - re-enable Accessibility for automatic pasting"));
    buildMenu();
    playSound(QStringLiteral("Basso"), 0.4f);
}

void AppDelegate::pasteAgain() {
    if (!lastText.isEmpty()) paste(lastText);
}

}  // namespace talvo
