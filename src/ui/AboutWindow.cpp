#include "ui/AboutWindow.h"

#include "base/AppInfo.h"
#include "base/Language.h"
#include "ui/AppIcon.h"
#include "ui/FixedWindow.h"
#include "ui/LabelColors.h"
#include "ui/WebAddress.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace talvo {
namespace {

// The window's width where the content needs no more; its height follows the content.
constexpr int kWidth = 460;
constexpr int kIconSize = 64;

// The maker's name reads the same in both languages.
const QString kMaker = QStringLiteral("Team Talvo");

QLabel* addLabel(QBoxLayout& layout, const char* name, const QString& text, int pixelSize,
                 QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    layout.addWidget(label);
    return label;
}

QLabel* addWrappingLabel(QBoxLayout& layout, const char* name, const QString& text, int pixelSize) {
    QLabel* label = addLabel(layout, name, text, pixelSize);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* addButton(QBoxLayout& layout, const char* name, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(130, 32);
    layout.addWidget(button);
    return button;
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
              "Privacy eerst: lokaal verwerken kan volledig offline; je sleutel staat veilig in de sleutelring"),
          QStringLiteral(
              "Privacy first: local processing can run fully offline; your key is stored safely in the keyring")),
        t(QStringLiteral("Vangnet: mist de cloud een stuk, dan vult lokale Whisper het aan"),
          QStringLiteral("Safety net: if the cloud drops a chunk, local Whisper fills it in")),
    };
    QStringList bulleted;
    for (const QString& line : lines) bulleted << QStringLiteral("•  ") + line;
    return bulleted.join(QLatin1Char('\n'));
}

}  // namespace

AboutWindow::AboutWindow(UrlOpener& urlOpener, const QString& deliveryMechanism, QWidget* parent)
    : QWidget(parent), urlOpener_(urlOpener) {
    setObjectName(QStringLiteral("aboutWindow"));
    makeFixedTitledWindow(*this);
    setWindowTitle(t(QStringLiteral("Over Talvo"), QStringLiteral("About Talvo")));
    // Labels without a size of their own use 13-pixel text.
    QFont base = font();
    base.setPixelSize(13);
    setFont(base);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);

    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("appIcon"));
    image->setFixedSize(kIconSize, kIconSize);
    image->setPixmap(appIcon().pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    column->addWidget(image, 0, Qt::AlignHCenter);

    QLabel* name = addLabel(*column, "nameLabel", QStringLiteral("Talvo ") + version(), 18, QFont::DemiBold);
    name->setAlignment(Qt::AlignCenter);

    QLabel* tagline = addLabel(*column, "tagline",
                               t(QStringLiteral("Praat in plaats van typen - in elk programma op je computer."),
                                 QStringLiteral("Talk instead of type - in any app on your computer.")),
                               13);
    tagline->setAlignment(Qt::AlignCenter);
    useSecondaryLabelColor(*tagline);
    column->addSpacing(6);

    // The body text sits a little further in than the title lines.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->setSpacing(10);
    column->addLayout(body);
    addWrappingLabel(*body, "features", featureList(), 12);

    QLabel* disclaimer = addWrappingLabel(
        *body, "disclaimer",
        t(QStringLiteral("Transcriptie kan fouten bevatten. Controleer belangrijke tekst voordat je erop handelt. "
                         "Gebruik op eigen risico."),
          QStringLiteral(
              "Transcription may contain errors. Check important text before acting on it. Use at your own risk.")),
        10);
    useFinePrintColor(*disclaimer);

    QLabel* support = addWrappingLabel(
        *body, "supportNote",
        t(QStringLiteral("Gratis en zonder abonnement, gemaakt door één persoon. Steun je Talvo met een eenmalige "
                         "aankoop, dan blijft het zich ontwikkelen - nooit een abonnement."),
          QStringLiteral("Free and subscription-free, made by one person. Support Talvo with a one-time purchase and "
                         "it keeps improving - never a subscription.")),
        11);
    useSecondaryLabelColor(*support);
    if (!deliveryMechanism.isEmpty()) {
        QLabel* delivery =
            addWrappingLabel(*body, "deliveryLabel",
                             t(QStringLiteral("Plakken: "), QStringLiteral("Pasting: ")) + deliveryMechanism, 10);
        delivery->setTextInteractionFlags(Qt::TextSelectableByMouse);
        useFinePrintColor(*delivery);
    }
    column->addSpacing(2);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    buttons->setSpacing(5);
    column->addLayout(buttons);
    QPushButton* website = addButton(*buttons, "websiteButton", QStringLiteral("Website"));
    connect(website, &QPushButton::clicked, this,
            [this] { openWebAddress(urlOpener_, QString::fromUtf8(kWebsiteURL)); });
    QPushButton* feedback =
        addButton(*buttons, "feedbackButton", t(QStringLiteral("Feedback geven"), QStringLiteral("Give feedback")));
    connect(feedback, &QPushButton::clicked, this,
            [this] { openWebAddress(urlOpener_, QString::fromUtf8(kFeedbackURL)); });
    buttons->addStretch(1);
    QLabel* maker = addLabel(*buttons, "makerLabel", kMaker, 11);
    maker->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    useTertiaryLabelColor(*maker);

    fitFixedWindow(*this, kWidth);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes it, as it does a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace talvo
