#include "platform/gui/QuitSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::platform {

namespace {

    // The write end of the pipe from the signal handler to the event loop.
    int signalWriteEnd = -1;
    // The quit signals that came; only the signal handler changes it.
    volatile std::sig_atomic_t quitSignalsSeen = 0;

    extern "C" void onQuitSignal(int signal)
    {
        if (quitSignalsSeen) {
            // The program did not end on the first: this one ends it as the
            // signal itself does.
            struct sigaction action { };
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
            ::raise(signal);
            return;
        }
        quitSignalsSeen = 1;
        const char byte = 1;
        if (signalWriteEnd >= 0) {
            // Only async-signal-safe calls here; a full pipe just drops the byte.
            const ssize_t written = ::write(signalWriteEnd, &byte, 1);
            (void)written;
        }
    }

} // namespace

bool watchQuitSignals(QObject* parent, QuitFunction onQuit)
{
    if (signalWriteEnd >= 0 || !onQuit)
        return false;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return false;
    signalWriteEnd = ends[0];
    const int readEnd = ends[1];
    auto* notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd, onQuit] {
        char byte = 0;
        while (::read(readEnd, &byte, 1) == 1)
            onQuit();
    });

    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace orv::platform
