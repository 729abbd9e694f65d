// Every fault the simulated sensor can show, injected while the real window
// captures or records in each data mode: the window keeps answering, Stop
// comes back in bounded time, the status field and the boxes say what really
// happened, and a recording holds only whole, well-formed lines.
#include "productresult.h"
#include "recordingformat.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace WindowTest;

namespace {

// The most the link lets a single read wait, plus room for a busy machine.
constexpr double kStopBoundMs = 10000 + 5000;
// Lateness of the GUI thread's 10 ms timer while a run goes on; the faults
// must never hold the GUI thread, but CI shares two busy cores.
constexpr double kLatenessBoundMs = 2500;

const QString kLostText = QStringLiteral("The connection to the sensor was lost.");

// What the box adds: the sensor of the registry, where it is, and why.
QString lostWhy(const WindowFixture& t)
{
    return QStringLiteral("Sensor \"Simulator\" at 127.0.0.1, port %1: %2.")
        .arg(t.sensor()->port())
        .arg(connectFailureMeaning({ConnectFailure::ClosedBySensor}));
}

bool closesConnection(Fault fault)
{
    return fault == Fault::CloseAfterMarker || fault == Fault::CloseMidHeader || fault == Fault::CloseMidPayload;
}

// No-reply and wrong-hostcnt hit the next command: during a run, the reset
// that Stop sends.
bool hitsCommand(Fault fault) { return fault == Fault::NoReply || fault == Fault::WrongHostCnt; }

// How late a 10 ms timer of the GUI thread fires, at most, since reset().
class LatenessProbe : public QObject {
public:
    LatenessProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            maxLateMs = qMax(maxLateMs, double(now - last) / 1e6 - 10.0);
            last = now;
        });
        clock.start();
        timer.start();
    }
    void reset()
    {
        last = clock.nsecsElapsed();
        maxLateMs = 0;
    }
    // The current gap counts too: a timer held back right now has not fired yet.
    double maximum() const { return qMax(maxLateMs, double(clock.nsecsElapsed() - last) / 1e6 - 10.0); }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double maxLateMs = 0;
};

// Whole, well-formed point lines only, numbered 0, 1, 2, ... without a gap;
// every frame is recorded, not only those drawn, and each profile has exactly
// the points of the run's frames (all those drawn had as many), so no line is
// cut, lost or doubled. In a product recording each result is its point lines
// followed by exactly one line of result text. Returns the number of lines.
int checkRecording(const QByteArray& bytes, int savedProfiles, const QVector<int>& pointsDrawn, bool product = false)
{
    static const QRegularExpression pointLine("^-?\\d+\\.\\d{3}; (\\d+); -?\\d+\\.\\d{3};$");
    const int points = pointsDrawn.value(0, -1);
    if (std::any_of(pointsDrawn.begin(), pointsDrawn.end(), [points](int p) { return p != points; })) {
        QTest::qFail("frames of different sizes drawn", __FILE__, __LINE__);
        return -1;
    }
    if (bytes.isEmpty()) {
        if (savedProfiles != 0)
            QTest::qFail(qPrintable(QStringLiteral("empty file, %1 profiles counted").arg(savedProfiles)), __FILE__,
                         __LINE__);
        return 0;
    }
    if (!bytes.endsWith('\n')) {
        QTest::qFail("the last line is cut", __FILE__, __LINE__);
        return -1;
    }
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    QVector<int> linesPerProfile;
    bool resultClosed = true; // product only: the last result has its text line
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = pointLine.match(QString::fromLatin1(line));
        if (product && !match.hasMatch()) {
            if (!parseProductResult(line).complete) {
                QTest::qFail(qPrintable("neither a point line nor a result: " + QString::fromLatin1(line)), __FILE__,
                             __LINE__);
                return -1;
            }
            if (resultClosed)
                linesPerProfile << 0; // a result without points
            resultClosed = true;
            continue;
        }
        PointLine point;
        if (!match.hasMatch() || !parsePointLine(line.constData(), line.size(), &point)
            || point.profile != match.captured(1).toInt()) {
            QTest::qFail(qPrintable("not a point line: " + QString::fromLatin1(line)), __FILE__, __LINE__);
            return -1;
        }
        if (point.profile == linesPerProfile.size() && resultClosed) {
            linesPerProfile << 0;
            resultClosed = !product;
        }
        if (point.profile != linesPerProfile.size() - 1 || resultClosed != !product) {
            QTest::qFail(qPrintable(QStringLiteral("profile %1 after %2").arg(point.profile)
                                        .arg(linesPerProfile.size() - 1)), __FILE__, __LINE__);
            return -1;
        }
        ++linesPerProfile.last();
    }
    if (!resultClosed) {
        QTest::qFail("the last result has no text line", __FILE__, __LINE__);
        return -1;
    }
    if (linesPerProfile.size() != savedProfiles) {
        QTest::qFail(qPrintable(QStringLiteral("%1 profiles in the file, %2 counted").arg(linesPerProfile.size())
                                    .arg(savedProfiles)), __FILE__, __LINE__);
        return -1;
    }
    if (linesPerProfile.size() < pointsDrawn.size()) {
        QTest::qFail(qPrintable(QStringLiteral("%1 profiles in the file, %2 drawn").arg(linesPerProfile.size())
                                    .arg(pointsDrawn.size())), __FILE__, __LINE__);
        return -1;
    }
    for (int k = 0; k < linesPerProfile.size(); ++k) {
        if (linesPerProfile[k] != points) {
            QTest::qFail(qPrintable(QStringLiteral("profile %1 has %2 lines, %3 points drawn").arg(k)
                                        .arg(linesPerProfile[k]).arg(points)), __FILE__, __LINE__);
            return -1;
        }
    }
    return lines.size();
}

struct Outcome {
    QString row;
    double stopMs = -1;       // the Stop click; -1 when the window had ended the run itself
    double maxLateMs = 0;
    QString statuses;
    QString boxes;
    int lines = -1;           // recording rows only
    int profiles = -1;
};

QVector<Outcome>& outcomes()
{
    static QVector<Outcome> all;
    return all;
}

} // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT
private slots:
    void faultDuringRun_data();
    void faultDuringRun();
    void stopFindsTheConnectionGone();
    void cleanupTestCase();
};

void FaultMatrixTest::faultDuringRun_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("record");
    QTest::addColumn<int>("modeIndex");
    const struct {
        const char* name;
        int index;
    } modes[] = {{"image", SensorImage},
                 {"pixel", PixelProfile},
                 {"mm", MillimetreProfile},
                 {"product", ProductAngle}};
    for (int f = 0; f < kFaultCount; ++f) {
        for (const bool record : {false, true}) {
            for (const auto& mode : modes) {
                // Images are not recorded: Record is off in an image mode.
                if (record && mode.index == SensorImage)
                    continue;
                QTest::addRow("%s/%s/%s", faultName(Fault(f)), record ? "record" : "capture", mode.name)
                    << f << record << mode.index;
            }
        }
    }
}

void FaultMatrixTest::faultDuringRun()
{
    QFETCH(int, fault);
    QFETCH(bool, record);
    QFETCH(int, modeIndex);
    const Fault what = Fault(fault);
    const bool image = modeIndex == SensorImage;
    const bool product = modeIndex == ProductAngle;
    const QString running = record ? QStringLiteral("Recording...") : QStringLiteral("Capturing...");

    Outcome outcome;
    outcome.row = QString::fromLatin1(QTest::currentDataTag());
    WindowFixture t(simulatedSensor(50));
    TavilonTestAccess& w = t.w();
    t.click(w.connectAction);
    QCOMPARE(t.status(), QStringLiteral("Connected"));
    t.chooseMode(modeIndex);
    // Small frames keep the rows cheap.
    w.ui->sBSearchAreaDX->setValue(320);
    w.ui->sBSearchAreaDY->setValue(200);
    t.statusSeen().clear();

    LatenessProbe probe;
    t.click(record ? w.recordAction : w.captureAction);
    probe.reset();
    QCOMPARE(t.status(), running);
    QVERIFY(t.waitDrawn(2));
    const QString recording = w.recordingFile.fileName();

    t.sensor()->injectFault(what, 1);
    if (!hitsCommand(what))
        QTRY_COMPARE_WITH_TIMEOUT(t.sensor()->faultsArmed(what), 0, kPatienceMs);

    QElapsedTimer stopClock;
    if (closesConnection(what)) {
        // The operator may press Stop before or after the window has seen the
        // connection go; either way it ends disconnected, told once.
        QTest::qWait(300);
        outcome.maxLateMs = probe.maximum();
        if (w.stopAction->isEnabled()) {
            t.notePoints(false);
            stopClock.start();
            t.click(w.stopAction);
            outcome.stopMs = double(stopClock.nsecsElapsed()) / 1e6;
        }
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Disconnected"), kPatienceMs);
        QCOMPARE(t.controls(), QStringLiteral("10000"));
        QCOMPARE(w.isConnected(), 0);
        QCOMPARE(t.boxes().size(), 1);
        QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
        QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
        QCOMPARE(t.boxes()[0].text, kLostText);
        QCOMPARE(t.boxes()[0].informativeText, lostWhy(t));
        QVERIFY(!t.statusSeen().contains(QStringLiteral("Connected")));
    } else {
        // The run goes on past the fault, frames still drawn.
        QVERIFY(t.waitDrawn(3));
        QCOMPARE(t.status(), running);
        outcome.maxLateMs = probe.maximum();
        t.notePoints(false);
        stopClock.start();
        t.click(w.stopAction);
        outcome.stopMs = double(stopClock.nsecsElapsed()) / 1e6;
        QCOMPARE(t.sensor()->faultsArmed(what), 0);
        QCOMPARE(t.status(), QStringLiteral("Connected"));
        QCOMPARE(t.controls(), image ? QStringLiteral("01100") : QStringLiteral("01110"));
        QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
        // "Connected" holds: the next capture runs.
        t.click(w.captureAction);
        QVERIFY(t.waitDrawn(1));
        t.click(w.stopAction);
        QCOMPARE(t.status(), QStringLiteral("Connected"));
        QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
    }
    QVERIFY(!w.session->isRunning());
    QVERIFY(!w.recordingFile.isRecording());
    QVERIFY(!QGuiApplication::overrideCursor());
    outcome.statuses = t.statusSeen().join(" > ");
    outcome.boxes = t.boxTexts();

    if (record) {
        QVERIFY(!recording.isEmpty());
        const QByteArray bytes = fileBytes(recording);
        outcome.profiles = t.window().savedProfileCount();
        outcome.lines = checkRecording(bytes, outcome.profiles, t.pointsDrawn(), product);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(outcome.profiles >= 2);
        // Nothing received went missing, whatever the fault.
        QCOMPARE(qint64(outcome.profiles), w.recordingFile.framesReceived());
    }
    outcomes().append(outcome);

    QVERIFY2(outcome.maxLateMs <= kLatenessBoundMs, qPrintable(QString::number(outcome.maxLateMs)));
    QVERIFY2(outcome.stopMs <= kStopBoundMs, qPrintable(QString::number(outcome.stopMs)));
}

// The sensor goes away while the GUI thread is held up with a frame; the
// worker, recording, goes on reading and ends its run, but the window learns
// it only when Stop comes, and says so at once.
void FaultMatrixTest::stopFindsTheConnectionGone()
{
    Outcome outcome;
    outcome.row = QStringLiteral("sensor gone, then Stop/record/pixel");
    WindowFixture t(simulatedSensor(50));
    TavilonTestAccess& w = t.w();
    t.click(w.connectAction);
    t.chooseMode(PixelProfile);
    w.ui->sBSearchAreaDX->setValue(320);
    t.statusSeen().clear();
    LatenessProbe probe;
    t.click(w.recordAction);
    probe.reset();
    QVERIFY(t.waitDrawn(2));
    const QString recording = w.recordingFile.fileName();
    outcome.maxLateMs = probe.maximum();

    // The GUI thread takes no events from here until the click.
    QElapsedTimer held;
    held.start();
    while (!w.session->frameOutstanding() && held.elapsed() < kPatienceMs)
        QThread::msleep(2);
    QVERIFY(w.session->frameOutstanding());
    t.sensor()->stop();
    QThread::msleep(100);
    QElapsedTimer stopClock;
    stopClock.start();
    t.click(w.stopAction);
    outcome.stopMs = double(stopClock.nsecsElapsed()) / 1e6;

    QCOMPARE(t.status(), QStringLiteral("Disconnected"));
    QCOMPARE(t.statusSeen(), QStringList({"Recording...", "Disconnected"}));
    QCOMPARE(t.controls(), QStringLiteral("10000"));
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].text, kLostText);
    QCOMPARE(t.boxes()[0].informativeText, lostWhy(t));
    QVERIFY(!w.session->linkOpen());
    QVERIFY(!w.recordingFile.isRecording());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The end of the run, queued meanwhile, changes nothing.
    QTest::qWait(100);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.status(), QStringLiteral("Disconnected"));

    outcome.statuses = t.statusSeen().join(" > ");
    outcome.boxes = t.boxTexts();
    outcome.profiles = t.window().savedProfileCount();
    outcome.lines = checkRecording(fileBytes(recording), outcome.profiles, t.pointsDrawn());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(qint64(outcome.profiles), w.recordingFile.framesReceived());
    outcomes().append(outcome);
    QVERIFY2(outcome.stopMs <= kStopBoundMs, qPrintable(QString::number(outcome.stopMs)));
}

void FaultMatrixTest::cleanupTestCase()
{
    qInfo("| fault / flow / mode | Stop (ms) | max timer lateness (ms) | status field | boxes | lines (profiles) |");
    qInfo("|---|---|---|---|---|---|");
    for (const Outcome& o : outcomes()) {
        const QString stop = o.stopMs < 0 ? QStringLiteral("(run ended by the window)") : QString::number(o.stopMs, 'f', 0);
        const QString lines = o.lines < 0 ? QStringLiteral("-")
                                          : QStringLiteral("%1 (%2)").arg(o.lines).arg(o.profiles);
        qInfo("| %s | %s | %.0f | %s | %s | %s |", qPrintable(o.row), qPrintable(stop), o.maxLateMs,
              qPrintable(o.statuses), qPrintable(o.boxes.isEmpty() ? QStringLiteral("none") : o.boxes),
              qPrintable(lines));
    }
}

QTEST_MAIN(FaultMatrixTest)
#include "tst_faultmatrix.moc"
