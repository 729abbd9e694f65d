// orvane-sensor-sim: the simulated sensor as a program. Runs until SIGINT or
// SIGTERM.

#include "commandline.h"
#include "signalpipe.h"
#include "simulatedsensor.h"
#include "simulatoroptions.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-sensor-sim"));

    SimulatorOptions options;
    QString message;
    if (const auto status = exitBeforeRun(parseSimulatorArguments(QCoreApplication::arguments(), options, message),
                                          message))
        return *status;

    // Before the sensor's threads start, so a signal from now on stops it.
    SignalPipe signalPipe;
    SimulatedSensor sensor(options);
    std::string error;
    if (!sensor.start(&error)) {
        printProgramLine(QString::fromStdString(error));
        return 1;
    }
    std::printf("orvane-sensor-sim listening on %s:%u\n", options.bindAddress.c_str(), unsigned(sensor.port()));
    std::fflush(stdout);

    QObject::connect(&signalPipe, &SignalPipe::received, &application, &QCoreApplication::quit);
    if (!SignalPipe::pending())
        application.exec();
    sensor.stop();
    if (options.verbose)
        std::fprintf(stderr, "orvane-sensor-sim: stopped by signal %d\n", SignalPipe::pending());
    return 0;
}
