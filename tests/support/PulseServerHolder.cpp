// Starts a private sound server, prints its folder and waits to be killed: the test that a server
// ends with the process that started it kills this one.
#include "PulseServer.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PulseServer server;
    if (!server.isRunning())
        return 1;
    std::printf("%s\n", qPrintable(server.folder()));
    std::fflush(stdout);
    for (;;)
        pause();
}
