#pragma once

#include "config/SettingsEdit.h"
#include "platform/AudioInput.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace talvo {

struct Config;
class UrlOpener;
class VolumeSlider;

// The Settings window: the settings record and the shown provider's API key in controls.
// It stores nothing itself: Save announces saveRequested() and whoever owns the window
// takes edit(), stores it and hides the window once that worked. Return saves; Escape,
// the close button and Cancel only hide it. The controls are made once and live as long
// as the window; every control has an object name.
class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // Asks for a provider's ("openai" / "groq") stored key, which is handed to `answer`
    // on the main thread when the store has it, maybe after the call returned.
    using StoredKey = std::function<void(const QString& provider, std::function<void(std::optional<QString>)> answer)>;

    // storedKey: asked when a provider is shown; the field fills in once it answers.
    SettingsDialog(UrlOpener& urlOpener, StoredKey storedKey, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Fills the controls from the record (and the shown provider's key through storedKey),
    // words everything in the interface language of the moment, and shows the window in
    // front with the keyboard.
    void present(const Config& cfg);

    // What Save stores: the controls' values.
    SettingsEdit edit() const;

    // The microphones to offer after "System default"; the one chosen stays chosen, and a
    // chosen one that is not among them stays offered, marked as missing.
    void setMicrophones(const std::vector<AudioSource>& sources);

    QComboBox* languagePopup() const { return langPopup_; }
    QComboBox* providerPopup() const { return providerPopup_; }
    QLineEdit* apiField() const { return apiField_; }
    QPushButton* keyPageButton() const { return keyButton_; }
    QComboBox* modelPopup() const { return modelPopup_; }
    QLabel* costLabel() const { return costLabel_; }
    QComboBox* enginePopup() const { return enginePopup_; }
    QComboBox* localModelPopup() const { return localModelPopup_; }
    QComboBox* spokenLanguagePopup() const { return spokenPopup_; }
    QPlainTextEdit* vocabularyView() const { return vocabView_; }
    QCheckBox* duckCheck() const { return duckCheck_; }
    VolumeSlider* duckSlider() const { return duckSlider_; }
    QLabel* duckPercentLabel() const { return duckPct_; }
    QComboBox* hotkeyModePopup() const { return hotkeyModePopup_; }
    QComboBox* panelPositionPopup() const { return panelPositionPopup_; }
    QCheckBox* restoreClipboardCheck() const { return restoreClipboardCheck_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QComboBox* microphonePopup() const { return micPopup_; }
    QSpinBox* historySizeField() const { return historyField_; }

Q_SIGNALS:
    void saveRequested();

private:
    void retranslate();
    void providerChanged();
    void modelChanged();
    void sliderChanged();
    void openKeyPage();
    QString shownProvider() const;
    void fillMicrophones(const QString& chosen);

    UrlOpener& urlOpener_;
    StoredKey storedKey_;
    // Each question for a key has its number: only the latest one's answer fills the field.
    int keyRequest_ = 0;
    // Whether the field holds the stored key or what the user typed, rather than nothing
    // for want of an answer.
    bool keyKnown_ = false;
    // The OpenAI model of the record last presented: shown whenever OpenAI is chosen.
    QString openaiModel_;
    // The spoken languages offered, in the pop-up's order: "auto", the listed ones, and the
    // record's own when it is none of these.
    QStringList spokenValues_;

    QLabel* langLabel_ = nullptr;
    QComboBox* langPopup_ = nullptr;
    QLabel* providerLabel_ = nullptr;
    QComboBox* providerPopup_ = nullptr;
    QLabel* apiLabel_ = nullptr;
    QPushButton* keyButton_ = nullptr;
    QLineEdit* apiField_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QComboBox* modelPopup_ = nullptr;
    QLabel* costLabel_ = nullptr;
    QLabel* engineLabel_ = nullptr;
    QComboBox* enginePopup_ = nullptr;
    QLabel* localModelLabel_ = nullptr;
    QComboBox* localModelPopup_ = nullptr;
    QLabel* spokenLabel_ = nullptr;
    QComboBox* spokenPopup_ = nullptr;
    QLabel* vocabLabel_ = nullptr;
    QPlainTextEdit* vocabView_ = nullptr;
    QCheckBox* duckCheck_ = nullptr;
    QLabel* duckVolumeLabel_ = nullptr;
    VolumeSlider* duckSlider_ = nullptr;
    QLabel* duckPct_ = nullptr;
    QLabel* hotkeyModeLabel_ = nullptr;
    QComboBox* hotkeyModePopup_ = nullptr;
    QLabel* panelPositionLabel_ = nullptr;
    QComboBox* panelPositionPopup_ = nullptr;
    QCheckBox* restoreClipboardCheck_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QLabel* micLabel_ = nullptr;
    QComboBox* micPopup_ = nullptr;
    QLabel* historyLabel_ = nullptr;
    QSpinBox* historyField_ = nullptr;
    // The microphones known, in the pop-up's order after "System default".
    std::vector<AudioSource> microphones_;
};

}  // namespace talvo
