#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace talvo {
namespace {

int gSignalFds[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here; the main loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(gSignalFds[0], &byte, 1);
}

}  // namespace

void installQuitSignalHandlers(std::function<void()> onSignal) {
    if (gSignalFds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0) return;
    // Owned by the application, so it goes when the event loop's owner does.
    auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(gSignalFds[1], &byte, 1);
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace talvo
