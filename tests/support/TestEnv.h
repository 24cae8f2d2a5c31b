#pragma once

#include <QByteArray>
#include <QString>

namespace talvo::test {

// Points the process-wide paths at a fresh data folder below the test's private HOME
// (run-with.sh gives every test one) and builds the key tables.
void useFreshDataFolder();

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

}  // namespace talvo::test
