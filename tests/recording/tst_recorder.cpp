// The recorder on its own thread: every frame handed over is written, in
// order, as the plot shows it; a full queue holds the producer back; stop
// writes what is queued; a failure is told once, by a signal.
#include "../files/filelimit.h"
#include "frame.h"
#include "recorder.h"
#include "testfiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const MillimetreRoi kRoi{-20, 0, 40, 100};

// A millimetre profile whose first x is its number, so each profile in the
// file tells which frame it came from.
FramePtr millimetreFrame(FramePool& pool, int number, int points = 4)
{
    std::shared_ptr<Frame> frame = pool.take();
    frame->dataMode = 4;
    frame->isInteger = false;
    frame->points = points;
    for (int i = 0; i < points; ++i) {
        frame->floatX[i] = i == 0 ? float(number % 20) : -20.0f + 40.0f * float(i) / float(points);
        frame->floatZ[i] = i == 1 ? 150.0f : 0.5f * float(i);
    }
    return frame;
}

struct PointLine {
    double x = 0;
    int profile = 0;
    double z = 0;
};

// The point lines in file order, read with the C library rather than the
// project's own reader.
QVector<PointLine> pointLines(const QByteArray& bytes)
{
    QVector<PointLine> points;
    for (const QByteArray& line : bytes.split('\n')) {
        PointLine point;
        if (std::sscanf(line.constData(), "%lf; %d; %lf;", &point.x, &point.profile, &point.z) == 3)
            points << point;
    }
    return points;
}

} // namespace

class RecorderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyFrameInOrderAsShown();
    void pixelsAndProducts();
    void limitCountsWhatIsReceived();
    void fullQueueHoldsTheProducerBack();
    void stopWritesWhatIsQueued();
    void sinkHearsTheNumbersWritten();
    void unopenableFileStartsNothing();
    void failureIsToldOnceByASignal_data();
    void failureIsToldOnceByASignal();

private:
    QString path(const QString& name = "rec.txt") const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void RecorderTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void RecorderTest::everyFrameInOrderAsShown()
{
    Recorder recorder(nullptr, 8);
    QVERIFY2(recorder.start(path(), 1000, 4, kRoi), qPrintable(recorder.errorString()));
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.fileName(), path());
    FramePool pool(Frame::Kind::Profile);
    std::thread worker([&] {
        for (int i = 0; i < 600; ++i)
            recorder.takeFrame(millimetreFrame(pool, i));
    });
    worker.join();
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.savedProfileCount(), 600);
    QCOMPARE(recorder.framesReceived(), qint64(600));
    QVERIFY(!recorder.hasFailed());

    const QVector<PointLine> points = pointLines(fileBytes(path()));
    QCOMPARE(points.size(), 600 * 4);
    for (int profile = 0; profile < 600; ++profile) {
        const PointLine& first = points[profile * 4];
        QCOMPARE(first.profile, profile);
        QCOMPARE(first.x, double(profile % 20));
        QCOMPARE(points[profile * 4 + 1].z, 0.0); // 150 is outside the region: 0, as drawn
    }
    // The values as the plot has them, through the one conversion.
    ProfilePoints shown;
    convertFrame(*millimetreFrame(pool, 599), 4, kRoi, shown);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(points[599 * 4 + i].x, shown.x[i]);
        QCOMPARE(points[599 * 4 + i].z, shown.z[i]);
    }
}

void RecorderTest::pixelsAndProducts()
{
    Recorder recorder;
    QVERIFY(recorder.start(path("pixel.txt"), 10, 2, kRoi));
    FramePool profiles(Frame::Kind::Profile);
    std::shared_ptr<Frame> frame = profiles.take();
    frame->points = 2;
    frame->isInteger = true;
    frame->intX[0] = 100;
    frame->intX[1] = 102;
    frame->intZ[0] = 40;
    frame->intZ[1] = -1;
    recorder.takeFrame(frame);
    // Images are not recorded, and not counted as received profiles.
    FramePool images(Frame::Kind::Image);
    recorder.takeFrame(images.take());
    recorder.stop();
    QCOMPARE(fileBytes(path("pixel.txt")), QByteArray("100.000; 0; 2.500;\n102.000; 0; 0.000;\n"));
    QCOMPARE(recorder.framesReceived(), qint64(1));

    QVERIFY(recorder.start(path("product.txt"), 10, 9, kRoi));
    FramePool products(Frame::Kind::Product);
    std::shared_ptr<Frame> product = products.take();
    product->points = 1;
    product->floatX[0] = 20.5f; // outside the region
    product->floatZ[0] = 7.0f;
    const char text[] = "Phi=0 Cx=0 Cy=1 B=5 Error=0 DiffAngle=90.0 ";
    std::memcpy(product->pointBytes.get(), text, sizeof text);
    recorder.takeFrame(product);
    recorder.takeFrame(product);
    recorder.stop();
    QCOMPARE(fileBytes(path("product.txt")),
             QByteArray("0.000; 0; 7.000;\n") + text + "\n0.000; 1; 7.000;\n" + text + "\n");
    QCOMPARE(recorder.savedProfileCount(), 2);
}

// Frames past the limit are counted as received and not written; the file
// stays open until stop.
void RecorderTest::limitCountsWhatIsReceived()
{
    Recorder recorder;
    QVERIFY(recorder.start(path(), 3, 4, kRoi));
    FramePool pool(Frame::Kind::Profile);
    for (int i = 0; i < 10; ++i)
        recorder.takeFrame(millimetreFrame(pool, i));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.savedProfileCount(), 3, 5000);
    QVERIFY(recorder.limitReached());
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.framesReceived(), qint64(10));
    // Frames past the limit are not even queued.
    QVERIFY(recorder.queue().mostQueued() <= 3);
    recorder.stop();
    const QVector<PointLine> points = pointLines(fileBytes(path()));
    QCOMPARE(points.size(), 12);
    QCOMPARE(points.last().profile, 2);
    QCOMPARE(points[8].x, 2.0); // the first three frames
}

// Large profiles, a queue of two: the producer waits for the writer and
// nothing is lost.
void RecorderTest::fullQueueHoldsTheProducerBack()
{
    Recorder recorder(nullptr, 2);
    QVERIFY(recorder.start(path(), 1000, 4, kRoi));
    FramePool pool(Frame::Kind::Profile);
    for (int i = 0; i < 200; ++i)
        recorder.takeFrame(millimetreFrame(pool, i, kMaxProfilePoints));
    QVERIFY(recorder.queue().fullWaits() > 0);
    QVERIFY(pool.allocated() <= 2 + 2);
    recorder.stop();
    QCOMPARE(recorder.savedProfileCount(), 200);
    const QVector<PointLine> points = pointLines(fileBytes(path()));
    QCOMPARE(points.size(), 200 * kMaxProfilePoints);
    QCOMPARE(points.last().profile, 199);
}

void RecorderTest::stopWritesWhatIsQueued()
{
    Recorder recorder(nullptr, 64);
    QVERIFY(recorder.start(path(), 1000, 4, kRoi));
    FramePool pool(Frame::Kind::Profile);
    for (int i = 0; i < 60; ++i)
        recorder.takeFrame(millimetreFrame(pool, i, 2000));
    recorder.stop();
    QCOMPARE(recorder.savedProfileCount(), 60);
    QCOMPARE(pointLines(fileBytes(path())).size(), 60 * 2000);
    // After stop nothing more is taken.
    recorder.takeFrame(millimetreFrame(pool, 60));
    QCOMPARE(recorder.framesReceived(), qint64(60));
}

// A run appended to a recording goes on from its last number: the file and
// the sink that follows it (the measuring) tell the same numbers.
void RecorderTest::sinkHearsTheNumbersWritten()
{
    struct Numbers : RecordedProfileSink {
        QVector<int> heard;
        void profileRecorded(const ProfileRecord&, int number) override { heard << number; }
    } sink;
    Recorder recorder(nullptr, 16);
    recorder.setRecordedProfileSink(&sink);
    QVERIFY(recorder.start(path(), 5, 4, kRoi, 7));
    FramePool pool(Frame::Kind::Profile);
    for (int i = 0; i < 8; ++i) // past the limit: those are not heard
        recorder.takeFrame(millimetreFrame(pool, i));
    recorder.stop();
    QCOMPARE(sink.heard, (QVector<int>{7, 8, 9, 10, 11}));
    QVector<int> inFile;
    for (const PointLine& point : pointLines(fileBytes(path())))
        if (inFile.isEmpty() || inFile.last() != point.profile)
            inFile << point.profile;
    QCOMPARE(inFile, sink.heard);
}

void RecorderTest::unopenableFileStartsNothing()
{
    Recorder recorder;
    QVERIFY(!recorder.start(path("nowhere/rec.txt"), 10, 4, kRoi));
    QVERIFY(!recorder.isRecording());
    QVERIFY2(recorder.errorString().contains(path("nowhere/rec.txt")), qPrintable(recorder.errorString()));
    FramePool pool(Frame::Kind::Profile);
    recorder.takeFrame(millimetreFrame(pool, 0));
    QCOMPARE(recorder.framesReceived(), qint64(0));
    recorder.stop();
}

void RecorderTest::failureIsToldOnceByASignal_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("disk full") << true;
    QTest::newRow("file removed") << false;
}

void RecorderTest::failureIsToldOnceByASignal()
{
    QFETCH(bool, diskFull);
#ifndef ORVANE_HAVE_FILE_SIZE_LIMIT
    if (diskFull)
        QSKIP("needs a file size limit");
#endif
    Recorder recorder;
    QStringList told;
    QObject receiver;
    connect(&recorder, &Recorder::writeFailed, &receiver, [&](const QString& message) { told << message; },
            Qt::QueuedConnection);
    QVERIFY(recorder.start(path(), 1000, 4, kRoi));
    FramePool pool(Frame::Kind::Profile);
    recorder.takeFrame(millimetreFrame(pool, 0, 100));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.savedProfileCount(), 1, 5000);
    const qint64 before = QFileInfo(path()).size();
    {
#ifdef ORVANE_HAVE_FILE_SIZE_LIMIT
        std::unique_ptr<FileSizeLimit> limit;
        if (diskFull)
            limit = std::make_unique<FileSizeLimit>(rlim_t(before) + 1000);
#endif
        if (!diskFull)
            QVERIFY(QFile::remove(path()));
        for (int i = 1; i < 20; ++i)
            recorder.takeFrame(millimetreFrame(pool, i, 100));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasFailed(), 5000);
        recorder.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 5000);
    QVERIFY2(told[0].contains(path()), qPrintable(told[0]));
    QCOMPARE(recorder.errorString(), told[0]);
    QCOMPARE(recorder.framesReceived(), qint64(20));
    QVERIFY(recorder.savedProfileCount() < 20);
    if (diskFull) {
        // Whole lines only: the profiles counted complete, then at most the
        // whole lines of the one the failure cut.
        const QByteArray bytes = fileBytes(path());
        QVERIFY(bytes.endsWith('\n'));
        const QVector<PointLine> points = pointLines(bytes);
        QCOMPARE(points.size(), bytes.count('\n'));
        const int saved = recorder.savedProfileCount();
        QVERIFY(points.size() >= saved * 100 && points.size() < (saved + 1) * 100);
        for (int i = 0; i < points.size(); ++i)
            QCOMPARE(points[i].profile, i / 100);
    }
    QTest::qWait(50);
    QCOMPARE(told.size(), 1);
}

QTEST_GUILESS_MAIN(RecorderTest)
#include "tst_recorder.moc"
