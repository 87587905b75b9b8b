#pragma once
// Test fixture: runs the stand-in service (devservice/server.py) on a free loopback port for the
// lifetime of the object and points the application's test hosts at it.
//
//   DevService service;                       // starts it, waits until it answers
//   service.control("fault", {{"path", "/api/rvc/getSpeakerList"}, {"code", 9997}});
//   ... exercise the code under test ...
//   QJsonArray log = service.requestLog();    // what the service received
//
// Control calls block without running the Qt event loop, so they never deliver the code under
// test's queued events behind its back.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>

class DevService {
public:
    // extraArgs go to the server, e.g. {"--demo"} or {"--voice-dir", dir}.
    explicit DevService(QStringList extraArgs = {});
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    bool isRunning() const;
    int port() const;
    QString origin() const;  // "http://127.0.0.1:PORT"

    // POST /__control/<path> with a JSON body; the parsed JSON reply (undefined on failure).
    QJsonValue control(const QString& path, const QJsonObject& body = {});
    QJsonArray requestLog();  // GET /__control/log
    void reset();             // POST /__control/reset: world, faults and log back to the start

    static QString serverScript();  // <source dir>/devservice/server.py

private:
    QJsonValue call(const QByteArray& method, const QString& path, const QByteArray& body);
    void stop();

    QProcess process_;
    int port_ = 0;
};
