#include "app/CommandLine.h"

#include "app/SingleInstance.h"
#include "base/AppInfo.h"
#include "base/Language.h"

#include <QTextStream>

namespace talvo {

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    if (arguments.isEmpty()) return line;
    const QString& first = arguments.front();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        line.action = Action::Help;
    } else if (first == QLatin1String("--version")) {
        line.action = Action::Version;
    } else if (first == QLatin1String("--toggle")) {
        line.action = Action::Send;
        line.command = InstanceCommand::Toggle;
    } else if (first == QLatin1String("--cancel")) {
        line.action = Action::Send;
        line.command = InstanceCommand::Cancel;
    } else if (first == QLatin1String("--paste-again")) {
        line.action = Action::Send;
        line.command = InstanceCommand::PasteAgain;
    } else {
        return {Action::Wrong, InstanceCommand::Show, first};
    }
    if (arguments.size() > 1) return {Action::Wrong, InstanceCommand::Show, arguments.at(1)};
    return line;
}

QString CommandLine::usage() {
    return t(QStringLiteral("Gebruik: talvo [OPTIE]\n"
                            "Dicteren in elk programma, vanuit het systeemvak. Zonder optie start Talvo.\n"
                            "\n"
                            "  --toggle       start of stop een opname in de Talvo die draait (als de sneltoets)\n"
                            "  --cancel       breek de opname af (als Escape)\n"
                            "  --paste-again  plak de laatste tekst nog eens\n"
                            "  --version      toon de versie\n"
                            "  -h, --help     toon deze hulp\n"),
             QStringLiteral("Usage: talvo [OPTION]\n"
                            "Dictation into any application, from the system tray. Without an option Talvo starts.\n"
                            "\n"
                            "  --toggle       start or stop a recording in the running Talvo (as the hotkey)\n"
                            "  --cancel       cancel the recording (as Escape)\n"
                            "  --paste-again  paste the last text again\n"
                            "  --version      show the version\n"
                            "  -h, --help     show this help\n"));
}

std::optional<int> runWithoutDisplay(const CommandLine& commandLine, const QString& dataFolder, QTextStream& out,
                                     QTextStream& err) {
    switch (commandLine.action) {
        case CommandLine::Action::RunTray: return std::nullopt;
        case CommandLine::Action::Help: out << CommandLine::usage(); return 0;
        case CommandLine::Action::Version:
            out << QStringLiteral("talvo %1\n").arg(QString::fromLatin1(kAppVersion));
            return 0;
        case CommandLine::Action::Wrong:
            err << t(QStringLiteral("talvo: onbekende optie '%1'\n"), QStringLiteral("talvo: unknown option '%1'\n"))
                       .arg(commandLine.wrong)
                << CommandLine::usage();
            return 2;
        case CommandLine::Action::Send: break;
    }
    if (SingleInstance(dataFolder).send(commandLine.command)) return 0;
    err << t(QStringLiteral("talvo: er draait geen Talvo om dit aan door te geven\n"),
             QStringLiteral("talvo: no Talvo is running to pass this on to\n"));
    return 1;
}

}  // namespace talvo
