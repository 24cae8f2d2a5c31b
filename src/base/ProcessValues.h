#pragma once

#include "base/AppInfo.h"
#include "base/Language.h"
#include "base/Paths.h"

#include <QString>

#include <cstdint>

namespace talvo {

// Set once at start-up by setUpProcessValues(); tests may point them elsewhere.
extern QString kAppSupportDir;  // the data folder
extern QString kConfigURL;      // data folder/config.json
extern QString kLastWavURL;     // data folder/laatste-opname.wav
extern QString kLogURL;         // data folder/app.log
extern QString kModelsDir;      // data folder/models
extern QString kModelURL;       // models/ggml-large-v3-turbo.bin

// Computes the paths and fixed values from the current environment. Creates nothing.
void setUpPaths();

}  // namespace talvo
