#pragma once

// A whole Application on fakes, in a fresh data folder of its own.
#include "FakePlatform.h"
#include "TestEnv.h"

#include "app/Application.h"
#include "base/AppLog.h"
#include "base/Paths.h"
#include "config/Keychain.h"
#include "dictation/TranscriptionEngines.h"

#include <QString>

#include <memory>
#include <optional>

namespace talvo::test {

// Engines that take a job and never finish it: for tests of everything but transcription.
inline TranscriptionEngines enginesThatNeverFinish() {
    TranscriptionEngines engines;
    engines.cloud = [](const ByteChunks&, const Config&, TranscriptionEngines::Completion) {};
    engines.local = [](const QString&, const Config&) -> TextResult { return QString(); };
    engines.localModelReady = [](const Config&) { return true; };
    engines.localEngineAvailable = [] { return true; };
    engines.background = [](std::function<void()>) {};
    return engines;
}

struct AppHarness {
    AppHarness() : paths(useFreshDataFolder()) {}

    // Builds the application (the real engines unless given others) and runs its
    // start-up; a second call starts a new one on the same folder.
    Application& launch(std::optional<TranscriptionEngines> engines = std::nullopt) {
        app.reset();
        app = std::make_unique<Application>(platform.services(), paths, std::move(engines));
        app->start();
        return *app;
    }
    void writeConfig(const QByteArray& json) const { writeFile(paths.config, json); }
    // A key in the secret store the application uses.
    void storeKey(const QString& account, const QByteArray& key) {
        Keychain(*platform.secretStore).set(QString::fromUtf8(key), account);
    }
    QString log() const {
        appLogFlush();
        return QString::fromUtf8(readFile(paths.log));
    }

    FakePlatform platform;
    Paths paths;
    std::unique_ptr<Application> app;
};

}  // namespace talvo::test
