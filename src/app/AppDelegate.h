#pragma once

#include "app/PlatformServices.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace talvo {

class StatusItem;

// Owns all application state and every user-interface object. Main thread only.
class AppDelegate {
public:
    explicit AppDelegate(PlatformServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up sequence, once the event loop runs.
    void applicationDidFinishLaunching();
    // Runs on quit and on SIGTERM/SIGINT before the process ends.
    void applicationWillTerminate();

    PlatformServices services;

    std::unique_ptr<StatusItem> statusItem;
    bool busy = false;
    std::int64_t busyToken = 0;
    bool capturing = false;
    QString statusLine;
    QString lastText;
};

}  // namespace talvo
