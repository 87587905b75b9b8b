/*
 * Carries a signal into the event loop through a pipe held in globals, since a signal handler gets
 * no object pointer.
 */
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
constexpr int quitSignals[] = {SIGTERM, SIGINT};

void onSignal(int) {
    // The handler may interrupt code about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void handleQuitSignals(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    for (int signal : quitSignals)
        sigaction(signal, &action, nullptr);
}
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // Non-blocking on both ends: a full pipe must not hang the handler, and the draining read
    // below must end once the pipe is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    handleQuitSignals(onSignal, SA_RESTART | SA_RESETHAND);
}

QuitSignals::~QuitSignals() {
    if (!notifier_)
        return;
    // Default handling returns before the pipe closes, so no handler writes to a closed
    // descriptor.
    handleQuitSignals(SIG_DFL, 0);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
