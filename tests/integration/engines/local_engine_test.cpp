#include "TestEnv.h"
#include "TextResultChecks.h"
#include "TinyWhisperModel.h"

#include "audio/Wav.h"
#include "base/AppLog.h"
#include "config/Config.h"
#include "engines/LocalModel.h"
#include "engines/LocalTranscription.h"
#include "engines/WhisperBinary.h"
#include "engines/WhisperThreads.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <cmath>

using namespace talvo;
using namespace std::chrono_literals;
using talvo::test::errorOf;
using talvo::test::textOf;

namespace {

// A data folder, a resources folder and a PATH of our own, with scripts for whisper-cli.
class LocalEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        paths = test::useFreshDataFolder();
        root = QFileInfo(paths.dataFolder).absolutePath();
        resources = root + QStringLiteral("/libexec/talvo");
        pathDir = root + QStringLiteral("/pathbin");
        QDir().mkpath(resources);
        QDir().mkpath(pathDir);
        QDir().mkpath(paths.dataFolder + QStringLiteral("/bin"));
        savedPath = qgetenv("PATH");
        qputenv("PATH", (pathDir + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
        wav = root + QStringLiteral("/laatste opname.wav");
        test::writeFile(wav, "RIFF");
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    static void script(const QString& path, const QByteArray& body, bool executable = true) {
        test::writeFile(path, "#!/bin/sh\n" + body);
        ::chmod(QFile::encodeName(path).constData(), executable ? 0755 : 0644);
    }
    QString bundleCli() const { return resources + QStringLiteral("/whisper-cli"); }
    QString dataCli() const { return paths.dataFolder + QStringLiteral("/bin/whisper-cli"); }

    void model(std::int64_t size) const {
        QDir().mkpath(paths.modelsFolder);
        QFile f(paths.model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));  // sparse: no blocks written
    }

    // A whisper-cli that prints `stdoutBytes` (given as printf octal escapes) and exits.
    TextResult runWith(const QByteArray& body, std::chrono::milliseconds timeout = 20s,
                       std::chrono::milliseconds grace = 3s) {
        script(bundleCli(), body);
        model(kModelMinBytes);
        Config cfg;
        return transcribeLocal(wav, cfg, paths, timeout, grace, resources, kModelMinBytes);
    }
    // whisper-cli as the program looks for it, with our resources folder.
    TextResult transcribe(const Config& cfg) const {
        return transcribeLocal(wav, cfg, paths, kWhisperTimeout, 3s, resources, kModelMinBytes);
    }
    std::optional<QString> found() const { return whisperBinaryURL(paths, resources); }

    Paths paths;
    QString root, resources, pathDir, wav;
    QByteArray savedPath;
};

TEST_F(LocalEngineTest, FindsTheProgramInOrderSkippingWhatCannotRun) {
    EXPECT_FALSE(found().has_value());

    script(pathDir + QStringLiteral("/whisper-cli"), "");
    EXPECT_EQ(found(), pathDir + QStringLiteral("/whisper-cli"));

    script(dataCli(), "");
    EXPECT_EQ(found(), dataCli());

    script(bundleCli(), "", /*executable=*/false);
    EXPECT_EQ(found(), dataCli());

    ::chmod(QFile::encodeName(bundleCli()).constData(), 0755);
    EXPECT_EQ(found(), bundleCli());

    // A folder of that name is no program.
    QFile::remove(bundleCli());
    QDir().mkpath(bundleCli());
    EXPECT_EQ(found(), dataCli());
}

TEST_F(LocalEngineTest, TheInstalledLayoutPutsResourcesBesideTheBinaryFolder) {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_EQ(resourcesFolder(), QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/../libexec/talvo")));
}

TEST_F(LocalEngineTest, MissingPiecesGiveCodeThree) {
    Config cfg;
    model(kModelMinBytes);
    EXPECT_EQ(errorOf(transcribe(cfg)),
              Error::talvo(3, QStringLiteral("whisper-cli ontbreekt in de app."), ErrorKind::WhisperMissing));

    script(dataCli(), "echo should not run\n");
    QFile::remove(paths.model);
    EXPECT_FALSE(localModelReady(paths.model));
    const Error absent =
        Error::talvo(3, QStringLiteral("Het offline taalmodel is nog niet gedownload."), ErrorKind::ModelMissing);
    EXPECT_EQ(errorOf(transcribe(cfg)), absent);

    model(kModelMinBytes - 1);
    EXPECT_FALSE(localModelReady(paths.model));
    EXPECT_EQ(errorOf(transcribe(cfg)), absent);

    model(kModelMinBytes);
    EXPECT_TRUE(localModelReady(paths.model));
    EXPECT_EQ(textOf(transcribe(cfg)), QStringLiteral("should not run"));
}

TEST_F(LocalEngineTest, PassesTheEightArgumentsAndAThreadCount) {
    const QString argsFile = root + QStringLiteral("/args");
    const QByteArray body = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile.toUtf8() + "'\n";
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("en US; echo $HOME \"x\"")}) {
        script(bundleCli(), body);
        model(kModelMinBytes);
        Config cfg;
        cfg.language = language;
        EXPECT_EQ(textOf(transcribe(cfg)), QString());
        const QStringList expected{QStringLiteral("-m"),
                                   paths.model,
                                   QStringLiteral("-l"),
                                   language,
                                   QStringLiteral("--no-timestamps"),
                                   QStringLiteral("-np"),
                                   QStringLiteral("-f"),
                                   wav,
                                   QStringLiteral("-t"),
                                   QString::number(whisperThreadCount())};
        EXPECT_EQ(QString::fromUtf8(test::readFile(argsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }
}

TEST_F(LocalEngineTest, RunsInItsOwnFolderNotTalvosWorkingFolder) {
    // ggml loads CPU backends from the working folder too: never one someone else chose.
    const QString pwdFile = root + QStringLiteral("/pwd");
    script(bundleCli(), "pwd > '" + pwdFile.toUtf8() + "'\n");
    model(kModelMinBytes);
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    EXPECT_EQ(textOf(transcribe(Config{})), QString());
    QDir::setCurrent(before);
    EXPECT_EQ(test::readFile(pwdFile).trimmed(), QFile::encodeName(QFileInfo(bundleCli()).canonicalPath()));
}

TEST_F(LocalEngineTest, TheChosenModelIsRunFromItsOwnFileOnceItHasItsOwnSize) {
    const QString argsFile = root + QStringLiteral("/args");
    script(bundleCli(), "printf '%s\\n' \"$2\" > '" + argsFile.toUtf8() + "'\n");
    const struct {
        const char* name;
        const char* file;
        std::int64_t minimumBytes;
    } cases[] = {
        {"large-v3-turbo", "ggml-large-v3-turbo.bin", kModelMinBytes},
        {"large-v3-turbo-q5_0", "ggml-large-v3-turbo-q5_0.bin", 570000000},
        {"small", "ggml-small.bin", 485000000},
        {"base", "ggml-base.bin", 147000000},
        {"", "ggml-large-v3-turbo.bin", kModelMinBytes},      // an older config.json
        {"huge", "ggml-large-v3-turbo.bin", kModelMinBytes},  // not in the catalog
    };
    QDir().mkpath(paths.modelsFolder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        cfg.localModel = QString::fromLatin1(c.name);
        const QString file = paths.modelsFolder + QLatin1Char('/') + QLatin1String(c.file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(c.minimumBytes - 1));  // sparse
        f.close();
        EXPECT_EQ(
            errorOf(transcribeLocal(wav, cfg, paths, kWhisperTimeout, 3s, resources, 0)),
            Error::talvo(3, QStringLiteral("Het offline taalmodel is nog niet gedownload."), ErrorKind::ModelMissing));
        ASSERT_TRUE(QFile::resize(file, c.minimumBytes));
        EXPECT_EQ(textOf(transcribeLocal(wav, cfg, paths, kWhisperTimeout, 3s, resources, 0)), QString());
        EXPECT_EQ(test::readFile(argsFile).trimmed(), QFile::encodeName(file));
        QFile::remove(file);
    }
    EXPECT_EQ(localModelPath(paths, localModelEntry(QString())), paths.model);
}

TEST_F(LocalEngineTest, AModelAnEarlierRunLeftUnsyncedIsCheckedBeforeItRuns) {
    // The marker an earlier run left: the size and SHA-1 the model had when it was checked.
    const QByteArray checked = "the model as it was downloaded";
    const QByteArray marker =
        QByteArray::number(checked.size()) + ' ' + QCryptographicHash::hash(checked, QCryptographicHash::Sha1).toHex();
    script(bundleCli(), "echo ran\n");
    QDir().mkpath(paths.modelsFolder);
    const QString markerPath = paths.modelsFolder + QStringLiteral("/.ggml-large-v3-turbo.bin.unsynced");
    const auto run = [&] { return transcribeLocal(wav, Config{}, paths, kWhisperTimeout, 3s, resources, 1); };

    test::writeFile(paths.model, checked);
    test::writeFile(markerPath, marker);
    EXPECT_EQ(textOf(run()), QStringLiteral("ran"));
    EXPECT_FALSE(QFile::exists(markerPath));
    EXPECT_EQ(test::readFile(paths.model), checked);

    QByteArray damaged = checked;
    damaged[4] = '\0';
    test::writeFile(paths.model, damaged);
    test::writeFile(markerPath, marker);
    EXPECT_EQ(errorOf(run()),
              Error::talvo(3, QStringLiteral("Het offline taalmodel was niet volledig bewaard en is verwijderd."),
                           ErrorKind::ModelMissing));
    EXPECT_FALSE(QFile::exists(paths.model));
    EXPECT_FALSE(QFile::exists(markerPath));
}

TEST_F(LocalEngineTest, JoinsTheTrimmedLinesWhileStandardErrorIsDrained) {
    // 256 KiB of diagnostics first: more than a pipe holds, so an undrained stderr would
    // leave the program stuck until the time-out.
    const QByteArray body =
        "head -c 262144 /dev/zero >&2\n"
        "printf '  Dit is de eerste zin.  \\n\\n\\t En de tweede.\\t \\n'\n";
    EXPECT_EQ(textOf(runWith(body, 10s)), QStringLiteral("Dit is de eerste zin. En de tweede."));
}

TEST_F(LocalEngineTest, OutputThatIsNotUtf8GivesAnEmptyText) {
    EXPECT_EQ(textOf(runWith("printf 'caf\\351\\n'\n")), QString());
    EXPECT_EQ(textOf(runWith("printf 'caf\\303'\n")), QString());  // cut off at the end
}

TEST_F(LocalEngineTest, ANonZeroExitIsAnErrorWithItsStatus) {
    EXPECT_EQ(errorOf(runWith("echo half werk\nexit 1\n")),
              Error::talvo(1, QStringLiteral("whisper-cli stopte met code 1."), ErrorKind::WhisperFailed));
}

TEST_F(LocalEngineTest, AProgramThatCannotBeStartedGivesTheSystemsError) {
    script(bundleCli(), "");
    test::writeFile(bundleCli(), QByteArray("\x7f"
                                            "ELF garbage",
                                            12));
    model(kModelMinBytes);
    const Error e = errorOf(transcribe(Config{}));
    EXPECT_EQ(e.domain, QStringLiteral("POSIX"));
    EXPECT_EQ(e.code, ENOEXEC);
}

TEST_F(LocalEngineTest, TheWatchdogStopsAHangThatIgnoresTheRequestToStop) {
    const QString pidFile = root + QStringLiteral("/pid");
    const QByteArray body =
        "trap '' TERM\necho $$ > '" + pidFile.toUtf8() + "'\necho begonnen\nwhile :; do sleep 0.05; done\n";
    const auto started = std::chrono::steady_clock::now();
    const TextResult r = runWith(body, 1s, 500ms);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(errorOf(r),
              Error::talvo(SIGKILL, QStringLiteral("whisper-cli stopte met code 9."), ErrorKind::WhisperFailed));
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 5s);
    const pid_t pid = test::readFile(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
    appLogFlush();
    EXPECT_TRUE(test::readFile(paths.log).contains(" whisper-cli geforceerd gestopt (timeout)\n"));
}

TEST_F(LocalEngineTest, AProgramThatHonoursTheRequestEndsWithItsSignal) {
    const TextResult r = runWith("exec sleep 30\n", 300ms, 5s);
    EXPECT_EQ(errorOf(r),
              Error::talvo(SIGTERM, QStringLiteral("whisper-cli stopte met code 15."), ErrorKind::WhisperFailed));
}

TEST_F(LocalEngineTest, OutputPastTheLimitEndsTheRunAsTooLargeWhileJustUnderIsKept) {
    const QString pidFile = root + QStringLiteral("/pid");
    // 100 MB from a pipeline: the whole process group must go, not only the shell.
    const QByteArray flood =
        "echo $$ > '" + pidFile.toUtf8() + "'\nhead -c 104857600 /dev/zero | tr '\\0' x\necho\nsleep 30\n";
    const auto started = std::chrono::steady_clock::now();
    const Error e = errorOf(runWith(flood, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);  // not the watchdog
    EXPECT_EQ(e.kind, ErrorKind::TooLarge);
    EXPECT_EQ(e.code, kWhisperMaxOutputBytes);
    const pid_t pid = test::readFile(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);

    const QByteArray under = "head -c " + QByteArray::number(kWhisperMaxOutputBytes - 1) + " /dev/zero | tr '\\0' x\n";
    const QString text = textOf(runWith(under, 60s));
    EXPECT_EQ(text.size(), kWhisperMaxOutputBytes - 1);
    EXPECT_EQ(text.count(QLatin1Char('x')), kWhisperMaxOutputBytes - 1);
}

TEST(WhisperThreadsTest, OnePerPhysicalCoreWithinTheCap) {
    const struct {
        int usable, physical, expected;
    } cases[] = {
        {1, 1, 1},   {2, 2, 2},   {4, 2, 2},  // two hardware threads a core
        {15, 15, 8}, {64, 32, 8},             // capped
        {6, 0, 6},   {0, 0, 1},   {3, 8, 3},  // no topology; affinity narrower
    };
    for (const auto& c : cases) EXPECT_EQ(whisperThreadCount(c.usable, c.physical), c.expected) << c.usable;
    const int n = whisperThreadCount();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, kMaxWhisperThreads);
}

// The whisper-cli this build made (build/libexec/talvo) with a generated tiny model: the
// real program's command line, output, exit codes and stopping.
class RealWhisperCliTest : public LocalEngineTest {
protected:
    void SetUp() override {
        LocalEngineTest::SetUp();
        built = qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + QStringLiteral("/libexec/talvo");
#ifndef TALVO_TEST_HAS_WHISPER_CLI
        GTEST_SKIP() << "this build has no whisper-cli (TALVO_BUNDLE_WHISPER=OFF)";
#endif
        ASSERT_TRUE(QFileInfo(built + QStringLiteral("/whisper-cli")).isExecutable()) << built.toStdString();
        // Five seconds of a tone, as a recording would be.
        QByteArray pcm;
        for (int i = 0; i < 5 * 16000; ++i) {
            const auto sample = static_cast<std::int16_t>(8000.0 * std::sin(i * 0.17));
            pcm.append(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
        test::writeFile(wav, std::get<QByteArray>(makeWav(pcm)));
        QDir().mkpath(paths.modelsFolder);
    }
    TextResult run(std::chrono::milliseconds timeout = 60s) {
        Config cfg;
        cfg.language = QStringLiteral("nl");
        return transcribeLocal(wav, cfg, paths, timeout, 3s, built, modelBytes);
    }
    QString built;
    std::int64_t modelBytes = 1;
};

TEST_F(RealWhisperCliTest, TheModelsTextArrivesAsOneTrimmedLine) {
    const struct {
        QByteArray token;
        QString text;
    } cases[] = {
        {" talvo", QStringLiteral("talvo")},
        {" \xc3\xa9\xc3\xa9n \xe2\x9c\x93", QStringLiteral("één ✓")},
        {" caf\xe9", QString()},  // not UTF-8: no text, and no error
    };
    for (const auto& c : cases) {
        modelBytes = test::writeTinyWhisperModel(paths.model, c.token);
        ASSERT_GT(modelBytes, 0);
        EXPECT_EQ(textOf(run()), c.text) << c.token.toStdString();
    }
}

TEST_F(RealWhisperCliTest, ItsFailuresAreErrorsWithItsExitStatus) {
    // A model file whisper.cpp cannot load.
    test::writeFile(paths.model, QByteArray(4096, '\0'));
    modelBytes = 4096;
    const Error e = errorOf(run());
    EXPECT_EQ(e.domain, QStringLiteral("Talvo"));
    EXPECT_NE(e.code, 0);
    EXPECT_EQ(e.localizedDescription, QStringLiteral("whisper-cli stopte met code %1.").arg(e.code));
}

TEST_F(RealWhisperCliTest, TheWatchdogStopsIt) {
    modelBytes = test::writeTinyWhisperModel(paths.model);
    // Loading alone takes longer than this.
    EXPECT_EQ(errorOf(run(1ms)),
              Error::talvo(SIGTERM, QStringLiteral("whisper-cli stopte met code 15."), ErrorKind::WhisperFailed));
    appLogFlush();
    EXPECT_TRUE(test::readFile(paths.log).contains(" whisper-cli geforceerd gestopt (timeout)\n"));
}

}  // namespace
