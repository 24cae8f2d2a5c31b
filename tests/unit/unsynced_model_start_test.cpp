#include "AppHarness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

// The computer stopped while the last run's download was still going to disk: its marker
// survived, and what the disk kept of the model differs from what was checked.
TEST(UnsyncedModelStartTest, AModelLeftHalfOnDiskIsRemovedAtStartAndSaid) {
    AppHarness h;
    const QByteArray checked(4096, 'm');
    const QString marker = h.paths.modelsFolder + QStringLiteral("/.ggml-large-v3-turbo.bin.unsynced");
    QDir().mkpath(h.paths.modelsFolder);
    writeFile(h.paths.model, QByteArray(4096, '\0'));
    writeFile(marker, QByteArray::number(checked.size()) + ' ' +
                          QCryptographicHash::hash(checked, QCryptographicHash::Sha1).toHex() + '\n');

    Application& app = h.launch(enginesThatNeverFinish());
    // The check runs on a thread of its own and reports through the main queue.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (app.messages().text().isEmpty() && std::chrono::steady_clock::now() < deadline) {
        h.platform.mainQueue.runPending();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(app.messages().text(),
              QStringLiteral("Het offline model ggml-large-v3-turbo.bin was niet volledig bewaard toen de computer "
                             "stopte en is verwijderd. Bij de volgende offline dictering wordt het opnieuw "
                             "aangeboden."));
    EXPECT_FALSE(QFile::exists(h.paths.model));
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(h.log().contains(QStringLiteral("Model ggml-large-v3-turbo.bin was niet volledig bewaard")));
}

}  // namespace
