// The Settings window: the configuration and the provider's API key in controls, written
// back only by Save.
#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "platform/UrlOpener.h"
#include "ui/LabelColors.h"
#include "ui/LabelFit.h"
#include "ui/VolumeSlider.h"
#include "ui/WindowFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace talvo {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 506;

const QString kGroq = QStringLiteral("groq");

QRect frame(int x, int y, int width, int height) { return frameFromBottom(x, y, width, height, kHeight); }

// The selected index, 0 when nothing is selected.
int selectedIndex(const QComboBox& popup) { return std::max(0, popup.currentIndex()); }

QString selectedValue(const QComboBox& popup, const QStringList& values) { return values.value(selectedIndex(popup)); }

// The first equal value's index, 0 when the value is not offered.
int indexOfValue(const QStringList& values, const QString& value) {
    return static_cast<int>(std::max<qsizetype>(0, values.indexOf(value)));
}

void fill(QComboBox& popup, const QStringList& titles) {
    popup.clear();
    popup.addItems(titles);
}

QFont fontOfSize(const QWidget& widget, int pixels) {
    QFont font = widget.font();
    font.setPixelSize(pixels);
    return font;
}

// Moves a control into the window (it may come out of an earlier one) at its frame.
void place(QWidget& control, QWidget& content, const QRect& at) {
    control.setParent(&content);
    control.setGeometry(at);
    control.show();
}

void addLabel(QWidget& content, const QString& text, const QRect& at) {
    auto* label = new QLabel(text, &content);
    label->setGeometry(at);
    shrinkTextToFit(*label);
}

QPushButton* addButton(QWidget& content, const QString& title, const QRect& at) {
    auto* button = new QPushButton(title, &content);
    button->setGeometry(at);
    // Return belongs to Save, whichever button has the focus.
    button->setAutoDefault(false);
    return button;
}

// The dialog class gives the window its default button: Return saves. Escape and the
// close button only hide it, like Cancel.
class SettingsDialog final : public QDialog {
public:
    SettingsDialog() { makeFixedTitledWindow(*this, kWidth, kHeight); }
};

}  // namespace

std::unique_ptr<QWidget> AppDelegate::buildSettingsWindow() {
    if (!apiField) {
        // The controls, made once and kept: every window is built around them.
        langPopup = new QComboBox;
        providerPopup = new QComboBox;
        apiField = new QLineEdit;
        apiField->setEchoMode(QLineEdit::Password);
        modelPopup = new QComboBox;
        costLabel = new QLabel(QString());
        enginePopup = new QComboBox;
        vocabView = new QPlainTextEdit;
        duckCheck = new QCheckBox(QStringLiteral("Muziek dempen tijdens opname"));
        duckSlider = new VolumeSlider(0.0, 0.3, 0.08);
        duckPct = new QLabel(QStringLiteral("8%"));
        // Actions fire on the user's choices only, as a program's own changes are
        // followed by the calls themselves.
        QObject::connect(providerPopup, &QComboBox::activated, providerPopup, [this] { providerChanged(); });
        QObject::connect(modelPopup, &QComboBox::activated, modelPopup, [this] { modelChanged(); });
        QObject::connect(duckSlider, &QSlider::valueChanged, duckSlider, [this] { sliderChanged(); });
    }

    auto window = std::make_unique<SettingsDialog>();
    window->setWindowTitle(t(QStringLiteral("Talvo-instellingen"), QStringLiteral("Talvo Settings")));
    auto* content = new QWidget(window.get());
    content->setGeometry(0, 0, kWidth, kHeight);
    // The layout is measured for 13-pixel text.
    content->setFont(fontOfSize(*content, 13));

    addLabel(*content, t(QStringLiteral("Taal / Language:"), QStringLiteral("Language / Taal:")),
             frame(20, 472, 150, 17));
    fill(*langPopup, {QStringLiteral("Nederlands"), QStringLiteral("English")});
    place(*langPopup, *content, frame(180, 466, 280, 26));

    addLabel(*content, QStringLiteral("Provider:"), frame(20, 438, 150, 17));
    fill(*providerPopup,
         {QStringLiteral("OpenAI"), t(QStringLiteral("Groq (voordeligste)"), QStringLiteral("Groq (cheapest)"))});
    place(*providerPopup, *content, frame(180, 432, 280, 26));

    addLabel(*content,
             t(QStringLiteral("API-sleutel (leeg = alleen gratis lokale Whisper):"),
               QStringLiteral("API key (empty = free local Whisper only):")),
             frame(20, 400, 300, 17));
    QPushButton* keyButton = addButton(
        *content, t(QStringLiteral("Sleutel aanmaken ↗"), QStringLiteral("Create key ↗")), frame(330, 396, 130, 24));
    keyButton->setObjectName(QStringLiteral("keyPageButton"));
    keyButton->setFont(fontOfSize(*keyButton, 11));
    QObject::connect(keyButton, &QPushButton::clicked, keyButton, [this] { openKeyPage(); });

    apiField->setPlaceholderText(QStringLiteral("sk-…"));
    place(*apiField, *content, frame(20, 368, 440, 24));

    addLabel(*content, QStringLiteral("Model:"), frame(20, 334, 150, 17));
    place(*modelPopup, *content, frame(180, 328, 280, 26));

    costLabel->setFont(fontOfSize(*content, 11));
    useSecondaryLabelColor(*costLabel);
    costLabel->setWordWrap(true);
    costLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(*costLabel, *content, frame(20, 294, 448, 28));

    addLabel(*content, QStringLiteral("Engine:"), frame(20, 276, 150, 17));
    fill(*enginePopup, {t(QStringLiteral("Automatisch (cloud, lokaal als reserve)"),
                          QStringLiteral("Automatic (cloud, local as backup)")),
                        t(QStringLiteral("Alleen cloud"), QStringLiteral("Cloud only")),
                        t(QStringLiteral("Alleen lokaal (gratis)"), QStringLiteral("Local only (free)"))});
    place(*enginePopup, *content, frame(180, 270, 280, 26));

    addLabel(*content,
             t(QStringLiteral("Woordenlijst - jargon en namen voor betere herkenning:"),
               QStringLiteral("Vocabulary - jargon and names for better recognition:")),
             frame(20, 242, 440, 17));
    vocabView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vocabView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vocabView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    vocabView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    vocabView->setFont(fontOfSize(*content, 13));
    place(*vocabView, *content, frame(20, 154, 440, 84));

    duckCheck->setText(t(QStringLiteral("Muziek dempen tijdens opname"), QStringLiteral("Duck music while recording")));
    place(*duckCheck, *content, frame(20, 120, 440, 18));

    addLabel(*content, t(QStringLiteral("Restvolume muziek:"), QStringLiteral("Remaining music volume:")),
             frame(20, 88, 150, 17));
    place(*duckSlider, *content, frame(180, 86, 230, 20));
    place(*duckPct, *content, frame(420, 88, 45, 17));

    QPushButton* save =
        addButton(*content, t(QStringLiteral("Bewaar"), QStringLiteral("Save")), frame(360, 20, 100, 32));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    QObject::connect(save, &QPushButton::clicked, save, [this] { saveSettings(); });

    QPushButton* cancel =
        addButton(*content, t(QStringLiteral("Annuleer"), QStringLiteral("Cancel")), frame(250, 20, 100, 32));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [this] { closeSettings(); });

    return window;
}

void AppDelegate::openSettings() {
    if (settingsWindow) settingsWindow->hide();
    // The new window takes the controls over before the old one goes.
    std::unique_ptr<QWidget> old = std::move(settingsWindow);
    settingsWindow = buildSettingsWindow();
    old.reset();

    // The key is read by providerChanged(), for the provider shown.
    const Config& cfg = settings.config();
    langPopup->setCurrentIndex(indexOfValue(kLangValues, cfg.appLanguage));
    providerPopup->setCurrentIndex(indexOfValue(kProviderValues, cfg.provider));
    providerChanged();
    enginePopup->setCurrentIndex(indexOfValue(kEngineValues, cfg.engine));
    vocabView->setPlainText(cfg.vocabulary);
    duckCheck->setChecked(cfg.duckEnabled);
    duckSlider->setDoubleValue(cfg.duckVolume);
    sliderChanged();

    presentWindow(*settingsWindow);
}

void AppDelegate::providerChanged() {
    const QString provider = selectedValue(*providerPopup, kProviderValues);
    const Config& cfg = settings.config();
    modelPopup->clear();
    if (provider == kGroq) {
        modelPopup->addItem(t(QStringLiteral("whisper-large-v3-turbo (snel & spotgoedkoop)"),
                              QStringLiteral("whisper-large-v3-turbo (fast & dirt cheap)")));
        modelPopup->setCurrentIndex(0);
        apiField->setPlaceholderText(QStringLiteral("gsk_…"));
    } else {
        modelPopup->addItems(
            {t(QStringLiteral("gpt-4o-transcribe (beste)"), QStringLiteral("gpt-4o-transcribe (best)")),
             t(QStringLiteral("gpt-4o-mini-transcribe (goedkoper)"),
               QStringLiteral("gpt-4o-mini-transcribe (cheaper)")),
             QStringLiteral("whisper-1")});
        modelPopup->setCurrentIndex(indexOfValue(kModelValues, cfg.model));
        apiField->setPlaceholderText(QStringLiteral("sk-…"));
    }
    // The shown key is the chosen provider's: a key typed for the other one is dropped.
    apiField->setText(settings.storedApiKey(provider).value_or(QString()));
    modelChanged();
}

void AppDelegate::modelChanged() {
    const QString provider = selectedValue(*providerPopup, kProviderValues);
    QString price;
    if (provider == kGroq) {
        price = QStringLiteral("$0,04 (≈ €0,04)");
    } else if (selectedIndex(*modelPopup) == 1) {
        price = QStringLiteral("$0,18 (≈ €0,17)");
    } else {
        price = QStringLiteral("$0,36 (≈ €0,33)");
    }
    costLabel->setText(t(QStringLiteral("Kosten met eigen sleutel: ± ") + price +
                             QStringLiteral(" per uur spraak · lokale Whisper is altijd gratis"),
                         QStringLiteral("Cost with your own key: ~ ") + price +
                             QStringLiteral(" per hour of speech · local Whisper is always free")));
}

void AppDelegate::sliderChanged() {
    // std::lround rounds halves away from zero.
    duckPct->setText(QString::number(std::lround(duckSlider->doubleValue() * 100.0)) + QLatin1Char('%'));
}

void AppDelegate::openKeyPage() {
    const QString provider = selectedValue(*providerPopup, kProviderValues);
    const QUrl url(provider == kGroq ? QStringLiteral(TALVO_GROQ_KEYS_URL) : QStringLiteral(TALVO_OPENAI_KEYS_URL),
                   QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return;
    services.urlOpener.open(url);
}

void AppDelegate::saveSettings() {
    SettingsEdit edit;
    edit.appLanguage = selectedValue(*langPopup, kLangValues);
    edit.provider = selectedValue(*providerPopup, kProviderValues);
    edit.apiKey = apiField->text().trimmed();
    edit.model = edit.provider == kGroq ? kGroqModels.value(0) : selectedValue(*modelPopup, kModelValues);
    edit.engine = selectedValue(*enginePopup, kEngineValues);
    // As typed: spaces and empty lines are the user's.
    edit.vocabulary = vocabView->toPlainText();
    edit.duckEnabled = duckCheck->isChecked();
    edit.duckVolume = std::round(duckSlider->doubleValue() * 100.0) / 100.0;
    const bool keyStored = settings.save(edit);

    if (!keyStored) {
        // The window stays open with the key still in its field, so it can be saved again.
        appLog(QStringLiteral("API-sleutel niet bewaard: sleutelring weigerde"));
        flashError(t(QStringLiteral("API-sleutel niet bewaard - is je sleutelring ontgrendeld?"),
                     QStringLiteral("API key not saved - is your keyring unlocked?")));
        return;
    }

    if (settingsWindow) settingsWindow->hide();

    statusLine = t(QStringLiteral("Instellingen bewaard"), QStringLiteral("Settings saved"));
    appLog(QStringLiteral("Instellingen bewaard via venster"));
    buildMenu();
}

void AppDelegate::closeSettings() {
    if (settingsWindow) settingsWindow->hide();
}

}  // namespace talvo
