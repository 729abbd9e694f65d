// The unit of a recording: its name when the recorder gave it, else its
// values, read as far as it takes.
#include "recordingunit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registering both enums lets the QTest columns and QFETCH carry ProfileUnit and ScanEnd values.
Q_DECLARE_METATYPE(ProfileUnit)
Q_DECLARE_METATYPE(ScanEnd)

class TestRecordingUnit : public QObject {
    Q_OBJECT
private slots:
    void unitOf_data();
    void unitOf();
    void cancelledLeavesTheUnit();
};

// Each row pairs a file name and its bytes with the unit the call must report and how the scan
// must end: Stopped where the name or a value settled the unit, EndOfFile where the whole file was
// read without one.
void TestRecordingUnit::unitOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ProfileUnit>("unit");
    QTest::addColumn<ScanEnd>("end");
    // Every x here is whole and positive and only the heights carry fractions; read under a name
    // that tells nothing, this still ends at EndOfFile with Pixel.
    const QByteArray columns = "0.000; 0; 0.000;\n1.000; 0; 12.063;\n2.000; 0; 12.125;\n";
    const QByteArray negative = "1.000; 0; 10.000;\n-2.000; 0; 10.000;\n";
    // Only the second line's x, 12.250, has a fraction in the x column.
    const QByteArray clippedFirst = "0.000; 0; 10.500;\n12.250; 0; 11.000;\n";
    // Many profiles of columns, then one fraction: read to there.
    QByteArray lateFraction;
    // The 40000 whole-number lines come before the single fraction, so the scan must read far past
    // the start before it can stop.
    for (int p = 0; p < 20000; ++p)
        lateFraction += "0.000; " + QByteArray::number(p) + "; 1.000;\n3.000; " + QByteArray::number(p) + "; 2.000;\n";
    lateFraction += "3.500; 20000; 2.000;\n";
    const auto mm = ProfileUnit::Millimetre;
    const auto pixel = ProfileUnit::Pixel;

    QTest::newRow("mm name, column values") << "profile_mm_20240101-120000.txt" << columns << mm << ScanEnd::Stopped;
    QTest::newRow("pixel name, negative values")
        << "profile_pixel_20240101-120000.txt" << negative << pixel << ScanEnd::Stopped;
    // The folder's name holds the other unit; the row expects the file's own name, pixel, to
    // decide.
    QTest::newRow("name in a folder of another name")
        << "profile_mm_a/profile_pixel_20240101-120000.txt" << negative << pixel << ScanEnd::Stopped;
    QTest::newRow("columns, heights with fractions") << "scan.txt" << columns << pixel << ScanEnd::EndOfFile;
    QTest::newRow("a negative x") << "scan.txt" << negative << mm << ScanEnd::Stopped;
    QTest::newRow("a negative z") << "scan.txt" << QByteArray("3.000; 0; -1.000;\n") << mm << ScanEnd::Stopped;
    QTest::newRow("first point clipped, then a fraction") << "scan.txt" << clippedFirst << mm << ScanEnd::Stopped;
    QTest::newRow("a fraction far on") << "scan.txt" << lateFraction << mm << ScanEnd::Stopped;
    QTest::newRow("result lines are no points")
        << "scan.txt" << QByteArray("1.000; 0; 2.000;\nPhi=-1.5 Cx=-0.5 Error=0; DiffAngle=-3.25\n") << pixel
        << ScanEnd::EndOfFile;
    QTest::newRow("not a point line") << "scan.txt" << QByteArray("-1.5; 0; 2; 7;\n-2;x;3;\n") << pixel
                                      << ScanEnd::EndOfFile;
    // With no bytes at all the scan reaches the end and reports Pixel.
    QTest::newRow("empty") << "scan.txt" << QByteArray() << pixel << ScanEnd::EndOfFile;
}

void TestRecordingUnit::unitOf()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(ProfileUnit, unit);
    QFETCH(ScanEnd, end);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // mkpath is needed because one row's name carries a subfolder.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QString error;
    const auto recording = RecordingFile::open(path, &error);
    QVERIFY2(recording, qPrintable(error));
    // Starting got at the unit opposite to the expected one proves that the call wrote it rather
    // than leaving it as it was.
    ProfileUnit got = unit == ProfileUnit::Pixel ? ProfileUnit::Millimetre : ProfileUnit::Pixel;
    QCOMPARE(recordingUnitOf(*recording, got), end);
    QCOMPARE(got, unit);
}

void TestRecordingUnit::cancelledLeavesTheUnit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Every line has a whole positive x and height, so no value settles the unit and the scan runs
    // long enough to report progress more than once.
    for (int p = 0; p < 100000; ++p)
        file.write("4.000; " + QByteArray::number(p) + "; 2.000;\n");
    file.close();
    QString error;
    const auto recording = RecordingFile::open(path, &error);
    ProfileUnit unit = ProfileUnit::Millimetre;
    int calls = 0;
    QCOMPARE(recordingUnitOf(*recording, unit, [&](qint64 done, qint64 total) {
                 // QVERIFY returns from the function it sits in, so the inner lambda keeps that
                 // return out of the callback, which must return a bool; each report must lie in
                 // (0, total], with total the file's size.
                 [&] { QVERIFY(done > 0 && done <= total && total == file.size()); }();
                 // The first call returns true and the second false, which cancels the scan.
                 return ++calls < 2;
             }),
             ScanEnd::Cancelled);
    // A cancelled scan must leave the caller's unit as it was.
    QCOMPARE(unit, ProfileUnit::Millimetre);
}

QTEST_GUILESS_MAIN(TestRecordingUnit)
#include "tst_recordingunit.moc"
