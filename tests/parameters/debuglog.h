#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the debug log lines written while it lives.
class DebugLog {
public:
    DebugLog() { previous = qInstallMessageHandler(&DebugLog::collect); lines().clear(); }
    ~DebugLog() { qInstallMessageHandler(previous); }
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg)
            lines() << message;
    }
    QtMessageHandler previous;
};
