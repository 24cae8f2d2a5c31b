#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace talvo::test {

// Keeps Qt's events flowing (a test that owns a clipboard, a portal session or a bus
// name must answer for it) until done holds; false once the limit passed.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

struct ToolRun {
    int status = -1;  // -1: crashed, or killed past the limit
    QByteArray out;
};

// Runs a program to its end while the events keep flowing.
ToolRun runPumping(const QString& program, const QStringList& args,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace talvo::test
