// The About window, and the two pages it (and the menu) opens.
#include "app/AppDelegate.h"
#include "base/AppInfo.h"
#include "base/Language.h"
#include "platform/UrlOpener.h"
#include "ui/AppIcon.h"
#include "ui/LabelColors.h"
#include "ui/WindowFrames.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace talvo {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 470;

// The maker's name reads the same in both languages.
const QString kMaker = QStringLiteral("Team Talvo");

QRect frame(int x, int y, int width, int height) { return frameFromBottom(x, y, width, height, kHeight); }

QLabel* addWrappingLabel(QWidget& content, const QString& text, const QRect& at, int pixelSize) {
    QLabel* label = addLabel(content, text, at, pixelSize);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QString version() {
    const QString built = QString::fromLatin1(kAppVersion);
    return built.isEmpty() ? QStringLiteral("1.0") : built;
}

QString featureList() {
    const QStringList lines{
        t(QStringLiteral("Dicteren met een sneltoets, overal waar je kunt typen"),
          QStringLiteral("Dictate with a hotkey, anywhere you can type")),
        t(QStringLiteral("Gratis & onbeperkt met lokale Whisper - of je eigen OpenAI/Groq-sleutel"),
          QStringLiteral("Free & unlimited with local Whisper - or your own OpenAI/Groq key")),
        t(QStringLiteral("Muziek dempt automatisch tijdens het opnemen"),
          QStringLiteral("Music ducks automatically while recording")),
        t(QStringLiteral("Zelf je sneltoets kiezen · Nederlands & Engels"),
          QStringLiteral("Choose your own hotkey · Dutch & English")),
        t(QStringLiteral(
              "Privacy eerst: lokaal verwerken kan volledig offline; je sleutel staat veilig in de Sleutelhanger"),
          QStringLiteral(
              "Privacy first: local processing can run fully offline; your key is stored safely in the Keychain")),
        t(QStringLiteral("Vangnet: mist de cloud een stuk, dan vult lokale Whisper het aan"),
          QStringLiteral("Safety net: if the cloud drops a chunk, local Whisper fills it in")),
    };
    QStringList bulleted;
    for (const QString& line : lines) bulleted << QStringLiteral("•  ") + line;
    return bulleted.join(QLatin1Char('\n'));
}

void openAddress(UrlOpener& opener, const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return;
    opener.open(url);
}

}  // namespace

void AppDelegate::openAbout() {
    if (aboutWindow) aboutWindow->hide();

    auto window = std::make_unique<QWidget>();
    makeFixedTitledWindow(*window, kWidth, kHeight);
    window->setWindowTitle(t(QStringLiteral("Over Talvo"), QStringLiteral("About Talvo")));
    auto* content = new QWidget(window.get());
    content->setGeometry(0, 0, kWidth, kHeight);
    // Labels without a size of their own use 13-pixel text, as the layout assumes.
    QFont base = content->font();
    base.setPixelSize(13);
    content->setFont(base);

    auto* image = new QLabel(content);
    image->setObjectName(QStringLiteral("appIcon"));
    image->setGeometry(frame(198, 386, 64, 64));
    image->setPixmap(appIcon().pixmap(QSize(64, 64), window->devicePixelRatioF()));

    QLabel* name =
        addLabel(*content, QStringLiteral("Talvo ") + version(), frame(20, 356, 420, 24), 18, QFont::DemiBold);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setAlignment(Qt::AlignCenter);

    QLabel* tagline = addLabel(*content,
                               t(QStringLiteral("Praat in plaats van typen - in elke app op je Mac."),
                                 QStringLiteral("Talk instead of type - in any app on your Mac.")),
                               frame(20, 332, 420, 18), 13);
    tagline->setObjectName(QStringLiteral("tagline"));
    tagline->setAlignment(Qt::AlignCenter);
    useSecondaryLabelColor(*tagline);

    addWrappingLabel(*content, featureList(), frame(30, 150, 400, 170), 12)->setObjectName(QStringLiteral("features"));

    QLabel* disclaimer = addWrappingLabel(
        *content,
        t(QStringLiteral("Transcriptie kan fouten bevatten. Controleer belangrijke tekst voordat je erop handelt. "
                         "Gebruik op eigen risico."),
          QStringLiteral(
              "Transcription may contain errors. Check important text before acting on it. Use at your own risk.")),
        frame(30, 106, 400, 34), 10);
    disclaimer->setObjectName(QStringLiteral("disclaimer"));
    useTertiaryLabelColor(*disclaimer);

    QLabel* support = addWrappingLabel(
        *content,
        t(QStringLiteral("Gratis en zonder abonnement, gemaakt door één persoon. Steun je Talvo met een eenmalige "
                         "aankoop, dan blijft het zich ontwikkelen - nooit een abonnement."),
          QStringLiteral("Free and subscription-free, made by one person. Support Talvo with a one-time purchase and "
                         "it keeps improving - never a subscription.")),
        frame(30, 60, 400, 40), 11);
    support->setObjectName(QStringLiteral("supportNote"));
    useSecondaryLabelColor(*support);

    auto* website = new QPushButton(QStringLiteral("Website"), content);
    website->setObjectName(QStringLiteral("websiteButton"));
    website->setGeometry(frame(30, 20, 130, 32));
    QObject::connect(website, &QPushButton::clicked, website, [this] { openWebsite(); });

    auto* feedback = new QPushButton(t(QStringLiteral("Feedback geven"), QStringLiteral("Give feedback")), content);
    feedback->setObjectName(QStringLiteral("feedbackButton"));
    feedback->setGeometry(frame(165, 20, 130, 32));
    QObject::connect(feedback, &QPushButton::clicked, feedback, [this] { openFeedback(); });

    QLabel* maker = addLabel(*content, kMaker, frame(300, 27, 130, 16), 11);
    maker->setObjectName(QStringLiteral("makerLabel"));
    maker->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    useTertiaryLabelColor(*maker);

    // Replacing the field lets the earlier window go.
    aboutWindow = std::move(window);
    presentWindow(*aboutWindow);
}

void AppDelegate::openWebsite() { openAddress(services.urlOpener, kWebsiteURL); }

void AppDelegate::openFeedback() { openAddress(services.urlOpener, kFeedbackURL); }

}  // namespace talvo
