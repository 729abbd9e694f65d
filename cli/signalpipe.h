#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM turned into a Qt signal on this object's thread, so that
// they end a program through its normal stop path. The handler only writes the
// signal's number into a pipe (the one thing a handler may safely do); the
// event loop reads it. Until the loop runs, pending() tells whether one came.
// One object per process.
class SignalPipe : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;

    bool isValid() const { return m_notifier != nullptr; }
    // The first signal that arrived; 0 for none.
    static int pending();

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
