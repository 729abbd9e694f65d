// Reading a recording into surface rows, without a graph.
#include "surfacerecording.h"
#include "testrecording.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace QtDataVisualization;

namespace {

// Each value is start + step * i worked in float and only then widened to double, so the tests'
// float expectations match exactly; ramp(5, -2, 1) gives -2, -1, 0, 1, 2.
QVector<double> ramp(int count, float start, float step)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = start + step * float(i);
    return values;
}

// Writes the bytes as given, without the recorder, so tests can place odd or malformed lines;
// Truncate matters because m_dir lives as long as the test object, so m_path may still hold an
// earlier test's file.
void writeRaw(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Row r, item j as (x, height, profile number).
QVector3D itemAt(const SurfaceData& data, int r, int j)
{
    return data.rows->at(r)->at(j).position();
}

} // namespace

class SurfaceRecordingTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void pointLine_data();
    void pointLine();
    void pointLineConvertsLikeTheToolkit();

    void rowsRangesAndCounts();
    void linesAcrossReadBlocks();
    void shortProfilesArePadded();
    void otherLinesAreSkipped_data();
    void otherLinesAreSkipped();
    void fewProfiles_data();
    void fewProfiles();
    void unopenableFile_data();
    void unopenableFile();
    void progressAndCancel_data();
    void progressAndCancel();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Runs before each test function; every test then uses the same file name, one carrying the mm
// unit, in the one directory.
void SurfaceRecordingTest::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("profile_mm_20240101-120000.txt"));
}

// A line is a point only with exactly three ';': empty pieces are dropped, the first three left
// must be finite numbers within float range, and anything after them is ignored, so "1;2;3;text"
// passes while "1;;2;" does not.
void SurfaceRecordingTest::pointLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isPoint");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("n");
    QTest::addColumn<float>("z");

    QTest::newRow("recorded") << QByteArray("12.500; 0; 3.125;") << true << 12.5f << 0.0f << 3.125f;
    QTest::newRow("negative") << QByteArray("-7.250; 12; -0.500;") << true << -7.25f << 12.0f << -0.5f;
    QTest::newRow("carriage return") << QByteArray("1.000; 3; 2.000;\r") << true << 1.0f << 3.0f << 2.0f;
    QTest::newRow("empty piece dropped") << QByteArray("1;;2;3") << true << 1.0f << 2.0f << 3.0f;
    QTest::newRow("leading empty piece") << QByteArray(";1;2;3") << true << 1.0f << 2.0f << 3.0f;
    QTest::newRow("fourth piece ignored") << QByteArray("1;2;3;text") << true << 1.0f << 2.0f << 3.0f;
    QTest::newRow("exponent") << QByteArray("1e2; 0; +2.5;") << true << 100.0f << 0.0f << 2.5f;
    // The expectation is the float nearest that long decimal, so surplus digits must round rather
    // than fail the line.
    QTest::newRow("many digits") << QByteArray("0.12345678901234567890; 0; 1;") << true
                                 << 0.12345678901234567890f << 0.0f << 1.0f;

    QTest::newRow("two separators") << QByteArray("1.000; 0; 2.000") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("four separators") << QByteArray("1.000; 0; 2.000; 4;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("two pieces") << QByteArray("1;;2;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("only separators") << QByteArray(";;;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("empty") << QByteArray("") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("product text") << QByteArray("Phi=1.0 Cx=0.1 Cy=1 B=2 Error=0 DiffAngle=90 ") << false
                                  << 0.0f << 0.0f << 0.0f;
    QTest::newRow("letters") << QByteArray("a.000; 0; 1.000;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("decimal comma") << QByteArray("1,500; 0; 1.000;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("bad number") << QByteArray("1.000; x; 1.000;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("blank piece") << QByteArray(" ; 0; 1.000;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("dot alone") << QByteArray(".; 0; 1.000;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("infinite") << QByteArray("inf; 0; 1.000;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("not a number") << QByteArray("1.000; 0; nan;") << false << 0.0f << 0.0f << 0.0f;
    QTest::newRow("beyond float") << QByteArray("1e39; 0; 1.000;") << false << 0.0f << 0.0f << 0.0f;
}

void SurfaceRecordingTest::pointLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, isPoint);
    QFETCH(float, x);
    QFETCH(float, n);
    QFETCH(float, z);
    // The outputs start at -1 and are compared only for lines accepted as points; what a rejected
    // line leaves in them is not checked.
    float px = -1, pn = -1, pz = -1;
    QCOMPARE(parsePointLine(line.constData(), line.constData() + line.size(), px, pn, pz), isPoint);
    if (isPoint) {
        QCOMPARE(px, x);
        QCOMPARE(pn, n);
        QCOMPARE(pz, z);
    }
}

// The quick path for the recorder's own numbers must give the very floats the
// toolkit's conversion gives.
void SurfaceRecordingTest::pointLineConvertsLikeTheToolkit()
{
    // A fixed seed gives the same 20000 lines on every run.
    QRandomGenerator random(12345);
    for (int i = 0; i < 20000; ++i) {
        // Scales from 1e9 down to 0.01, with 0 to 9 decimals in x (i % 10) and 3 in z, give
        // numbers whose digits reach past float precision, where the conversion must round exactly
        // as the reference does.
        const double scales[] = {1e9, 1e7, 1e6, 100.0, 0.01};
        const double scale = scales[i % 5];
        const double a = (random.generateDouble() - 0.5) * scale;
        const double b = (random.generateDouble() - 0.5) * scale;
        const QByteArray line = QByteArray::number(a, 'f', i % 10) + "; " + QByteArray::number(i) + "; "
                                + QByteArray::number(b, 'f', 3) + ";";
        // QString::toFloat on the split pieces is the reference each parsed value must match under
        // QCOMPARE.
        const QStringList pieces = QString::fromLatin1(line).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        float x, n, z;
        QVERIFY2(parsePointLine(line.constData(), line.constData() + line.size(), x, n, z), line);
        QCOMPARE(x, pieces[0].toFloat());
        QCOMPARE(n, pieces[1].toFloat());
        QCOMPARE(z, pieces[2].toFloat());
    }
}

void SurfaceRecordingTest::rowsRangesAndCounts()
{
    {
        // The inner block ends the recorder's life before the file is read back.
        RecordingWriter recorder;
        QVERIFY(startRecording(recorder, m_path));
        for (int p = 0; p < 4; ++p) // profile 2 starts further left
            recorder.writeProfile(p == 2 ? ramp(5, -3.0f, 1.25f) : ramp(5, -2.0f, 1.0f), ramp(5, 10.0f * p, 0.5f));
    }
    SurfaceData data;
    QVERIFY(readSurfaceRecording(m_path, data).loaded());
    QCOMPARE(data.pointCounts, QVector<int>({5, 5, 5, 5}));
    QCOMPARE(data.rowCount, 3); // the last profile is no row
    QCOMPARE(data.rowLength, 5);
    QCOMPARE(data.columnCount, 5);
    QCOMPARE(data.rows->size(), 3);
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(data.rows->at(r)->size(), 5);
        for (int j = 0; j < 5; ++j)
            QCOMPARE(itemAt(data, r, j),
                     QVector3D(r == 2 ? -3.0f + 1.25f * j : -2.0f + j, -(10.0f * r + 0.5f * j), float(r)));
    }
    // The ranges take in the last profile too, but the first point of a later
    // profile does not widen them.
    QCOMPARE(data.xMinimum, -2.0f);
    // Profile 2 begins at -3, yet xMinimum stays -2 because that point is the first of a later
    // profile.
    QCOMPARE(data.xMaximum, 2.0f);
    QCOMPARE(data.rowMinimum, 0.0f);
    // rowMaximum 3 and heightMinimum -32 come from the last profile, whose top height is 30 + 0.5
    // * 4.
    QCOMPARE(data.rowMaximum, 3.0f);
    QCOMPARE(data.heightMaximum, 0.0f);
    QCOMPARE(data.heightMinimum, -32.0f);
}

// The file is read in blocks of a megabyte: lines cut at a block's end, a text
// line longer than a block and a last line without a line end all count.
void SurfaceRecordingTest::linesAcrossReadBlocks()
{
    // Each profile of 2048 lines of about 20 bytes is roughly 40 KB, so with the 3 MB line the
    // file spans several blocks and block ends fall inside lines.
    const int profiles = 41;
    const int points = 2048;
    QByteArray content;
    for (int p = 0; p < profiles; ++p) {
        for (int i = 0; i < points; ++i)
            content += QByteArray::number(i * 0.125 - 100.0, 'f', 3) + "; " + QByteArray::number(p) + "; "
                       + QByteArray::number(p + i % 7, 'f', 3) + ";\n";
        if (p == 20)
            content += QByteArray(3 << 20, 'a') + "; 1; 2; 3\n"; // four ";" in a line of 3 MB
    }
    // Dropping the final newline leaves the last point line without a line end; it must still
    // count, so the last profile keeps 2048 points.
    content.chop(1);
    writeRaw(m_path, content);
    SurfaceData data;
    QVERIFY(readSurfaceRecording(m_path, data).loaded());
    // The 3 MB line adds no point, leaving profile 20 at 2048.
    QCOMPARE(data.pointCounts, QVector<int>(profiles, points));
    QCOMPARE(data.rowCount, profiles - 1);
    int wrong = 0;
    // x = j * 0.125 - 100 is exact in float and the height is -(r + j % 7); counting mismatches
    // keeps the check to one comparison over all items.
    for (int r = 0; r < data.rowCount; ++r)
        for (int j = 0; j < points; ++j)
            wrong += itemAt(data, r, j) != QVector3D(j * 0.125f - 100.0f, -float(r + j % 7), float(r));
    QCOMPARE(wrong, 0);
    // -46 is the last profile, number 40, plus the largest j % 7 of 6, so the unrowed last profile
    // still sets the height range.
    QCOMPARE(data.heightMinimum, -float(profiles - 1 + 6));
}

// Rows shorter than the longest row are filled out by repeating their last point.
void SurfaceRecordingTest::shortProfilesArePadded()
{
    {
        RecordingWriter recorder;
        QVERIFY(startRecording(recorder, m_path));
        recorder.writeProfile(ramp(4, 0, 1), ramp(4, 1, 0));
        recorder.writeProfile(ramp(2, 0, 1), ramp(2, 2, 1)); // x 0, 1; z 2, 3
        recorder.writeProfile(ramp(3, 0, 1), ramp(3, 4, 0));
        recorder.writeProfile(ramp(9, 0, 1), ramp(9, 5, 0)); // the longest, but not a row
    }
    SurfaceData data;
    QVERIFY(readSurfaceRecording(m_path, data).loaded());
    QCOMPARE(data.pointCounts, QVector<int>({4, 2, 3, 9}));
    QCOMPARE(data.rowCount, 3);
    // rowLength 4 comes from profile 0, the longest of the three rows; profile 3's nine points do
    // not count because it is no row.
    QCOMPARE(data.rowLength, 4);
    QCOMPARE(data.columnCount, 3);
    QCOMPARE(itemAt(data, 1, 0), QVector3D(0, -2, 1));
    QCOMPARE(itemAt(data, 1, 1), QVector3D(1, -3, 1));
    // Items 2 and 3 of row 1 repeat its last real point (1, -3, 1).
    QCOMPARE(itemAt(data, 1, 2), QVector3D(1, -3, 1));
    QCOMPARE(itemAt(data, 1, 3), QVector3D(1, -3, 1));
    // Row 2 has three points, so its item 3 repeats the point at x 2.
    QCOMPARE(itemAt(data, 2, 3), QVector3D(2, -4, 2));
}

// Lines that are not point lines, wherever they are, give no item and take no
// place: every row holds exactly its profile.
void SurfaceRecordingTest::otherLinesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray p0 = "0.000; 0; 1.000;\n1.000; 0; 1.000;\n2.000; 0; 1.000;\n";
    const QByteArray p1 = "0.000; 1; 2.000;\n1.000; 1; 2.000;\n2.000; 1; 2.000;\n";
    const QByteArray p2 = "0.000; 2; 3.000;\n1.000; 2; 3.000;\n2.000; 2; 3.000;\n";
    const QByteArray text = "Phi=10.000 Cx=0.000000 Cy=1.000000 B=5.0000 Error=0 DiffAngle=90.000 \n";

    QTest::newRow("product results") << p0 + text + p1 + text + p2 + text;
    // Each p1 line is 17 bytes, so left(17) and mid(17) put the three bad lines right after p1's
    // first point; a height of 7.000 taken from them would show in heightMinimum and in the row
    // length.
    QTest::newRow("unconvertible lines inside a profile")
        << p0 + "0.500; x; 7.000;\n" + p1.left(17) + "1.500; 1; seven;\nNaN; 1; 1.000;\n" + p1.mid(17) + p2;
    // A leading blank line, a CRLF blank line, a two-piece line, a line of only separators and a
    // trailing blank line.
    QTest::newRow("blank and short lines") << "\n" + p0 + "\r\n1.0; 2.0\n;;;\n" + p1 + p2 + "\n";
}

void SurfaceRecordingTest::otherLinesAreSkipped()
{
    QFETCH(QByteArray, content);
    writeRaw(m_path, content);
    SurfaceData data;
    QVERIFY(readSurfaceRecording(m_path, data).loaded());
    QCOMPARE(data.pointCounts, QVector<int>({3, 3, 3}));
    QCOMPARE(data.rowCount, 2);
    QCOMPARE(data.rowLength, 3);
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 3; ++j)
            QCOMPARE(itemAt(data, r, j), QVector3D(float(j), -float(r + 1), float(r)));
    // The ranges see only point lines: xMaximum 2, and heightMinimum -3 from the last profile's
    // height 3.
    QCOMPARE(data.xMaximum, 2.0f);
    QCOMPARE(data.heightMinimum, -3.0f);
}

// Fewer than two profiles give no rows, yet the x range is still taken from the points read.
void SurfaceRecordingTest::fewProfiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowLength");
    QTest::addColumn<float>("xMaximum");

    QTest::newRow("empty file") << QByteArray() << 0 << 0 << 0.0f;
    QTest::newRow("text only") << QByteArray("Phi=1 Error=0\nDiffAngle=3\n") << 0 << 0 << 0.0f;
    // A single point in the first profile sets xMaximum to 4.
    QTest::newRow("one point") << QByteArray("4.000; 0; 1.000;\n") << 0 << 0 << 4.0f;
    QTest::newRow("one profile") << QByteArray("1.000; 0; 1.000;\n3.000; 0; 1.000;\n") << 0 << 0 << 3.0f;
    QTest::newRow("two profiles") << QByteArray("1.000; 0; 1.000;\n3.000; 0; 1.000;\n1.000; 1; 1.000;\n") << 1 << 2
                                  << 3.0f;
    // The second profile's only point, x 2, is the first point of a later profile and so leaves
    // xMaximum at 1.
    QTest::newRow("two one-point profiles") << QByteArray("1.000; 0; 1.000;\n2.000; 1; 1.000;\n") << 1 << 1 << 1.0f;
}

void SurfaceRecordingTest::fewProfiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(int, rowLength);
    QFETCH(float, xMaximum);
    writeRaw(m_path, content);
    SurfaceData data;
    QVERIFY(readSurfaceRecording(m_path, data).loaded());
    QCOMPARE(data.rowCount, rows);
    QCOMPARE(data.rowLength, rowLength);
    QCOMPARE(data.columnCount, rowLength);
    QCOMPARE(data.rows->size(), rows);
    QCOMPARE(data.xMaximum, xMaximum);
}

void SurfaceRecordingTest::unopenableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing.txt");
    // The empty name makes the test pass the temporary directory's own path, which exists but is
    // not a file.
    QTest::newRow("directory") << QString();
}

void SurfaceRecordingTest::unopenableFile()
{
    QFETCH(QString, name);
    const QString path = name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    SurfaceData data;
    // Preset values show that a failed open leaves data as it was and rows null.
    data.rowCount = 7;
    data.xMaximum = 3.0f;
    const SurfaceLoadResult result = readSurfaceRecording(path, data);
    QCOMPARE(result.status, SurfaceLoadStatus::OpenFailed);
    QCOMPARE(result.path, path);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(data.rowCount, 7);
    QCOMPARE(data.xMaximum, 3.0f);
    QVERIFY(!data.rows);
}

void SurfaceRecordingTest::progressAndCancel_data()
{
    QTest::addColumn<int>("cancelInPass"); // 0: never
    QTest::newRow("whole read") << 0;
    QTest::newRow("cancel while counting") << 1;
    QTest::newRow("cancel while filling") << 2;
}

void SurfaceRecordingTest::progressAndCancel()
{
    QFETCH(int, cancelInPass);
    // The recording holds 30 profiles, of which 29 become rows.
    QVERIFY(writeGrooveRecording(m_path, 30, 2048)); // two read blocks per pass
    const qint64 size = QFileInfo(m_path).size();
    QVector<qint64> reported;
    qint64 reportedTotal = 0;
    // The read makes two passes, counting then filling, each reported over the file's size, so the
    // total is 2 * size and done <= size marks the first pass; returning false asks to cancel.
    const SurfaceLoadProgress progress = [&](qint64 done, qint64 total) {
        reported << done;
        reportedTotal = total;
        const int pass = done <= size ? 1 : 2;
        return pass != cancelInPass;
    };
    SurfaceData data;
    const SurfaceLoadResult result = readSurfaceRecording(m_path, data, progress);
    QCOMPARE(reportedTotal, 2 * size);
    // Progress never goes back, and the first report already counts bytes read.
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QVERIFY(reported.first() > 0);
    if (cancelInPass == 0) {
        QVERIFY(result.loaded());
        QCOMPARE(data.rowCount, 29);
        QVERIFY(reported.contains(size)); // the counting pass reads the whole file
        QVERIFY(reported.last() > size);
    } else {
        QCOMPARE(result.status, SurfaceLoadStatus::Cancelled);
        // A cancel in either pass leaves no rows, even once the filling pass has begun.
        QCOMPARE(data.rowCount, 0);
        QVERIFY(!data.rows);
        // Only a cancel in the filling pass has a last report past size.
        QCOMPARE(reported.last() > size, cancelInPass == 2);
    }
}

QTEST_GUILESS_MAIN(SurfaceRecordingTest)
#include "tst_surfacerecording.moc"
