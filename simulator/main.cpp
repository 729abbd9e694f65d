// orvane-sensor-sim: the simulated sensor as a program. Runs until SIGINT or
// SIGTERM.

#include "simulatedsensor.h"
#include "simulatoroptions.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

int main(int argc, char* argv[])
{
    // Block the ending signals before any thread starts, so that every thread
    // inherits the mask and only sigtimedwait below sees them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-sensor-sim"));

    SimulatorOptions options;
    QString message;
    switch (parseSimulatorArguments(QCoreApplication::arguments(), options, message)) {
    case ParseOutcome::Help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "orvane-sensor-sim: %s\nTry 'orvane-sensor-sim --help'.\n",
                     message.toLocal8Bit().constData());
        return 2;
    case ParseOutcome::Run:
        break;
    }

    SimulatedSensor sensor(options);
    std::string error;
    if (!sensor.start(&error)) {
        std::fprintf(stderr, "orvane-sensor-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("orvane-sensor-sim listening on %s:%u\n", options.bindAddress.c_str(), unsigned(sensor.port()));
    std::fflush(stdout);

    int signal = 0;
    while (signal <= 0) {
        const timespec period{1, 0};
        signal = sigtimedwait(&ending, nullptr, &period);
        if (signal < 0 && errno != EAGAIN && errno != EINTR) {
            std::perror("orvane-sensor-sim: sigtimedwait");
            break;
        }
    }
    sensor.stop();
    if (signal > 0 && options.verbose)
        std::fprintf(stderr, "orvane-sensor-sim: stopped by signal %d\n", signal);
    return 0;
}
