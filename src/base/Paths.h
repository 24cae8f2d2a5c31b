#pragma once

#include <QString>

namespace talvo {

// Where Talvo keeps its files. Computed once at start-up from the environment (or, in
// tests, for a folder of their own) and handed to whoever reads or writes them.
struct Paths {
    QString dataFolder;     // $XDG_DATA_HOME/Talvo
    QString config;         // dataFolder/config.json
    QString lastRecording;  // dataFolder/laatste-opname.wav
    QString log;            // dataFolder/app.log
    QString modelsFolder;   // dataFolder/models
    QString model;          // modelsFolder/ggml-large-v3-turbo.bin
    QString historyFolder;  // dataFolder/history

    // The layout below one data folder. Creates nothing.
    static Paths inDataFolder(const QString& folder);
    // inDataFolder(dataFolderPath()).
    static Paths fromEnvironment();
};

// $XDG_DATA_HOME/Talvo, or ~/.local/share/Talvo when XDG_DATA_HOME is unset or relative.
QString dataFolderPath();

}  // namespace talvo
