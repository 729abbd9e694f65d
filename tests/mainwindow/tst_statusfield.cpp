// The status field's looks, in particular the name of an opened recording,
// and what the status bar says about a recording.
#include "recordingstatus.h"
#include "statusfield.h"

#include <QLineEdit>
#include <QtTest>

class StatusFieldTest : public QObject {
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void applied();
    void recordingTexts_data();
    void recordingTexts();
};

// statusFieldForFile keeps only the last path part and removes every ".txt" in it:
// "run.txt.old.txt" becomes "run.old". A ".txt" in a folder name has no effect, and other letter
// cases are left as they are.
void StatusFieldTest::fileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("recording") << "/data/profile_mm_20240101-101010.txt" << "profile_mm_20240101-101010";
    QTest::newRow("every .txt") << "/data/run.txt.old.txt" << "run.old";
    QTest::newRow("only the last part") << "/data.txt/a.ini.txt" << "a.ini";
    QTest::newRow("no folder") << "run1.txt" << "run1";
    QTest::newRow("other letter case stays") << "/d/RUN.TXT" << "RUN.TXT";
}

// Every file look uses the same blue background, whatever the name.
void StatusFieldTest::fileName()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    const StatusFieldLook look = statusFieldForFile(path);
    QCOMPARE(look.text, text);
    QCOMPARE(look.styleSheet, QStringLiteral("background-color: blue"));
}

// applyStatusField sets both the text and the style sheet of the field.
void StatusFieldTest::applied()
{
    QLineEdit field;
    applyStatusField(&field, statusFieldLook(ConnectionStatus::Recording));
    QCOMPARE(field.text(), QStringLiteral("Recording..."));
    QCOMPARE(field.styleSheet(), QStringLiteral("background-color: green"));
    applyStatusField(&field, statusFieldLook(ConnectionStatus::Disconnected));
    QCOMPARE(field.text(), QStringLiteral("Disconnected"));
    QCOMPARE(field.styleSheet(), QStringLiteral("background-color: red"));
    // A long name shows from its start.
    applyStatusField(&field, statusFieldForFile("/data/profile_mm_20240101-101010.txt"));
    // The cursor is put at 0 so that a name longer than the field shows its beginning.
    QCOMPARE(field.cursorPosition(), 0);
}

// Elapsed time is shown as minutes:seconds with partial seconds dropped (72999 ms gives 1:12) and
// no hours (3605000 ms gives 60:05). A limit row applies when saved equals the 240000 limit. In
// the progress text, a write failure replaces the count. Measured rows add the failed-profile
// count, or "measuring failed" in its place.
void StatusFieldTest::recordingTexts_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("failed");
    // Profiles with a failed verdict; -1: the recording is not measured.
    QTest::addColumn<qint64>("failedProfiles");
    QTest::addColumn<bool>("measuringFailed");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("summary");
    const QString file = QStringLiteral("profile_mm_20240101-101010.txt");
    const QString path = "/data/%1/" + file; // a "%1" in a folder stays as it is
    const qint64 unmeasured = -1;
    QTest::newRow("running") << 1234 << qint64(1240) << qint64(72999) << false << unmeasured << false
                             << "Recording " + file + ": 1234 of 240000 profiles, 1:12"
                             << "1234 profiles written to " + path + ", 1240 received";
    QTest::newRow("just started") << 0 << qint64(0) << qint64(0) << false << unmeasured << false
                                  << "Recording " + file + ": 0 of 240000 profiles, 0:00"
                                  << "0 profiles written to " + path + ", 0 received";
    QTest::newRow("limit reached") << 240000 << qint64(250000) << qint64(3600000 + 5000) << false << unmeasured
                                   << false << "Recording " + file + ": limit of 240000 profiles reached, 60:05"
                                   << "240000 profiles written to " + path + ", 250000 received";
    // In the summary, a write failure is appended in parentheses after the counts, while the
    // progress text names it instead of the "of 240000" count.
    QTest::newRow("writing failed") << 17 << qint64(30) << qint64(9000) << true << unmeasured << false
                                    << "Recording " + file + ": writing failed after 17 profiles, 0:09"
                                    << "17 profiles written to " + path + ", 30 received (writing failed)";
    QTest::newRow("measured, none failed") << 1234 << qint64(1240) << qint64(72999) << false << qint64(0) << false
                                           << "Recording " + file + ": 1234 of 240000 profiles, 1:12, 0 failed"
                                           << "1234 profiles written to " + path + ", 1240 received, 0 failed";
    QTest::newRow("measured, limit reached")
        << 240000 << qint64(240000) << qint64(65000) << false << qint64(3) << false
        << "Recording " + file + ": limit of 240000 profiles reached, 1:05, 3 failed"
        << "240000 profiles written to " + path + ", 240000 received, 3 failed";
    QTest::newRow("measured, writing failed")
        << 17 << qint64(30) << qint64(9000) << true << qint64(2) << false
        << "Recording " + file + ": writing failed after 17 profiles, 0:09, 2 failed"
        << "17 profiles written to " + path + ", 30 received, 2 failed (writing failed)";
    QTest::newRow("measuring failed") << 50 << qint64(50) << qint64(2000) << false << qint64(4) << true
                                      << "Recording " + file + ": 50 of 240000 profiles, 0:02, measuring failed"
                                      << "50 profiles written to " + path + ", 50 received, measuring failed";
}

// The fixed path contains "%1" to show that the texts insert it literally, without argument
// substitution.
void StatusFieldTest::recordingTexts()
{
    RecordingProgress progress;
    progress.path = QStringLiteral("/data/%1/profile_mm_20240101-101010.txt");
    progress.limit = 240000;
    QFETCH(int, saved);
    QFETCH(qint64, received);
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, failed);
    QFETCH(qint64, failedProfiles);
    QFETCH(bool, measuringFailed);
    progress.saved = saved;
    progress.received = received;
    progress.elapsedMs = elapsedMs;
    progress.failed = failed;
    // The -1 row marker turns into measured = false with a count of 0, so the structure never
    // holds a negative count.
    progress.measured = failedProfiles >= 0;
    progress.failedProfiles = qMax<qint64>(failedProfiles, 0);
    progress.measuringFailed = measuringFailed;
    // QTEST compares each text against the data column of that name.
    QTEST(recordingProgressText(progress), "progress");
    QTEST(recordingSummaryText(progress), "summary");
}

QTEST_MAIN(StatusFieldTest)
#include "tst_statusfield.moc"
