#pragma once

#include "app/InstanceCommand.h"

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace talvo {

// What talvo was asked to do on its command line.
struct CommandLine {
    enum class Action {
        RunTray,  // no options: the tray program
        Help,     // --help, -h
        Version,  // --version
        Send,     // --toggle, --cancel, --paste-again: tell the running Talvo
        Wrong,    // anything else
    };
    Action action = Action::RunTray;
    InstanceCommand command = InstanceCommand::Show;  // for Send
    QString wrong;                                    // for Wrong: the first argument not understood

    bool operator==(const CommandLine&) const = default;

    // The arguments after the program's name. More than one option is Wrong, as none of
    // them combine.
    static CommandLine parse(const QStringList& arguments);
    // The usage lines --help prints, in the interface language.
    static QString usage();
};

// Carries out what needs no display: prints help, version or usage, or hands a command
// to the Talvo that runs for dataFolder. Returns the exit status: 0 done, 1 no Talvo
// runs to tell, 2 wrong usage; none for RunTray, which is the caller's to start.
std::optional<int> runWithoutDisplay(const CommandLine& commandLine, const QString& dataFolder, QTextStream& out,
                                     QTextStream& err);

}  // namespace talvo
