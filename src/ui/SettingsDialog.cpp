#include "ui/SettingsDialog.h"

#include "base/Language.h"
#include "config/Config.h"
#include "config/SpokenLanguages.h"
#include "engines/LocalModel.h"
#include "ui/FileSizeFormat.h"
#include "ui/FixedWindow.h"
#include "ui/HotkeyModeTitles.h"
#include "ui/LabelColors.h"
#include "ui/VolumeSlider.h"
#include "ui/WebAddress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace talvo {
namespace {

// The window's width where the content needs no more; its height follows the content.
constexpr int kWidth = 480;
// The labels' column before the pop-ups.
constexpr int kLabelColumn = 150;
// Lines of the vocabulary that show without scrolling.
constexpr int kVocabularyLines = 4;

const QString kGroq = QStringLiteral("groq");

// The selected index, 0 when nothing is selected.
int selectedIndex(const QComboBox& popup) { return std::max(0, popup.currentIndex()); }

QString selectedValue(const QComboBox& popup, const QStringList& values) { return values.value(selectedIndex(popup)); }

// The offline models' names, in the catalog's order (the pop-up's).
QStringList localModelNames() {
    QStringList names;
    for (const ModelCatalogEntry& entry : modelCatalog()) names << entry.name;
    return names;
}

// The first equal value's index, 0 when the value is not offered.
int indexOfValue(const QStringList& values, const QString& value) {
    return static_cast<int>(std::max<qsizetype>(0, values.indexOf(value)));
}

void fill(QComboBox& popup, const QStringList& titles) {
    popup.clear();
    popup.addItems(titles);
}

void usePixelSize(QWidget& widget, int pixels) {
    QFont font = widget.font();
    font.setPixelSize(pixels);
    widget.setFont(font);
}

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QComboBox* makePopup(const char* name) {
    auto* popup = named(new QComboBox, name);
    // Items change with the language and the provider: the width follows them each time.
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return popup;
}

QPushButton* makeButton(const char* name) {
    auto* button = named(new QPushButton, name);
    // Return belongs to Save, whichever button has the focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

SettingsDialog::SettingsDialog(UrlOpener& urlOpener, StoredKey storedKey, QWidget* parent)
    : QDialog(parent), urlOpener_(urlOpener), storedKey_(std::move(storedKey)) {
    setObjectName(QStringLiteral("settingsWindow"));
    makeFixedTitledWindow(*this);
    // The window is drawn for 13-pixel text.
    usePixelSize(*this, 13);

    langLabel_ = named(new QLabel, "languageLabel");
    langPopup_ = makePopup("langPopup");
    providerLabel_ = named(new QLabel, "providerLabel");
    providerPopup_ = makePopup("providerPopup");
    apiLabel_ = named(new QLabel, "apiKeyLabel");
    keyButton_ = makeButton("keyPageButton");
    usePixelSize(*keyButton_, 11);
    apiField_ = named(new QLineEdit, "apiField");
    apiField_->setEchoMode(QLineEdit::Password);
    connect(apiField_, &QLineEdit::textEdited, this, [this] { keyKnown_ = true; });
    modelLabel_ = named(new QLabel, "modelLabel");
    modelPopup_ = makePopup("modelPopup");
    costLabel_ = named(new QLabel, "costLabel");
    usePixelSize(*costLabel_, 11);
    useSecondaryLabelColor(*costLabel_);
    costLabel_->setWordWrap(true);
    costLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    engineLabel_ = named(new QLabel, "engineLabel");
    enginePopup_ = makePopup("enginePopup");
    localModelLabel_ = named(new QLabel, "localModelLabel");
    localModelPopup_ = makePopup("localModelPopup");
    spokenLabel_ = named(new QLabel, "spokenLanguageLabel");
    spokenPopup_ = makePopup("spokenLanguagePopup");
    spokenValues_ = QStringList{kAutoLanguage} + spokenLanguageCodes();
    vocabLabel_ = named(new QLabel, "vocabularyLabel");
    vocabView_ = named(new QPlainTextEdit, "vocabView");
    vocabView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vocabView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vocabView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    vocabView_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    {
        const int margins =
            vocabView_->frameWidth() * 2 + static_cast<int>(std::ceil(vocabView_->document()->documentMargin() * 2));
        vocabView_->setFixedHeight(std::max(84, vocabView_->fontMetrics().lineSpacing() * kVocabularyLines + margins));
    }
    duckCheck_ = named(new QCheckBox, "duckCheck");
    duckVolumeLabel_ = named(new QLabel, "duckVolumeLabel");
    duckSlider_ = named(new VolumeSlider(0.0, 0.3, 0.08), "duckSlider");
    duckPct_ = named(new QLabel(QStringLiteral("8%")), "duckPct");
    // Room for any per cent, so the slider keeps its length while it moves.
    duckPct_->setMinimumWidth(duckPct_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    micLabel_ = named(new QLabel, "microphoneLabel");
    micPopup_ = makePopup("microphonePopup");
    historyLabel_ = named(new QLabel, "historySizeLabel");
    historyField_ = named(new QSpinBox, "historySizeField");
    historyField_->setRange(0, static_cast<int>(kMaxHistorySize));
    hotkeyModeLabel_ = named(new QLabel, "hotkeyModeLabel");
    hotkeyModePopup_ = makePopup("hotkeyModePopup");
    panelPositionLabel_ = named(new QLabel, "panelPositionLabel");
    panelPositionPopup_ = makePopup("panelPositionPopup");
    restoreClipboardCheck_ = named(new QCheckBox, "restoreClipboardCheck");
    cancelButton_ = makeButton("cancelButton");
    saveButton_ = makeButton("saveButton");
    saveButton_->setDefault(true);
    for (QPushButton* button : {cancelButton_, saveButton_}) button->setMinimumSize(100, 32);

    // Top to bottom: labels in one column, their controls beside them; whole-width rows
    // span both columns.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 14, 20, 20);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, kLabelColumn);
    grid->setColumnStretch(1, 1);
    int row = 0;
    const auto skip = [&](int height) { grid->setRowMinimumHeight(row++, height); };

    grid->addWidget(langLabel_, row, 0);
    grid->addWidget(langPopup_, row++, 1);
    grid->addWidget(providerLabel_, row, 0);
    grid->addWidget(providerPopup_, row++, 1);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(apiLabel_, 1);
    keyRow->addWidget(keyButton_);
    auto* key = new QVBoxLayout;
    key->setSpacing(4);
    key->addLayout(keyRow);
    key->addWidget(apiField_);
    grid->addLayout(key, row++, 0, 1, 2);
    skip(4);
    grid->addWidget(modelLabel_, row, 0);
    grid->addWidget(modelPopup_, row++, 1);
    grid->addWidget(costLabel_, row++, 0, 1, 2);
    grid->addWidget(engineLabel_, row, 0);
    grid->addWidget(enginePopup_, row++, 1);
    grid->addWidget(localModelLabel_, row, 0);
    grid->addWidget(localModelPopup_, row++, 1);
    grid->addWidget(spokenLabel_, row, 0);
    grid->addWidget(spokenPopup_, row++, 1);
    grid->addWidget(micLabel_, row, 0);
    grid->addWidget(micPopup_, row++, 1);
    auto* vocabulary = new QVBoxLayout;
    vocabulary->setSpacing(4);
    vocabulary->addWidget(vocabLabel_);
    vocabulary->addWidget(vocabView_);
    grid->addLayout(vocabulary, row++, 0, 1, 2);
    skip(4);
    grid->addWidget(duckCheck_, row++, 0, 1, 2);
    auto* volume = new QHBoxLayout;
    volume->setSpacing(10);
    volume->addWidget(duckSlider_, 1);
    volume->addWidget(duckPct_);
    grid->addWidget(duckVolumeLabel_, row, 0);
    grid->addLayout(volume, row++, 1);
    auto* history = new QHBoxLayout;
    history->addWidget(historyField_);
    history->addStretch(1);
    grid->addWidget(historyLabel_, row, 0);
    grid->addLayout(history, row++, 1);
    skip(4);
    grid->addWidget(hotkeyModeLabel_, row, 0);
    grid->addWidget(hotkeyModePopup_, row++, 1);
    grid->addWidget(panelPositionLabel_, row, 0);
    grid->addWidget(panelPositionPopup_, row++, 1);
    grid->addWidget(restoreClipboardCheck_, row++, 0, 1, 2);
    // Whatever height is left goes above the buttons.
    grid->setRowStretch(row, 1);
    skip(18);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    grid->addLayout(buttons, row++, 0, 1, 2);

    // Actions fire on the user's choices only, as the window's own changes are followed
    // by the calls themselves.
    connect(providerPopup_, &QComboBox::activated, this, &SettingsDialog::providerChanged);
    connect(modelPopup_, &QComboBox::activated, this, &SettingsDialog::modelChanged);
    connect(duckSlider_, &QSlider::valueChanged, this, &SettingsDialog::sliderChanged);
    connect(keyButton_, &QPushButton::clicked, this, &SettingsDialog::openKeyPage);
    connect(saveButton_, &QPushButton::clicked, this, &SettingsDialog::saveRequested);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    retranslate();
    fitFixedWindow(*this, kWidth);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::retranslate() {
    setWindowTitle(t(QStringLiteral("Talvo-instellingen"), QStringLiteral("Talvo Settings")));
    langLabel_->setText(t(QStringLiteral("Taal / Language:"), QStringLiteral("Language / Taal:")));
    fill(*langPopup_, {QStringLiteral("Nederlands"), QStringLiteral("English")});
    providerLabel_->setText(QStringLiteral("Provider:"));
    fill(*providerPopup_,
         {QStringLiteral("OpenAI"), t(QStringLiteral("Groq (voordeligste)"), QStringLiteral("Groq (cheapest)"))});
    apiLabel_->setText(t(QStringLiteral("API-sleutel (leeg = alleen gratis lokale Whisper):"),
                         QStringLiteral("API key (empty = free local Whisper only):")));
    keyButton_->setText(t(QStringLiteral("Sleutel aanmaken ↗"), QStringLiteral("Create key ↗")));
    apiField_->setPlaceholderText(QStringLiteral("sk-…"));
    modelLabel_->setText(QStringLiteral("Model:"));
    engineLabel_->setText(QStringLiteral("Engine:"));
    fill(*enginePopup_, {t(QStringLiteral("Automatisch (cloud, lokaal als reserve)"),
                           QStringLiteral("Automatic (cloud, local as backup)")),
                         t(QStringLiteral("Alleen cloud"), QStringLiteral("Cloud only")),
                         t(QStringLiteral("Alleen lokaal (gratis)"), QStringLiteral("Local only (free)"))});
    localModelLabel_->setText(t(QStringLiteral("Lokaal model:"), QStringLiteral("Local model:")));
    {
        // Sizes in the interface language's numbers: "1,6 GB" in Dutch, "1.6 GB" in English.
        const QLocale numbers(interfaceLanguage() == QLatin1String("en") ? QLocale::English : QLocale::Dutch);
        const int shown = localModelPopup_->currentIndex();
        QStringList titles;
        for (const ModelCatalogEntry& entry : modelCatalog()) {
            titles << entry.name + QStringLiteral(" (") + formatFileSize(entry.shownBytes, numbers) + QLatin1Char(')');
        }
        fill(*localModelPopup_, titles);
        localModelPopup_->setCurrentIndex(shown);
    }
    spokenLabel_->setText(t(QStringLiteral("Gesproken taal:"), QStringLiteral("Spoken language:")));
    {
        const int shown = spokenPopup_->currentIndex();
        QStringList names;
        for (const QString& code : spokenValues_) names << spokenLanguageName(code);
        fill(*spokenPopup_, names);
        spokenPopup_->setCurrentIndex(shown);
    }
    vocabLabel_->setText(t(QStringLiteral("Woordenlijst - jargon en namen voor betere herkenning:"),
                           QStringLiteral("Vocabulary - jargon and names for better recognition:")));
    duckCheck_->setText(
        t(QStringLiteral("Muziek dempen tijdens opname"), QStringLiteral("Duck music while recording")));
    duckVolumeLabel_->setText(t(QStringLiteral("Restvolume muziek:"), QStringLiteral("Remaining music volume:")));
    micLabel_->setText(t(QStringLiteral("Microfoon:"), QStringLiteral("Microphone:")));
    if (micPopup_->count() > 0)
        micPopup_->setItemText(0, t(QStringLiteral("Systeemstandaard"), QStringLiteral("System default")));
    historyLabel_->setText(t(QStringLiteral("Geschiedenis bewaart:"), QStringLiteral("History keeps:")));
    historyField_->setSuffix(t(QStringLiteral(" dictaten"), QStringLiteral(" dictations")));
    historyField_->setSpecialValueText(t(QStringLiteral("uit"), QStringLiteral("off")));
    hotkeyModeLabel_->setText(t(QStringLiteral("Sneltoets werkt als:"), QStringLiteral("Hotkey works as:")));
    {
        const int shown = hotkeyModePopup_->currentIndex();
        fill(*hotkeyModePopup_, hotkeyModeTitles());
        hotkeyModePopup_->setCurrentIndex(shown);
    }
    panelPositionLabel_->setText(t(QStringLiteral("Opnamepaneel:"), QStringLiteral("Recording panel:")));
    {
        const int shown = panelPositionPopup_->currentIndex();
        fill(*panelPositionPopup_, {t(QStringLiteral("Onderaan (midden)"), QStringLiteral("Bottom centre")),
                                    t(QStringLiteral("Bovenaan (midden)"), QStringLiteral("Top centre")),
                                    t(QStringLiteral("Verborgen"), QStringLiteral("Hidden"))});
        panelPositionPopup_->setCurrentIndex(shown);
    }
    restoreClipboardCheck_->setText(t(QStringLiteral("Klembord na het plakken terugzetten"),
                                      QStringLiteral("Restore the clipboard after pasting")));
    cancelButton_->setText(t(QStringLiteral("Annuleer"), QStringLiteral("Cancel")));
    saveButton_->setText(t(QStringLiteral("Bewaar"), QStringLiteral("Save")));
}

void SettingsDialog::present(const Config& cfg) {
    spokenValues_ = QStringList{kAutoLanguage} + spokenLanguageCodes();
    if (!spokenValues_.contains(cfg.language)) spokenValues_ << cfg.language;
    retranslate();
    spokenPopup_->setCurrentIndex(indexOfValue(spokenValues_, cfg.language));
    langPopup_->setCurrentIndex(indexOfValue(kLangValues, cfg.appLanguage));
    providerPopup_->setCurrentIndex(indexOfValue(kProviderValues, cfg.provider));
    openaiModel_ = cfg.model;
    providerChanged();
    enginePopup_->setCurrentIndex(indexOfValue(kEngineValues, cfg.engine));
    localModelPopup_->setCurrentIndex(indexOfValue(localModelNames(), cfg.localModel));
    vocabView_->setPlainText(cfg.vocabulary);
    duckCheck_->setChecked(cfg.duckEnabled);
    duckSlider_->setDoubleValue(cfg.duckVolume);
    sliderChanged();
    // Until the sound system answers: the default and the stored choice.
    microphones_.clear();
    fillMicrophones(cfg.microphone);
    historyField_->setValue(static_cast<int>(cfg.historySize));
    hotkeyModePopup_->setCurrentIndex(indexOfValue(kHotkeyModeValues, cfg.hotkeyMode));
    panelPositionPopup_->setCurrentIndex(indexOfValue(kPanelPositionValues, cfg.panelPosition));
    restoreClipboardCheck_->setChecked(cfg.restoreClipboard);
    fitFixedWindow(*this, kWidth);
    presentWindow(*this);
}

SettingsEdit SettingsDialog::edit() const {
    SettingsEdit edit;
    edit.appLanguage = selectedValue(*langPopup_, kLangValues);
    edit.provider = shownProvider();
    edit.apiKey = apiField_->text().trimmed();
    edit.keyUnknown = !keyKnown_ && edit.apiKey.isEmpty();
    edit.model = edit.provider == kGroq ? kGroqModels.value(0) : selectedValue(*modelPopup_, kModelValues);
    edit.engine = selectedValue(*enginePopup_, kEngineValues);
    edit.language = selectedValue(*spokenPopup_, spokenValues_);
    edit.localModel = selectedValue(*localModelPopup_, localModelNames());
    // As typed: spaces and empty lines are the user's.
    edit.vocabulary = vocabView_->toPlainText();
    edit.duckEnabled = duckCheck_->isChecked();
    edit.duckVolume = std::round(duckSlider_->doubleValue() * 100.0) / 100.0;
    edit.microphone = micPopup_->currentData().toString();
    edit.historySize = historyField_->value();
    edit.hotkeyMode = selectedValue(*hotkeyModePopup_, kHotkeyModeValues);
    edit.panelPosition = selectedValue(*panelPositionPopup_, kPanelPositionValues);
    edit.restoreClipboard = restoreClipboardCheck_->isChecked();
    return edit;
}

void SettingsDialog::setMicrophones(const std::vector<AudioSource>& sources) {
    const QString chosen = micPopup_->currentData().toString();
    microphones_ = sources;
    fillMicrophones(chosen);
    fitFixedWindow(*this, kWidth);
}

void SettingsDialog::fillMicrophones(const QString& chosen) {
    micPopup_->clear();
    // The item's data is what is stored: the source's name, empty for the default.
    micPopup_->addItem(t(QStringLiteral("Systeemstandaard"), QStringLiteral("System default")), QString());
    bool offered = chosen.isEmpty();
    for (const AudioSource& source : microphones_) {
        const QString name = QString::fromStdString(source.name);
        const QString description = QString::fromStdString(source.description);
        micPopup_->addItem(description.isEmpty() ? name : description, name);
        offered = offered || name == chosen;
    }
    // A choice that is not there now is kept, so saving other settings does not drop it.
    if (!offered) {
        micPopup_->addItem(chosen + t(QStringLiteral(" (niet gevonden)"), QStringLiteral(" (not found)")), chosen);
    }
    micPopup_->setCurrentIndex(std::max(0, micPopup_->findData(chosen)));
}

QString SettingsDialog::shownProvider() const { return selectedValue(*providerPopup_, kProviderValues); }

void SettingsDialog::providerChanged() {
    const QString provider = shownProvider();
    modelPopup_->clear();
    if (provider == kGroq) {
        modelPopup_->addItem(t(QStringLiteral("whisper-large-v3-turbo (snel & spotgoedkoop)"),
                               QStringLiteral("whisper-large-v3-turbo (fast & dirt cheap)")));
        modelPopup_->setCurrentIndex(0);
        apiField_->setPlaceholderText(QStringLiteral("gsk_…"));
    } else {
        modelPopup_->addItems(
            {t(QStringLiteral("gpt-4o-transcribe (beste)"), QStringLiteral("gpt-4o-transcribe (best)")),
             t(QStringLiteral("gpt-4o-mini-transcribe (goedkoper)"),
               QStringLiteral("gpt-4o-mini-transcribe (cheaper)")),
             QStringLiteral("whisper-1")});
        modelPopup_->setCurrentIndex(indexOfValue(kModelValues, openaiModel_));
        apiField_->setPlaceholderText(QStringLiteral("sk-…"));
    }
    // The shown key is the chosen provider's: a key typed for the other one is dropped.
    apiField_->clear();
    keyKnown_ = !storedKey_;
    const int request = ++keyRequest_;
    if (storedKey_) {
        storedKey_(provider, [self = QPointer<SettingsDialog>(this), request](const std::optional<QString>& key) {
            // A key typed meanwhile is the user's, and a later question's answer wins.
            if (!self || request != self->keyRequest_ || self->keyKnown_ || !self->apiField_->text().isEmpty()) {
                return;
            }
            self->apiField_->setText(key.value_or(QString()));
            self->keyKnown_ = true;
        });
    }
    modelChanged();
}

void SettingsDialog::modelChanged() {
    QString price;
    if (shownProvider() == kGroq) {
        price = QStringLiteral("$0,04 (≈ €0,04)");
    } else if (selectedIndex(*modelPopup_) == 1) {
        price = QStringLiteral("$0,18 (≈ €0,17)");
    } else {
        price = QStringLiteral("$0,36 (≈ €0,33)");
    }
    costLabel_->setText(t(QStringLiteral("Kosten met eigen sleutel: ± ") + price +
                              QStringLiteral(" per uur spraak · lokale Whisper is altijd gratis"),
                          QStringLiteral("Cost with your own key: ~ ") + price +
                              QStringLiteral(" per hour of speech · local Whisper is always free")));
    // Another price may take another line.
    fitFixedWindow(*this, kWidth);
}

void SettingsDialog::sliderChanged() {
    // std::lround rounds halves away from zero.
    duckPct_->setText(QString::number(std::lround(duckSlider_->doubleValue() * 100.0)) + QLatin1Char('%'));
}

void SettingsDialog::openKeyPage() {
    openWebAddress(urlOpener_, shownProvider() == kGroq ? QStringLiteral(TALVO_GROQ_KEYS_URL)
                                                        : QStringLiteral(TALVO_OPENAI_KEYS_URL));
}

}  // namespace talvo

// The meta-object code is compiled here, beside the class it belongs to, rather than in
// the library's shared moc unit, which also holds classes not linked into every program.
#include "moc_SettingsDialog.cpp"  // NOLINT(bugprone-suspicious-include)
