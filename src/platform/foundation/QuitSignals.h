#pragma once
// SIGTERM and SIGINT (a desktop logout, Ctrl+C) end the application through its normal quit, so
// what an orderly exit writes (the defaults) is written. The handler only writes a byte into a
// pipe; the event loop reads it and quits. A second signal of the same kind ends the process at
// once. One at a time; made after the application object.

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject {
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};
