#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

namespace talvo::bench {

// What a whole-process benchmark of the real talvo needs around it: the private folder
// and services from run-with.sh, the helper tools of this build, a stored key and a
// config pointing the cloud provider at a local server.
class BenchSession {
public:
    // False (with a message on stderr) when not started under run-with.sh by
    // bench/dictation.sh.
    static bool environmentReady();

    explicit BenchSession(const QString& name);
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    QString folder() const { return tmp_; }
    QString dataFolder() const { return tmp_ + QStringLiteral("/data/Talvo"); }
    // Environment overrides for TalvoProcess so it uses this session's data folder.
    QStringList talvoEnv() const { return {QStringLiteral("XDG_DATA_HOME=") + tmp_ + QStringLiteral("/data")}; }

    bool storeKey(const QByteArray& key);
    void writeConfig(const QString& cloudBaseURL);
    // The text field of another X client, focused; every change is stamped into stampsFile.
    bool startSink(const QString& stampsFile);

    // The time text_sink stamped when its field came to end with `text`.
    static std::optional<std::chrono::steady_clock::time_point> stampFor(const QString& stampsFile,
                                                                         const QByteArray& text);
    // One press and release of an X key code; returns when the X server has handled it.
    static bool tapKey(int keycode);

    static QString tool(const char* name);
    static int run(const QString& program, const QStringList& args, QByteArray* out = nullptr);

private:
    QString tmp_;
    std::unique_ptr<QProcess> sink_;
};

}  // namespace talvo::bench
