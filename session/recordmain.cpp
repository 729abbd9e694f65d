// orvane-record: records a sensor's profiles without a window (see
// recordrun.h); --help lists the options and the exit statuses.

#include "recordoptions.h"
#include "recordrun.h"
#include "signalpipe.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool g_verbose = false;

void printLine(const QString& line)
{
    std::fprintf(stderr, "orvane-record: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The parameter decoders log every key they read; on the command line that
// is wanted only with --verbose.
void logMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg && !g_verbose)
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-record"));
    qInstallMessageHandler(logMessage);

    RecordOptions options;
    QString message;
    switch (parseRecordArguments(QCoreApplication::arguments(), options, message)) {
    case RecordArguments::Help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return RecordExit::Success;
    case RecordArguments::Error:
        printLine(message);
        std::fputs("Try 'orvane-record --help'.\n", stderr);
        return RecordExit::BadArguments;
    case RecordArguments::Run:
        break;
    }
    g_verbose = options.verbose;

    // Before any thread starts, so a signal from now on ends the recording
    // through its stop path.
    SignalPipe signalPipe;
    RecordRun run(options, printLine);
    const int status = run.start(&SignalPipe::pending);
    if (status >= 0)
        return status;
    QObject::connect(&signalPipe, &SignalPipe::received, &run, &RecordRun::interrupt);
    QObject::connect(&run, &RecordRun::finished, &application, &QCoreApplication::exit, Qt::QueuedConnection);
    if (const int signal = SignalPipe::pending())
        run.interrupt(signal);
    return application.exec();
}
