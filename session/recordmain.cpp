// orvane-record: records a sensor's profiles without a window (see
// recordrun.h); --help lists the options and the exit statuses.

#include "commandline.h"
#include "recordoptions.h"
#include "recordrun.h"
#include "signalpipe.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool g_verbose = false;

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
    if (const auto status = exitBeforeRun(parseRecordArguments(QCoreApplication::arguments(), options, message),
                                          message))
        return *status;
    g_verbose = options.verbose;

    // Before any thread starts, so a signal from now on ends the recording
    // through its stop path.
    SignalPipe signalPipe;
    RecordRun run(options, printProgramLine);
    const int status = run.start(&SignalPipe::pending);
    if (status >= 0)
        return status;
    QObject::connect(&signalPipe, &SignalPipe::received, &run, &RecordRun::interrupt);
    QObject::connect(&run, &RecordRun::finished, &application, &QCoreApplication::exit, Qt::QueuedConnection);
    if (const int signal = SignalPipe::pending())
        run.interrupt(signal);
    return application.exec();
}
