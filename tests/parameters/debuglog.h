#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

// Collects the debug log lines written while it lives.
class DebugLog {
public:
    // The report's category is off unless turned on, as an operator would.
    explicit DebugLog(bool reportOn = true)
    {
        if (reportOn)
            QLoggingCategory::setFilterRules(QStringLiteral("orvane.parameters.debug=true"));
        previous = qInstallMessageHandler(&DebugLog::collect);
        lines().clear();
    }
    ~DebugLog()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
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
