#include "simulatoroptions.h"

#include <QCommandLineParser>

#include <arpa/inet.h>
#include <cmath>

namespace {

QString faultList()
{
    QString text;
    for (int i = 0; i < kFaultCount; ++i) {
        const Fault fault = static_cast<Fault>(i);
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(faultName(fault)), -18)
                    .arg(QString::fromLatin1(faultDescription(fault)));
    }
    return text;
}

QString description()
{
    return QStringLiteral(
               "A stand-in for a 2048 x 1024 laser line-profile sensor: it speaks the sensor's\n"
               "protocol to one client at a time and streams frames of a simulated V-groove\n"
               "(opening angle 100 degrees) in the data mode the client selects:\n"
               "  1 camera image of the line, 6 its binary image, 2 and 3 the line's row per\n"
               "  column (3 with its brightness), 4 calibrated points in mm, 9 those points\n"
               "  with two line fits and the angle between them.\n"
               "\n"
               "Faults (--fault NAME or NAME:COUNT; without a count it stays armed):\n")
           + faultList();
}

bool parseFault(const QString& value, std::pair<Fault, int>& fault, QString& message)
{
    const int colon = value.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? value : value.left(colon);
    const auto found = faultFromName(name.toStdString());
    if (!found) {
        message = QStringLiteral("unknown fault '%1'; known faults:\n%2").arg(name, faultList());
        return false;
    }
    int count = FaultPlan::kPersistent;
    if (colon >= 0) {
        bool ok = false;
        count = value.mid(colon + 1).toInt(&ok);
        if (!ok || count < 1) {
            message = QStringLiteral("fault count in '%1' must be a whole number of at least 1").arg(value);
            return false;
        }
    }
    fault = {*found, count};
    return true;
}

} // namespace

ParseOutcome parseSimulatorArguments(const QStringList& arguments, SimulatorOptions& options, QString& message)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(description());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port to listen on, 0 for any free port (default 1096)."),
                                  QStringLiteral("N"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("IPv4 address to listen on (default 127.0.0.1; 0.0.0.0 for "
                                                 "all interfaces)."),
                                  QStringLiteral("ADDR"));
    const QCommandLineOption fps(QStringLiteral("fps"),
                                 QStringLiteral("Frames per second, overriding AutoTriggerFPS / 10; 'max' sends "
                                                "as fast as the client reads."),
                                 QStringLiteral("F"));
    const QCommandLineOption frames(QStringLiteral("frames"),
                                    QStringLiteral("Frames per run, overriding NbrLines: each run ends after N "
                                                   "frames (default: NbrLines, endless at -1)."),
                                    QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the scene's noise and motion (default 1)."),
                                  QStringLiteral("N"));
    const QCommandLineOption flash(QStringLiteral("flash"),
                                   QStringLiteral("File where commands 33 and 45 store the settings, read "
                                                  "again at start (default: memory only)."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Arm a fault, see the list above; repeatable."),
                                   QStringLiteral("NAME[:COUNT]"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print one line per command received (and connection "
                                                    "events) on stderr."));
    parser.addOptions({help, port, bind, fps, frames, seed, flash, fault, verbose});

    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return ParseOutcome::Error;
    }
    if (parser.isSet(help)) {
        message = parser.helpText();
        return ParseOutcome::Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        message = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return ParseOutcome::Error;
    }

    SimulatorOptions parsed;
    if (parser.isSet(port)) {
        bool ok = false;
        const int value = parser.value(port).toInt(&ok);
        if (!ok || value < 0 || value > 65535) {
            message = QStringLiteral("--port must be a number from 0 to 65535, not '%1'").arg(parser.value(port));
            return ParseOutcome::Error;
        }
        parsed.port = uint16_t(value);
    }
    if (parser.isSet(bind)) {
        const QString value = parser.value(bind);
        in_addr address{};
        if (inet_pton(AF_INET, value.toLatin1().constData(), &address) != 1) {
            message = QStringLiteral("--bind must be an IPv4 address such as 127.0.0.1, not '%1'").arg(value);
            return ParseOutcome::Error;
        }
        parsed.bindAddress = value.toStdString();
    }
    if (parser.isSet(fps)) {
        const QString value = parser.value(fps);
        if (value == QLatin1String("max")) {
            parsed.unthrottled = true;
        } else {
            bool ok = false;
            const double rate = value.toDouble(&ok);
            if (!ok || !std::isfinite(rate) || rate < SimulatorOptions::kMinFps || rate > SimulatorOptions::kMaxFps) {
                message = QStringLiteral("--fps must be a number from 0.01 to 1000000, or 'max', not '%1'").arg(value);
                return ParseOutcome::Error;
            }
            parsed.fps = rate;
        }
    }
    if (parser.isSet(frames)) {
        bool ok = false;
        parsed.framesPerRun = parser.value(frames).toULongLong(&ok);
        if (!ok || parsed.framesPerRun == 0) {
            message = QStringLiteral("--frames must be a whole number of at least 1, not '%1'").arg(parser.value(frames));
            return ParseOutcome::Error;
        }
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        parsed.seed = parser.value(seed).toULongLong(&ok);
        if (!ok) {
            message = QStringLiteral("--seed must be a non-negative whole number, not '%1'").arg(parser.value(seed));
            return ParseOutcome::Error;
        }
    }
    if (parser.isSet(flash)) {
        parsed.flashPath = parser.value(flash);
        if (parsed.flashPath.isEmpty()) {
            message = QStringLiteral("--flash needs a file name");
            return ParseOutcome::Error;
        }
    }
    for (const QString& value : parser.values(fault)) {
        std::pair<Fault, int> armed;
        if (!parseFault(value, armed, message))
            return ParseOutcome::Error;
        parsed.faults.push_back(armed);
    }
    parsed.verbose = parser.isSet(verbose);
    options = parsed;
    return ParseOutcome::Run;
}
