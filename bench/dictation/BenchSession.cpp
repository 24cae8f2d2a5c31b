#include "BenchSession.h"

#include "TalvoProcess.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <nlohmann/json.hpp>

namespace talvo::bench {

bool BenchSession::environmentReady() {
    if (qEnvironmentVariableIsEmpty("TALVO_TEST_TMP") || qEnvironmentVariableIsEmpty("TALVO_TEST_BINARY_DIR")) {
        std::fprintf(stderr, "needs the private services and the build folder: run it through bench/dictation.sh\n");
        return false;
    }
    return true;
}

BenchSession::BenchSession(const QString& name)
    : tmp_(qEnvironmentVariable("TALVO_TEST_TMP") + QLatin1Char('/') + name) {
    QDir().mkpath(dataFolder());
}

BenchSession::~BenchSession() {
    if (sink_) {
        sink_->kill();
        sink_->waitForFinished();
    }
}

QString BenchSession::tool(const char* name) {
    return qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + QStringLiteral("/tests/") + QString::fromLatin1(name);
}

int BenchSession::run(const QString& program, const QStringList& args, QByteArray* out) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return -1;
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::optional<std::chrono::steady_clock::time_point> BenchSession::stampFor(const QString& stampsFile,
                                                                            const QByteArray& text) {
    QFile f(stampsFile);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const auto tab = line.indexOf('\t');
        if (tab < 0 || !line.endsWith(text)) continue;
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(line.left(tab).toLongLong()));
    }
    return std::nullopt;
}

bool BenchSession::tapKey(int keycode) {
    // xtest-key syncs with the X server before it exits.
    return run(tool("xtest-key"), {QString::number(keycode), QStringLiteral("tap")}) == 0;
}

bool BenchSession::storeKey(const QByteArray& key) {
    // The key goes in on stdin so it never shows on a command line.
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("store"), QStringLiteral("--label=Talvo"), QStringLiteral("service"),
             QStringLiteral("nl.talvo.Talvo"), QStringLiteral("account"), QStringLiteral("openai_api_key")});
    p.write(key);
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

void BenchSession::writeConfig(const QString& cloudBaseURL) {
    const nlohmann::json cfg = {{"app_language", "en"},
                                {"engine", "auto"},
                                {"provider", "openai"},
                                {"openai_base_url", cloudBaseURL.toStdString()},
                                {"hotkey", "rechter-command"}};
    test::writeFile(dataFolder() + QStringLiteral("/config.json"), QByteArray::fromStdString(cfg.dump(2)));
}

bool BenchSession::startSink(const QString& stampsFile) {
    sink_ = std::make_unique<QProcess>();
    sink_->start(tool("text_sink"), {tmp_ + QStringLiteral("/sink.txt"), stampsFile});
    if (!sink_->waitForStarted()) return false;
    QByteArray id;
    if (!test::waitFor([&] {
            return run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("talvo-e2e-sink")},
                       &id) == 0 &&
                   !id.trimmed().isEmpty();
        })) {
        return false;
    }
    const QString window = QString::fromLatin1(id.trimmed().split('\n').first());
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("20"), QStringLiteral("20")});
    return run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) == 0;
}

}  // namespace talvo::bench
