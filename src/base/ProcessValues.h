#pragma once

#include <QString>

#include <cstdint>

namespace talvo {

// The interface language: "en" gives English texts, anything else Dutch.
extern QString gLang;

// Set once at start-up by setUpProcessValues(); tests may point them elsewhere.
extern QString kAppSupportDir;   // the data folder
extern QString kConfigURL;       // data folder/config.json
extern QString kLastWavURL;      // data folder/laatste-opname.wav
extern QString kLogURL;          // data folder/app.log
extern QString kModelsDir;       // data folder/models
extern QString kModelURL;        // models/ggml-large-v3-turbo.bin
extern QString kModelRemoteURL;  // default download address of the offline model
extern std::int64_t kModelMinBytes;
extern QString kWebsiteURL;
extern QString kFeedbackURL;

// The application identifier: secret-store service and log queue label.
inline constexpr const char* kBundleIdentifier = TALVO_BUNDLE_ID;
inline constexpr const char* kAppVersion = TALVO_VERSION;

// The Dutch or the English text, by gLang at the moment of the call.
QString t(const QString& nl, const QString& en);

// $XDG_DATA_HOME/Talvo, or ~/.local/share/Talvo when XDG_DATA_HOME is unset or relative.
QString dataFolderPath();

// Computes the paths and fixed values from the current environment. Creates nothing.
void setUpPaths();

}  // namespace talvo
