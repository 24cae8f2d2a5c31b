#pragma once

#include "base/Paths.h"
#include "config/Config.h"

#include <QByteArray>
#include <QString>

namespace talvo::test {

// A fresh data folder below the test's private HOME (run-with.sh gives every test one),
// created and named by XDG_DATA_HOME, with the log opened there and the interface
// language back to Dutch.
Paths useFreshDataFolder();

// Sets members of the config.json at path as a hand edit would, keeping the others (a
// missing or unparsable file starts empty): set-up before the settings object exists.
void editConfig(const QString& path, const Config::Members& members);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

}  // namespace talvo::test
