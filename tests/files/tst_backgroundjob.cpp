// The runner of long reads: only the newest job's result comes back, on the
// owner's thread; cancel and wait as the window uses them.
#include "backgroundjob.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

class BackgroundJobTest : public QObject {
    Q_OBJECT
private slots:
    void newestJobWins();
    void waitReportsProgressAndCancels();
    void destroyedWhileRunning();
};

// Jobs started one after the other: the earlier ones are told to stop, and
// only the last one's completion runs, here.
void BackgroundJobTest::newestJobWins()
{
    BackgroundRunner runner;
    QVector<int> completed;
    std::atomic<int> stoppedEarly{0};
    for (int i = 0; i < 5; ++i) {
        runner.start(
            [i, &stoppedEarly](JobControl& control) {
                for (int step = 0; step < 200; ++step) {
                    if (!control.report(step, 200)) {
                        ++stoppedEarly;
                        return;
                    }
                    if (i < 4)
                        QThread::msleep(1);
                }
            },
            [i, &completed] {
                QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
                completed << i;
            });
    }
    QVERIFY(runner.isBusy());
    QTRY_VERIFY(!runner.isBusy());
    QCOMPARE(completed, QVector<int>{4});
    QVERIFY(stoppedEarly.load() <= 4);
}

void BackgroundJobTest::waitReportsProgressAndCancels()
{
    BackgroundRunner runner;
    bool done = false;
    runner.start(
        [](JobControl& control) {
            for (int step = 1; step <= 10; ++step) {
                control.report(step, 10);
                QThread::msleep(20);
            }
        },
        [&done] { done = true; });
    QVector<qint64> seen;
    QVERIFY(runner.wait(
        [&](qint64 step, qint64 total) {
            seen << step * 100 / total;
            return true;
        },
        {}));
    QVERIFY(done);
    QVERIFY(!seen.isEmpty());
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));

    // A progress that says no: the job is told, and its completion never runs.
    done = false;
    std::atomic<bool> told{false};
    runner.start(
        [&told](JobControl& control) {
            while (control.report(1, 2))
                QThread::msleep(5);
            told = true;
        },
        [&done] { done = true; });
    QVERIFY(!runner.wait([](qint64, qint64) { return false; }, {}));
    QVERIFY(!runner.isBusy());
    QTRY_VERIFY(told.load());
    QTest::qWait(50);
    QVERIFY(!done);
}

// The runner goes with its owner while a job still runs: the job is told to
// stop, and nothing comes back.
void BackgroundJobTest::destroyedWhileRunning()
{
    bool done = false;
    std::atomic<bool> started{false};
    {
        BackgroundRunner runner;
        runner.start(
            [&started](JobControl& control) {
                started = true;
                while (!control.isCancelled())
                    QThread::msleep(2);
            },
            [&done] { done = true; });
        QTRY_VERIFY(started.load());
    }
    QTest::qWait(50);
    QVERIFY(!done);
}

QTEST_GUILESS_MAIN(BackgroundJobTest)
#include "tst_backgroundjob.moc"
