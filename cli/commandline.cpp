/*
 * Wraps QCommandLineParser so that every program parses its arguments alike. The constructor
 * registers -h/--help and makes single-dash words long options. parse reports Run, Help or Error,
 * and leaves the help text or the error in the message. Each readNumber overload goes through one
 * template that converts the option's value with numberIn, then applies the optional accept
 * predicate; any failure makes refuse write the shared refusal message. The free functions turn an
 * outcome into an exit status.
 */
#include "commandline.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>

namespace {

// Only declared: the three specialisations below are the only number types readAs can be
// instantiated with.
template <typename Number>
std::optional<Number> numberIn(const QString& text);

template <>
std::optional<qint64> numberIn(const QString& text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

template <>
std::optional<quint64> numberIn(const QString& text)
{
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(number) : std::nullopt;
}

template <>
std::optional<double> numberIn(const QString& text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    // isfinite drops any non-finite result, such as an infinity or NaN, so an option never
    // receives one.
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace

CommandLine::CommandLine(const QString& description)
    : m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."))
{
    // With this mode "-count" is read as --count rather than as the short options -c -o -u -n -t.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(description);
    m_parser.addOption(m_help);
}

void CommandLine::addPositionalArgument(const QString& name, const QString& description)
{
    m_parser.addPositionalArgument(name, description);
}

void CommandLine::addOptions(const QList<QCommandLineOption>& options)
{
    m_parser.addOptions(options);
}

CommandLineOutcome CommandLine::parse(const QStringList& arguments)
{
    if (!m_parser.parse(arguments))
        return fail(m_parser.errorText());
    // Help is checked only after a successful parse, so "--help --bogus" yields Error, not the
    // help text.
    if (m_parser.isSet(m_help)) {
        m_message = m_parser.helpText();
        return CommandLineOutcome::Help;
    }
    return CommandLineOutcome::Run;
}

CommandLineOutcome CommandLine::fail(const QString& message)
{
    m_message = message;
    return CommandLineOutcome::Error;
}

bool CommandLine::refuse(const QCommandLineOption& option, const QString& what)
{
    // The last name of the option is used, so an option named {"n", "count"} given "abc" reads
    // "--count must be a count, not 'abc'".
    m_message = QStringLiteral("--%1 must be %2, not '%3'").arg(option.names().constLast(), what, value(option));
    return false;
}

template <typename Number>
bool CommandLine::readAs(const QCommandLineOption& option, const QString& what, Number& value,
                         const std::function<bool(Number)>& accept)
{
    const std::optional<Number> number = numberIn<Number>(this->value(option));
    // An empty accept skips the range check; on refusal the caller's value is left unchanged.
    if (!number || (accept && !accept(*number)))
        return refuse(option, what);
    value = *number;
    return true;
}

bool CommandLine::readNumber(const QCommandLineOption& option, const QString& what, qint64& value,
                             const std::function<bool(qint64)>& accept)
{
    return readAs(option, what, value, accept);
}

bool CommandLine::readNumber(const QCommandLineOption& option, const QString& what, quint64& value,
                             const std::function<bool(quint64)>& accept)
{
    return readAs(option, what, value, accept);
}

bool CommandLine::readNumber(const QCommandLineOption& option, const QString& what, double& value,
                             const std::function<bool(double)>& accept)
{
    return readAs(option, what, value, accept);
}

bool CommandLine::readFileName(const QCommandLineOption& option, QString& value)
{
    const QString name = this->value(option);
    if (name.isEmpty()) {
        m_message = QStringLiteral("--%1 needs a file name").arg(option.names().constLast());
        return false;
    }
    value = name;
    return true;
}

void printProgramLine(const QString& line)
{
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int refuseArguments(const QString& message)
{
    printProgramLine(message);
    std::fprintf(stderr, "Try '%s --help'.\n", QCoreApplication::applicationName().toLocal8Bit().constData());
    return CommandLineExit::BadArguments;
}

std::optional<int> exitBeforeRun(CommandLineOutcome outcome, const QString& message)
{
    switch (outcome) {
    case CommandLineOutcome::Help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return CommandLineExit::Success;
    case CommandLineOutcome::Error:
        return refuseArguments(message);
    case CommandLineOutcome::Run:
        break;
    }
    return std::nullopt;
}
