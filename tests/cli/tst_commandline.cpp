// The command line every program parses alike: help, refusals and their one
// line, the number and file readers; and signals turned into Qt signals.

#include "commandline.h"
#include "signalpipe.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

// Each *_data slot feeds rows to the test slot of the same name. QTEST_GUILESS_MAIN runs them
// under a QCoreApplication, whose event loop is what QSignalSpy::wait spins.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parseOutcome_data();
    void parseOutcome();
    void readers_data();
    void readers();
    void signalsReachTheLoop();
};

void TestCommandLine::parseOutcome_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    // An empty expected message matches any text, because QString::contains("") is true, so this
    // row checks only the outcome.
    QTest::newRow("run") << QStringList{"--count", "3", "file"} << int(CommandLineOutcome::Run) << "";
    QTest::newRow("help") << QStringList{"--help"} << int(CommandLineOutcome::Help) << "Show this help and exit.";
    // Help output has to list the option together with its value name, N.
    QTest::newRow("short help") << QStringList{"-h"} << int(CommandLineOutcome::Help) << "--count <N>";
    // A long option name given with a single dash is expected to give Help, not an unknown-option
    // error.
    QTest::newRow("one dash, long option") << QStringList{"-help"} << int(CommandLineOutcome::Help) << "Usage:";
    QTest::newRow("unknown option") << QStringList{"--fast"} << int(CommandLineOutcome::Error)
                                    << "Unknown option 'fast'.";
    QTest::newRow("value missing") << QStringList{"--count"} << int(CommandLineOutcome::Error)
                                   << "Missing value after '--count'.";
}

void TestCommandLine::parseOutcome()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    // Sets up what a program registers before parsing: a description, one positional FILE, and a
    // --count option that takes a value.
    CommandLine commandLine(QStringLiteral("Counts."));
    commandLine.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A file."));
    commandLine.addOptions({QCommandLineOption(QStringLiteral("count"), QStringLiteral("How many."),
                                               QStringLiteral("N"))});
    // parse gets the full argv-style list, with the program name first. The outcome enum is
    // compared as an int because the column holds it that way.
    QCOMPARE(int(commandLine.parse(QStringList{"program"} + arguments)), outcome);
    QVERIFY2(commandLine.message().contains(message), qPrintable(commandLine.message()));
    // Refusals must fit on one line. Help text may run over several.
    if (outcome == int(CommandLineOutcome::Error))
        QVERIFY(!commandLine.message().contains(QLatin1Char('\n')));
}

// Each reader takes what its type and its rule allow and refuses the rest
// in the one form; a refusal leaves the value as it was.
void TestCommandLine::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("taken");   // empty: refused
    QTest::newRow("whole in range") << "whole" << "7" << "7";
    QTest::newRow("whole below") << "whole" << "0" << "";
    QTest::newRow("whole above") << "whole" << "10" << "";
    QTest::newRow("whole, a fraction") << "whole" << "2.5" << "";
    QTest::newRow("whole, a word") << "whole" << "many" << "";
    QTest::newRow("unsigned, the largest") << "unsigned" << "18446744073709551615" << "18446744073709551615";
    QTest::newRow("unsigned, negative") << "unsigned" << "-1" << "";
    QTest::newRow("decimal") << "decimal" << "0.25" << "0.25";
    QTest::newRow("decimal at the bound") << "decimal" << "0" << "";
    QTest::newRow("decimal, infinite") << "decimal" << "inf" << "";
    QTest::newRow("decimal, not a number") << "decimal" << "nan" << "";
    QTest::newRow("file") << "file" << "a.txt" << "a.txt";
    QTest::newRow("file, empty") << "file" << "" << "";
}

void TestCommandLine::readers()
{
    QFETCH(QString, reader);
    QFETCH(QString, text);
    QFETCH(QString, taken);
    const QCommandLineOption option(QStringLiteral("value"), QStringLiteral("A value."), QStringLiteral("V"));
    CommandLine commandLine{QString()};
    commandLine.addOptions({option});
    // Every row, including the empty text, has to parse as Run, so any refusal checked below comes
    // from the reader and not from the parser.
    QCOMPARE(commandLine.parse({"program", "--value=" + text}), CommandLineOutcome::Run);

    // Each value starts as 5 (the file as "5"), which a refusal leaves.
    const QString what = QStringLiteral("what is wanted");
    bool ok = false;
    QString read;
    if (reader == QLatin1String("whole")) {
        qint64 value = 5;
        // The rule accepts only 1 to 9: "0" and "10" fail the lambda. "2.5" and "many" are
        // expected to fail before the rule, since neither is a whole number.
        ok = commandLine.readNumber(option, what, value, [](qint64 n) { return n >= 1 && n <= 9; });
        read = QString::number(value);
    } else if (reader == QLatin1String("unsigned")) {
        quint64 value = 5;
        // With no rule, the whole quint64 range is accepted, up to 2^64 − 1, while "-1" is
        // refused.
        ok = commandLine.readNumber(option, what, value);
        read = QString::number(value);
    } else if (reader == QLatin1String("decimal")) {
        double value = 5;
        // The rule d > 0 refuses 0, and nan also fails it. "inf" passes d > 0, though, so its
        // refusal has to come from the reader itself.
        ok = commandLine.readNumber(option, what, value, [](double d) { return d > 0; });
        read = QString::number(value);
    } else {
        read = QStringLiteral("5");
        ok = commandLine.readFileName(option, read);
    }
    QCOMPARE(ok, !taken.isEmpty());
    // After a refusal the value must still be the starting 5.
    QCOMPARE(read, ok ? taken : QStringLiteral("5"));
    if (!ok) {
        // The file reader's refusal names only the option. A number refusal quotes the description
        // and the raw text.
        QCOMPARE(commandLine.message(), reader == QLatin1String("file")
                                            ? QStringLiteral("--value needs a file name")
                                            : QStringLiteral("--value must be what is wanted, not '%1'").arg(text));
    }
}

// A signal is only noted by its handler; the loop then hears of it, and
// pending() keeps the first one for code that runs before the loop.
void TestCommandLine::signalsReachTheLoop()
{
    SignalPipe pipe;
    QVERIFY(pipe.isValid());
    QCOMPARE(SignalPipe::pending(), 0);
    QSignalSpy received(&pipe, &SignalPipe::received);
    // raise returns 0 on success, and the handler has already run when pending() is checked on the
    // next line.
    QCOMPARE(raise(SIGTERM), 0);
    QCOMPARE(SignalPipe::pending(), SIGTERM);
    // wait runs the event loop for up to 10 s until received is emitted.
    QVERIFY(received.wait(10000));
    QCOMPARE(received.takeFirst().at(0).toInt(), SIGTERM);

    QCOMPARE(raise(SIGINT), 0);
    // The second signal may already have been recorded while the first wait was running. A fresh
    // wait would then time out, so the existing count is checked first.
    QVERIFY(received.count() > 0 || received.wait(10000));
    QCOMPARE(received.takeFirst().at(0).toInt(), SIGINT);
    // A second signal does not replace the one pending() kept.
    QCOMPARE(SignalPipe::pending(), SIGTERM);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
