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
    // What the signal handlers share with the program; only async-signal-
    // safe reads and writes of these. The handlers set the first three;
    // setQuitWorkRunning sets workRunning; watchQuitSignals sets the grace.
    volatile std::sig_atomic_t quitSignalSeen = 0;
    volatile std::sig_atomic_t laterSignalSeen = 0;
    volatile std::sig_atomic_t lastQuitSignal = SIGTERM;
    volatile std::sig_atomic_t workRunning = 0;
    volatile std::sig_atomic_t graceSeconds = defaultQuitGraceSeconds;

    extern "C" void onQuitSignal(int signal)
    {
        lastQuitSignal = signal;
        if (quitSignalSeen) {
            // The program is on its way out: it gets its time to keep its
            // work and end, once; more signals change nothing.
            if (!laterSignalSeen) {
                laterSignalSeen = 1;
                if (!workRunning)
                    ::alarm(static_cast<unsigned>(graceSeconds));
            }
            return;
        }
        quitSignalSeen = 1;
        const char byte = 1;
        if (signalWriteEnd >= 0) {
            // Only async-signal-safe calls here; a full pipe just drops the byte.
            const ssize_t written = ::write(signalWriteEnd, &byte, 1);
            (void)written;
        }
    }

    // The time a later signal gave has run out: the process ends as that
    // signal ends it.
    extern "C" void onGraceOver(int)
    {
        const int signal = lastQuitSignal;
        struct sigaction action { };
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        ::raise(signal);
    }

} // namespace

bool watchQuitSignals(QObject* parent, QuitFunction onQuit, int grace)
{
    if (signalWriteEnd >= 0 || !onQuit)
        return false;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return false;
    graceSeconds = grace > 0 ? grace : 1;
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
    struct sigaction timeUp { };
    timeUp.sa_handler = onGraceOver;
    sigemptyset(&timeUp.sa_mask);
    timeUp.sa_flags = SA_RESTART;
    ::sigaction(SIGALRM, &timeUp, nullptr);
    return true;
}

void setQuitWorkRunning(bool running)
{
    // Marked before the time is stopped, so that a signal in between does
    // not start it again.
    workRunning = running ? 1 : 0;
    if (running)
        ::alarm(0);
    else if (laterSignalSeen)
        ::alarm(static_cast<unsigned>(graceSeconds));
}

} // namespace orv::platform
