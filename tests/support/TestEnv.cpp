#include "TestEnv.h"

#include "base/AppLog.h"
#include "base/Language.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <stdexcept>

namespace talvo::test {

Paths useFreshDataFolder() {
    QString base = qEnvironmentVariable("TALVO_TEST_TMP");
    if (base.isEmpty()) base = QDir::tempPath();
    const QString home = base + QStringLiteral("/case-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(home);
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    const Paths paths = Paths::fromEnvironment();
    QDir().mkpath(paths.dataFolder);
    openAppLog(paths.log);
    setInterfaceLanguage(QStringLiteral("nl"));
    return paths;
}

void editConfig(const QString& path, const Config::Members& members) {
    nlohmann::json obj = Config::parseObject(readFile(path)).value_or(nlohmann::json::object());
    Config::applyMembers(obj, members);
    writeFile(path, Config::fileText(obj));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
    f.write(bytes);
}

}  // namespace talvo::test
