#pragma once

#include <QObject>

class QSocketNotifier;

// Requests to end the program that come from outside: SIGTERM (logout, shutdown), SIGINT (Ctrl+C)
// and SIGHUP (the terminal went away; left alone when the program was started with it ignored).
// The handler only writes a byte into a pipe; the event loop turns it into endRequested().
// One instance per process; the handlers are set back to their defaults when it is destroyed.
class TSystemEndSignals : public QObject
{
    Q_OBJECT
public:
    explicit TSystemEndSignals(QObject* parent = nullptr);
    ~TSystemEndSignals() override;

signals:
    void endRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

// The last resort of an end that the system asked for: if the process still runs when the
// deadline passes (the close sequence is stuck), its child processes are ended and reaped and the
// process exits at once with status 0. Thread-safe; cancel() is called before a normal exit.
namespace EndDeadline {
void arm(int milliseconds);
void cancel();
} // namespace EndDeadline

namespace ChildProcesses {
// The process ids of this process's children that have not been reaped (running or ended).
QList<qint64> list();
// Reaps the children that have ended; those still running get SIGTERM, and SIGKILL when they are
// still there after `graceMs`; every one is reaped before this returns.
void endAll(int graceMs);
} // namespace ChildProcesses
