#pragma once
// The audio layer's two kinds of messages: set-up failures on standard output, calls made in
// the wrong state in the log. Never used on the real-time threads.

#include <QDebug>
#include <cstdio>

namespace AudioLog {
inline void printFailure(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}
inline void wrongState(const char* text) { qWarning().noquote() << QString::fromUtf8(text); }
}  // namespace AudioLog
