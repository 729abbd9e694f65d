#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Exit statuses every program gives alike; each adds its own from 3 up.
namespace CommandLineExit {
constexpr int Success = 0;
constexpr int BadArguments = 2;
// Ended by a signal: 128 + its number, as the shell shows it.
constexpr int interruptedBy(int signal) { return 128 + signal; }
} // namespace CommandLineExit

enum class CommandLineOutcome { Run, Help, Error };

// One program's command line, parsed as every program here parses it: long
// options also with one dash, -h and --help, and a message of one line for
// anything refused. The readers check a value and say what was wanted in
// the one form all programs use: "--NAME must be WHAT, not 'VALUE'".
class CommandLine {
public:
    explicit CommandLine(const QString& description);

    void addPositionalArgument(const QString& name, const QString& description);
    // Listed by --help in this order, after -h, --help.
    void addOptions(const QList<QCommandLineOption>& options);

    // Help: message() is the help text. Error: message() says what is wrong.
    CommandLineOutcome parse(const QStringList& arguments);

    bool isSet(const QCommandLineOption& option) const { return m_parser.isSet(option); }
    QString value(const QCommandLineOption& option) const { return m_parser.value(option); }
    QStringList values(const QCommandLineOption& option) const { return m_parser.values(option); }
    QStringList positionalArguments() const { return m_parser.positionalArguments(); }

    // The value of an option given, as a number that accept takes (a double
    // also finite); false with the message otherwise.
    bool readNumber(const QCommandLineOption& option, const QString& what, qint64& value,
                    const std::function<bool(qint64)>& accept = {});
    bool readNumber(const QCommandLineOption& option, const QString& what, quint64& value,
                    const std::function<bool(quint64)>& accept = {});
    bool readNumber(const QCommandLineOption& option, const QString& what, double& value,
                    const std::function<bool(double)>& accept = {});
    // The file named by an option given; an empty name is refused.
    bool readFileName(const QCommandLineOption& option, QString& value);

    // A refusal of the program's own: keeps the message, returns Error.
    CommandLineOutcome fail(const QString& message);
    const QString& message() const { return m_message; }

private:
    bool refuse(const QCommandLineOption& option, const QString& what);
    template <typename Number>
    bool readAs(const QCommandLineOption& option, const QString& what, Number& value,
                const std::function<bool(Number)>& accept);

    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QString m_message;
};

// A line of the program on standard error, after its name: "NAME: line".
void printProgramLine(const QString& line);

// A refused command line: the message, then where to look, on standard
// error; returns the status for it (2).
int refuseArguments(const QString& message);

// What a parse leaves to main: the help on standard output (status 0), or a
// refusal with where to look on standard error (status 2); nothing to do
// before a run.
std::optional<int> exitBeforeRun(CommandLineOutcome outcome, const QString& message);
