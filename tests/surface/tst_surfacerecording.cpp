// A recording as 3D surface rows, without a graph: the index pass, the
// budget, the windows read for detail and the points written as 0.
#include "surfacerecording.h"
#include "testfiles.h"
#include "testrecording.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace QtDataVisualization;

namespace {

// Returns count values spaced by step from start, so ramp(5, -2.0, 1.0) gives -2, -1, 0, 1, 2; a
// count of 0 gives an empty vector.
QVector<double> ramp(int count, double start, double step)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = start + step * i;
    return values;
}

// Row r, item j as (x, height, profile number).
QVector3D itemAt(const SurfaceData& data, int r, int j)
{
    // r and j must lie inside the built rows, so this is only called after a load has produced
    // data.rows.
    return data.rows->at(r)->at(j).position();
}

// data.source is null after a failed load (see unopenableFile), so this is only called once
// loadSurface reported loaded().
const SurfaceSummary& summaryOf(const SurfaceData& data)
{
    return data.source->summary;
}

// Profiles of (x, z) pairs as the recorder writes them.
void record(const QString& path, const QVector<QVector<QPointF>>& profiles)
{
    // The writer exists only for this call, so it is gone before the caller loads the file, as the
    // inner blocks in other tests arrange by hand.
    RecordingWriter recorder;
    // QVERIFY returns from this helper only; the test goes on after a failure, but QTest has
    // already recorded it.
    QVERIFY(startRecording(recorder, path));
    for (const QVector<QPointF>& profile : profiles) {
        QVector<double> x, z;
        for (const QPointF& p : profile) {
            // Each point's y() is the z value written for that x.
            x << p.x();
            z << p.y();
        }
        QVERIFY(recorder.writeProfile(x, z));
    }
}

} // namespace

// Registers both types so QTest data columns and QCOMPARE messages can carry them.
Q_DECLARE_METATYPE(QVector<QPointF>)
Q_DECLARE_METATYPE(ScanEnd)

class SurfaceRecordingTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() before every test function.
    void init();

    void rowsRangesAndCounts();
    void shortProfilesArePadded();
    void otherLinesAreSkipped_data();
    void otherLinesAreSkipped();
    void fewProfiles_data();
    void fewProfiles();
    void unopenableFile_data();
    void unopenableFile();
    void progressAndCancel_data();
    void progressAndCancel();

    void readersAgree_data();
    void readersAgree();
    void grid_data();
    void grid();
    void budget_data();
    void budget();
    void windowShowsFullDetail();
    void reductionKeepsTheBurrNotTheNoise();
    void zeroPoints_data();
    void zeroPoints();
    void rowWithoutValidPoints();
    void outOfMemory();

private:
    // One temporary directory serves the whole run, so every test overwrites the same two files.
    QTemporaryDir m_dir;
    QString m_path;      // a millimetre recording
    QString m_pixelPath; // a pixel recording: an x of 0 is a column
};

// The same content written to either path is reported with a different unit (zeroPoints checks
// this), so choose the path by the unit a test needs.
void SurfaceRecordingTest::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("profile_mm_20240101-120000.txt"));
    m_pixelPath = m_dir.filePath(QStringLiteral("profile_pixel_20240101-120000.txt"));
}

void SurfaceRecordingTest::rowsRangesAndCounts()
{
    {
        RecordingWriter recorder;
        QVERIFY(startRecording(recorder, m_path));
        for (int p = 0; p < 4; ++p) // profile 2 starts further left
            recorder.writeProfile(p == 2 ? ramp(5, -3.0, 1.25) : ramp(5, -2.0, 1.0), ramp(5, 10.0 * p + 1, 0.5));
    }
    // Profile p has heights 10p+1 up to 10p+3, and each appears negated as y. Row 2 still holds
    // its point at x = -3, yet xMinimum stays -2.
    SurfaceData data;
    QVERIFY(loadSurface(m_path, data).loaded());
    const SurfaceSummary& summary = summaryOf(data);
    // The index holds one entry per profile.
    QCOMPARE(summary.index.count(), 4);
    QCOMPARE(summary.rowCount, 4); // the last profile is a row too
    QCOMPARE(summary.rowLength, 5);
    QCOMPARE(summary.columnCount, 5);
    // A window gives first row, last row, first column and last column, all inclusive. 4 rows of 5
    // items fit the default budget, so the window is the whole surface.
    QCOMPARE(data.window, (SurfaceWindow{0, 3, 0, 4}));
    QCOMPARE(data.rows->size(), 4);
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(data.rows->at(r)->size(), 5);
        for (int j = 0; j < 5; ++j)
            QCOMPARE(itemAt(data, r, j),
                     QVector3D(r == 2 ? -3.0f + 1.25f * j : -2.0f + j, -(10.0f * r + 1 + 0.5f * j), float(r)));
    }
    // The first point of a later profile does not widen the ranges.
    QCOMPARE(summary.xMinimum, -2.0f);
    QCOMPARE(summary.xMaximum, 2.0f);
    QCOMPARE(summary.rowMinimum, 0.0f);
    QCOMPARE(summary.rowMaximum, 3.0f);
    // The shallowest point, z 1 in profile 0, gives -1. The deepest, z 33 at profile 3's last
    // point, gives -33.
    QCOMPARE(summary.heightMaximum, -1.0f);
    QCOMPARE(summary.heightMinimum, -33.0f);
}

// Uses the pixel path, so x 0 counts as a measured column here.
void SurfaceRecordingTest::shortProfilesArePadded()
{
    {
        RecordingWriter recorder;
        QVERIFY(startRecording(recorder, m_pixelPath));
        recorder.writeProfile(ramp(4, 0, 1), ramp(4, 1, 0));
        recorder.writeProfile(ramp(2, 0, 1), ramp(2, 2, 1)); // x 0, 1; z 2, 3
        recorder.writeProfile(ramp(3, 0, 1), ramp(3, 4, 0));
        recorder.writeProfile(ramp(9, 0, 1), ramp(9, 5, 0)); // the longest, and the last
    }
    SurfaceData data;
    QVERIFY(loadSurface(m_pixelPath, data).loaded());
    QCOMPARE(summaryOf(data).rowCount, 4);
    // rowLength and columnCount follow the 9-point profile. Shorter rows are filled out to 9
    // items.
    QCOMPARE(summaryOf(data).rowLength, 9);
    QCOMPARE(summaryOf(data).columnCount, 9);
    QCOMPARE(itemAt(data, 1, 0), QVector3D(0, -2, 1));
    QCOMPARE(itemAt(data, 1, 1), QVector3D(1, -3, 1));
    // Profile 1 has only two points, so columns 2 to 8 repeat its last point (1, -3). Profile 2's
    // column 3 likewise repeats its third point (2, -4).
    QCOMPARE(itemAt(data, 1, 2), QVector3D(1, -3, 1));
    QCOMPARE(itemAt(data, 1, 8), QVector3D(1, -3, 1));
    QCOMPARE(itemAt(data, 2, 3), QVector3D(2, -4, 2));
    QCOMPARE(itemAt(data, 3, 8), QVector3D(8, -5, 3));
}

// Lines that are not point lines, wherever they are, give no item and take no
// place: every row holds exactly its profile.
void SurfaceRecordingTest::otherLinesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("content");
    // Point lines read x; profile number; z. Each of these three profiles has x 0, 1, 2 and one
    // constant z.
    const QByteArray p0 = "0.000; 0; 1.000;\n1.000; 0; 1.000;\n2.000; 0; 1.000;\n";
    const QByteArray p1 = "0.000; 1; 2.000;\n1.000; 1; 2.000;\n2.000; 1; 2.000;\n";
    const QByteArray p2 = "0.000; 2; 3.000;\n1.000; 2; 3.000;\n2.000; 2; 3.000;\n";
    // A results line, which the reader must treat as no point.
    const QByteArray text = "Phi=10.000 Cx=0.000000 Cy=1.000000 B=5.0000 Error=0 DiffAngle=90.000 \n";

    QTest::newRow("product results") << p0 + text + p1 + text + p2 + text;
    // After profile 1's first line (the first 17 bytes of p1) come a line with a non-numeric
    // profile, one with a non-numeric z and one with NaN for x. If any of them counted, row 1
    // would have more than 3 items or an x of 0.5, 1.5 or NaN.
    QTest::newRow("unconvertible lines inside a profile")
        << p0 + "0.500; x; 7.000;\n" + p1.left(17) + "1.500; 1; seven;\nNaN; 1; 1.000;\n" + p1.mid(17) + p2;
    // Covers an empty first line, a bare CRLF, a two-field line and a line of empty fields.
    QTest::newRow("blank and short lines") << "\n" + p0 + "\r\n1.0; 2.0\n;;;\n" + p1 + p2 + "\n";
}

void SurfaceRecordingTest::otherLinesAreSkipped()
{
    QFETCH(QByteArray, content);
    QVERIFY(putFile(m_pixelPath, content));
    SurfaceData data;
    QVERIFY(loadSurface(m_pixelPath, data).loaded());
    QCOMPARE(summaryOf(data).index.count(), 3);
    QCOMPARE(summaryOf(data).rowCount, 3);
    QCOMPARE(summaryOf(data).rowLength, 3);
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j)
            QCOMPARE(itemAt(data, r, j), QVector3D(float(j), -float(r + 1), float(r)));
    QCOMPARE(summaryOf(data).xMaximum, 2.0f);
    QCOMPARE(summaryOf(data).heightMinimum, -3.0f);
}

// rowLength and columnCount are separate quantities. The "two profiles" case expects a rowLength
// of 2 but a columnCount of 1.
void SurfaceRecordingTest::fewProfiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowLength");
    QTest::addColumn<int>("columnCount");
    QTest::addColumn<float>("xMaximum");

    // An empty or text-only file still loads, with zero rows and all counts 0.
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << 0 << 0.0f;
    QTest::newRow("text only") << QByteArray("Phi=1 Error=0\nDiffAngle=3\n") << 0 << 0 << 0 << 0.0f;
    QTest::newRow("one point") << QByteArray("4.000; 0; 1.000;\n") << 1 << 1 << 1 << 4.0f;
    QTest::newRow("one profile") << QByteArray("1.000; 0; 1.000;\n3.000; 0; 1.000;\n") << 1 << 2 << 2 << 3.0f;
    // Profile 0 has x 1 and 3, and profile 1 has one point at x 1, so xMaximum is 3 from profile
    // 0.
    QTest::newRow("two profiles") << QByteArray("1.000; 0; 1.000;\n3.000; 0; 1.000;\n1.000; 1; 1.000;\n") << 2 << 2
                                  << 1 << 3.0f;
    // xMaximum is 1, not 2. The x of 2 is the first point of the later profile, and such a point
    // widens no range.
    QTest::newRow("two one-point profiles") << QByteArray("1.000; 0; 1.000;\n2.000; 1; 1.000;\n") << 2 << 1 << 1
                                            << 1.0f;
}

void SurfaceRecordingTest::fewProfiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(int, rowLength);
    QFETCH(int, columnCount);
    QFETCH(float, xMaximum);
    QVERIFY(putFile(m_path, content));
    SurfaceData data;
    QVERIFY(loadSurface(m_path, data).loaded());
    QCOMPARE(summaryOf(data).rowCount, rows);
    QCOMPARE(summaryOf(data).rowLength, rowLength);
    QCOMPARE(summaryOf(data).columnCount, columnCount);
    QCOMPARE(data.rows->size(), rows);
    QCOMPARE(summaryOf(data).xMaximum, xMaximum);
}

void SurfaceRecordingTest::unopenableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing.txt");
    QTest::newRow("directory") << QString();
}

void SurfaceRecordingTest::unopenableFile()
{
    QFETCH(QString, name);
    // An empty name opens the temporary directory itself, which exists but cannot be read as a
    // file.
    const QString path = name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    SurfaceData data;
    const SurfaceLoadResult result = loadSurface(path, data);
    QCOMPARE(result.status, SurfaceLoadStatus::OpenFailed);
    QCOMPARE(result.path, path);
    QVERIFY(!result.error.isEmpty());
    // After a failed open, neither source nor rows is set, so the caller has no summary to read.
    QVERIFY(!data.source);
    QVERIFY(!data.rows);
}

void SurfaceRecordingTest::progressAndCancel_data()
{
    QTest::addColumn<int>("cancelIn"); // 0: never, 1: the index pass, 2: the rows
    QTest::newRow("whole load") << 0;
    QTest::newRow("cancel while indexing") << 1;
    QTest::newRow("cancel while reading rows") << 2;
}

// The index pass reports the file's bytes, the rows after it their share.
void SurfaceRecordingTest::progressAndCancel()
{
    QFETCH(int, cancelIn);
    QVERIFY(writeGrooveRecording(m_path, 80, 2048)); // some 3.7 MB
    const qint64 size = QFileInfo(m_path).size();
    QVector<qint64> reported;
    qint64 reportedTotal = 0;
    // A report with done at or below the file size belongs to the index pass (phase 1), and a
    // larger one to row reading (phase 2). Returning false cancels. With cancelIn 0, no phase
    // matches and the load runs to the end.
    const SurfaceLoadProgress progress = [&](qint64 done, qint64 total) {
        reported << done;
        reportedTotal = total;
        return (done <= size ? 1 : 2) != cancelIn;
    };
    SurfaceData data;
    const SurfaceLoadResult result = loadSurface(m_path, data, {}, progress);
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QVERIFY(reported.first() > 0);
    // total is larger than the file because it covers the index bytes plus the rows' share.
    QVERIFY(reportedTotal > size);
    if (cancelIn == 0) {
        QVERIFY(result.loaded());
        // With no budget passed, loading uses kSurfaceItemBudget, so the row count is the one
        // surfaceGrid gives for 80 × 2048.
        QCOMPARE(data.rows->size(), surfaceGrid(80, 2048, kSurfaceItemBudget).rows);
        // The index pass reports exactly the file size when it ends.
        QVERIFY(reported.contains(size));
        QCOMPARE(reported.last(), reportedTotal);
    } else {
        QCOMPARE(result.status, SurfaceLoadStatus::Cancelled);
        QVERIFY(!data.rows);
        // A cancel during indexing leaves every report at or below the size. A cancel while
        // reading rows leaves the last report past it.
        QCOMPARE(reported.last() > size, cancelIn == 2);
    }
}

void SurfaceRecordingTest::readersAgree_data()
{
    QTest::addColumn<QByteArray>("content");
    // 40 profiles of 30 points each, numbered 0 to 39 in order.
    QByteArray groove;
    for (int p = 0; p < 40; ++p)
        for (int i = 0; i < 30; ++i)
            groove += QByteArray::number(i - 15) + ".250; " + QByteArray::number(p) + "; "
                      + QByteArray::number(40 + (i * p) % 9) + ".500;\n";
    // Repeats the first half, so profile numbers go back to 0 partway through the file.
    QByteArray restarts = groove.left(groove.size() / 2);
    restarts += restarts;
    QByteArray odd;
    const char* numbers[] = {"5", "3", "9", "9", "2", "12", "11", "40", "1", "41", "41", "3"};
    // Profile numbers cycle through the fixed list above, rising and falling. Every 23rd point
    // adds a text line, an empty-field line and a bad line, and every 61st adds a line of 70000
    // letters.
    for (int i = 0; i < 200; ++i) {
        odd += QByteArray::number(i % 17) + "; " + numbers[i % 12] + "; " + QByteArray::number(i % 5) + ";\n";
        if (i % 23 == 0)
            odd += "Phi=1 Error=0\n;;;\n1; x; 2;\n";
        if (i % 61 == 0)
            odd += QByteArray(70000, 'z') + "\n";
    }
    QTest::newRow("recorded") << groove;
    QTest::newRow("numbering restarts") << restarts;
    QTest::newRow("numbers up and down, other lines") << odd;
    // The last line has no closing newline.
    QTest::newRow("no line end at the end") << groove.chopped(1);
    // The first line of a later profile widens no range.
    QByteArray extremes;
    // Each pass writes profile p's first line and profile p+1's first line. So x -99 is profile
    // 18's first point and z 70 is profile 24's.
    for (int p = 0; p < 30; ++p)
        extremes += "0; " + QByteArray::number(p) + "; 1;\n" + (p == 17 ? "-99" : "1") + "; "
                    + QByteArray::number(p + 1) + "; " + (p == 23 ? "70" : "2") + ";\n";
    QTest::newRow("extremes on first lines") << extremes;
    // Two readers part this file where the second profile passes x = 0 at
    // its deepest point: only read whole is that point seen as measured.
    QByteArray before = "1.000; 0; 40.000;\n-1.000; 1; 40.000;\n";
    const QByteArray after = "0.000; 1; 90.000;\n1.000; 1; 40.000;\n";
    before.prepend(QByteArray(after.size() - before.size(), ' '));
    QTest::newRow("a profile parted where it passes 0") << before + after;
    QTest::newRow("empty") << QByteArray();
}

// Read in parts by several threads, a file gives the summary one reader
// gives: the same boundaries, counts and ranges.
void SurfaceRecordingTest::readersAgree()
{
    QFETCH(QByteArray, content);
    QVERIFY(putFile(m_path, content));
    QString error;
    // One opened file serves every summary below.
    const auto file = RecordingFile::open(m_path, &error);
    SurfaceSummary one;
    // The single-reader summary is the reference the split reads must match.
    QCOMPARE(summarizeRecording(*file, one, 1), ScanEnd::EndOfFile);
    for (int readers : {2, 3, 7}) {
        SurfaceSummary parts;
        QVector<qint64> reported;
        // Each split count must also give progress that never goes backwards.
        QCOMPARE(summarizeRecording(*file, parts, readers,
                                    [&](qint64 done, qint64) {
                                        reported << done;
                                        return true;
                                    }),
                 ScanEnd::EndOfFile);
        QVERIFY(std::is_sorted(reported.begin(), reported.end()));
        QCOMPARE(parts.index.entries(), one.index.entries());
        QCOMPARE(parts.index.count(), one.index.count());
        // The parts must join into an index with no gaps.
        QVERIFY(parts.index.isComplete());
        QCOMPARE(parts.rowCount, one.rowCount);
        QCOMPARE(parts.rowLength, one.rowLength);
        QCOMPARE(parts.columnCount, one.columnCount);
        QCOMPARE(parts.xMinimum, one.xMinimum);
        QCOMPARE(parts.xMaximum, one.xMaximum);
        QCOMPARE(parts.rowMinimum, one.rowMinimum);
        QCOMPARE(parts.rowMaximum, one.rowMaximum);
        QCOMPARE(parts.heightMinimum, one.heightMinimum);
        QCOMPARE(parts.heightMaximum, one.heightMaximum);
    }
    // This pins the single reader's own result as well, so the case cannot pass with the point
    // dropped by every reader count.
    if (QByteArray(QTest::currentDataTag()) == "a profile parted where it passes 0")
        QCOMPARE(one.heightMinimum, -90.0f);
}

void SurfaceRecordingTest::grid_data()
{
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<qint64>("columns");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<int>("gridColumns");
    // 100 × 2048 is 204800 items, within 512 × 512 = 262144, so nothing is reduced.
    QTest::newRow("fits") << qint64(100) << qint64(2048) << qint64(512 * 512) << 100 << 2048;
    QTest::newRow("square") << qint64(23999) << qint64(2048) << qint64(512 * 512) << 512 << 512;
    // 200 rows are kept, and columns become 262144 / 200 = 1310.72, rounded down to 1310.
    QTest::newRow("few rows get more columns") << qint64(200) << qint64(2048) << qint64(512 * 512) << 200 << 1310;
    QTest::newRow("one column") << qint64(1000000) << qint64(1) << qint64(1024) << 1024 << 1;
    QTest::newRow("one row") << qint64(1) << qint64(1000000) << qint64(1024) << 1 << 1024;
    // With no rows the grid has no columns either.
    QTest::newRow("nothing") << qint64(0) << qint64(5) << qint64(1024) << 0 << 0;
}

void SurfaceRecordingTest::grid()
{
    QFETCH(qint64, rows);
    QFETCH(qint64, columns);
    QFETCH(qint64, budget);
    QFETCH(int, gridRows);
    QFETCH(int, gridColumns);
    const SurfaceGrid grid = surfaceGrid(rows, columns, budget);
    QCOMPARE(grid.rows, gridRows);
    QCOMPARE(grid.columns, gridColumns);
    // The grid never holds more items than the budget.
    QVERIFY(qint64(grid.rows) * grid.columns <= budget);
}

void SurfaceRecordingTest::budget_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("points");
    QTest::addColumn<qint64>("budget");
    QTest::newRow("rows and columns reduced") << 301 << 400 << qint64(100 * 100);
    QTest::newRow("rows reduced") << 1001 << 10 << qint64(40 * 10);
    QTest::newRow("columns reduced") << 6 << 3000 << qint64(5 * 600);
}

// Never more items than the budget, rows sampled evenly from the first to the
// last, and the axis ranges those of the whole file.
void SurfaceRecordingTest::budget()
{
    QFETCH(int, profiles);
    QFETCH(int, points);
    QFETCH(qint64, budget);
    QVERIFY(writeGrooveRecording(m_path, profiles, points));
    SurfaceData whole;
    // A budget of 2^30 items loads every point, giving a full-detail reference. The second budget
    // member, the memory check, is left empty.
    QVERIFY(loadSurface(m_path, whole, {qint64(1) << 30, {}}).loaded());
    SurfaceData data;
    QVERIFY(loadSurface(m_path, data, {budget, {}}).loaded());

    const SurfaceGrid grid = surfaceGrid(profiles, points, budget);
    QCOMPARE(data.rows->size(), grid.rows);
    QVERIFY(qint64(grid.rows) * grid.columns <= budget);
    // Makes sure each case really reduces something.
    QVERIFY(grid.rows < profiles || grid.columns < points);
    const SurfaceSummary& all = summaryOf(whole);
    const SurfaceSummary& summary = summaryOf(data);
    QCOMPARE(summary.xMinimum, all.xMinimum);
    QCOMPARE(summary.xMaximum, all.xMaximum);
    QCOMPARE(summary.heightMinimum, all.heightMinimum);
    QCOMPARE(summary.heightMaximum, all.heightMaximum);
    // The ranges and counts come from the whole file, even though only some rows were built.
    QCOMPARE(summary.rowMaximum, float(profiles - 1));
    QCOMPARE(summary.rowCount, profiles);
    QCOMPARE(summary.rowLength, points);

    // Rows: the first and the last profile of the surface, spaced evenly.
    QVector<float> rowNumbers;
    for (const QSurfaceDataRow* row : *data.rows) {
        QCOMPARE(row->size(), grid.columns);
        // An item's z is its profile number.
        rowNumbers << row->first().z();
    }
    QCOMPARE(rowNumbers.first(), 0.0f);
    QCOMPARE(rowNumbers.last(), float(profiles - 1));
    // Every case here gives more than one grid row. Each step between chosen rows must be within 1
    // of this spacing, because profile numbers are whole.
    const float spacing = float(profiles - 1) / float(grid.rows - 1);
    for (int r = 1; r < rowNumbers.size(); ++r)
        QVERIFY(qAbs(rowNumbers[r] - rowNumbers[r - 1] - spacing) <= 1.0f);
    // Columns: the row's first and last point, x rising in between.
    for (int r = 0; r < data.rows->size(); ++r) {
        const QSurfaceDataRow& row = *data.rows->at(r);
        // whole holds every profile in order, so a row's profile number is also its index there.
        const QSurfaceDataRow& full = *whole.rows->at(int(row.first().z()));
        QCOMPARE(row.first().position(), full.first().position());
        QCOMPARE(row.last().position(), full.last().position());
        // x must rise strictly along a reduced row, with no repeated or reordered columns.
        for (int c = 1; c < row.size(); ++c)
            QVERIFY(row.at(c).x() > row.at(c - 1).x());
    }
}

// A window within the budget comes back whole: every profile, every point.
void SurfaceRecordingTest::windowShowsFullDetail()
{
    // 400 × 2048 = 819200 items, more than the default budget allows, so the first load is
    // reduced.
    QVERIFY(writeGrooveRecording(m_path, 400, 2048));
    SurfaceData data;
    QVERIFY(loadSurface(m_path, data).loaded());
    QVERIFY(data.rows->first()->size() < 2048); // reduced

    SurfaceData narrow;
    // Rows 150 to 249 and columns 0 to 2047 inclusive make 100 rows of 2048 points.
    const SurfaceWindow window{150, 249, 0, 2047};
    QVERIFY(buildSurface(data.source, window, narrow).loaded());
    QCOMPARE(narrow.window, window);
    QCOMPARE(narrow.rows->size(), 100);
    SurfaceData whole;
    QVERIFY(loadSurface(m_path, whole, {qint64(1) << 30, {}}).loaded());
    // Mismatches are counted and compared once at the end, so a failure reports the total in one
    // check.
    int wrong = 0;
    for (int r = 0; r < 100; ++r) {
        wrong += narrow.rows->at(r)->size() != 2048;
        for (int j = 0; j < 2048; ++j)
            wrong += narrow.rows->at(r)->at(j).position() != whole.rows->at(150 + r)->at(j).position();
    }
    QCOMPARE(wrong, 0);

    // Columns narrow alike; a window beyond the file is cut to it.
    QVERIFY(buildSurface(data.source, {390, 500, 1000, 1009}, narrow).loaded());
    QCOMPARE(narrow.window, (SurfaceWindow{390, 399, 1000, 1009}));
    QCOMPARE(narrow.rows->size(), 10);
    // The last item of the last row is profile 399, column 1009.
    QCOMPARE(narrow.rows->at(9)->at(9).position(), whole.rows->at(399)->at(1009).position());
}

// One point of each profile stands 5 mm above its noisy neighbours. Columns
// reduced four to one keep it in every row, and the noise around it comes out
// no rougher than it was.
void SurfaceRecordingTest::reductionKeepsTheBurrNotTheNoise()
{
    // (i*37 + p*11) % 7 - 3 lies between -3 and 3, so the noise stays within ±0.009 around 50.
    const auto noise = [](int p, int i) { return ((i * 37 + p * 11) % 7 - 3) * 0.003; };
    QVector<QVector<QPointF>> profiles;
    for (int p = 0; p < 10; ++p) {
        QVector<QPointF> profile;
        for (int i = 0; i < 2000; ++i)
            profile << QPointF(1.0 + i * 0.01, i == 1001 + p ? 45.0 : 50.0 + noise(p, i));
        profiles << profile;
    }
    record(m_path, profiles);
    SurfaceData data;
    // A budget of 5000 gives 10 rows of 500 columns, so 2000 points are reduced four to one.
    QVERIFY(loadSurface(m_path, data, {10 * 500, {}}).loaded());
    QCOMPARE(data.rows->size(), 10);
    // Population standard deviation of the given heights.
    const auto spread = [](const QVector<double>& heights) {
        double mean = 0, square = 0;
        for (double h : heights)
            mean += h / heights.size();
        for (double h : heights)
            square += (h - mean) * (h - mean) / heights.size();
        return std::sqrt(square);
    };
    for (int r = 0; r < 10; ++r) {
        const QSurfaceDataRow& row = *data.rows->at(r);
        QCOMPARE(row.size(), 500);
        float highest = -1000;
        QVector<double> shown, written;
        for (const QSurfaceDataItem& item : row) {
            highest = qMax(highest, item.y());
            // Below -46 leaves out the burr at -45 and keeps the noise around -50.
            if (item.y() < -46)
                shown << item.y();
        }
        for (int i = 0; i < 2000; ++i)
            written << -(50.0 + noise(r, i));
        QCOMPARE(highest, -45.0f);
        // Reduced noise must spread strictly less than the raw noise, so a column does not just
        // show single raw points.
        QVERIFY2(spread(shown) < spread(written), qPrintable(QString("%1 against %2").arg(spread(shown)).arg(spread(written))));
    }
}

void SurfaceRecordingTest::zeroPoints_data()
{
    QTest::addColumn<bool>("pixel");
    QTest::addColumn<QVector<QPointF>>("profile"); // x, z; written for three profiles
    QTest::addColumn<QVector<QPointF>>("items");   // x, height of every row
    QTest::addColumn<float>("heightMaximum");
    QTest::addColumn<float>("xMinimum");
    const QVector<QPointF> groove{{-2, 50}, {-1, 51}, {0, 52}, {1, 51}, {2, 50}};

    QTest::newRow("valid") << false << groove << QVector<QPointF>{{-2, -50}, {-1, -51}, {0, -52}, {1, -51}, {2, -50}}
                           << -50.0f << -2.0f;
    // Points 2 and 3 are written as (0, 0). Point 2 takes its nearest valid neighbour, point 1
    // (-1, -51). Point 3 takes point 4 (2, -50), which is one step away against two.
    QTest::newRow("x and z 0 takes the nearest")
        << false << QVector<QPointF>{{-2, 50}, {-1, 51}, {0, 0}, {0, 0}, {2, 50}}
        << QVector<QPointF>{{-2, -50}, {-1, -51}, {-1, -51}, {2, -50}, {2, -50}} << -50.0f << -2.0f;
    // The z-0 points at indices 0, 3 and 4 take (-1, -51) and (0, -52). So the maximum height is
    // -51, not 0, and xMinimum is -1, not -2.
    QTest::newRow("z 0 is no height") << false << QVector<QPointF>{{-2, 0}, {-1, 51}, {0, 52}, {1, 0}, {2, 0}}
                                      << QVector<QPointF>{{-1, -51}, {-1, -51}, {0, -52}, {0, -52}, {0, -52}}
                                      << -51.0f << -1.0f;
    // A region narrower than the line: x written as 0 beyond it, with the
    // height measured there. No wall at x = 0, and its heights widen nothing.
    QTest::newRow("x clipped in millimetres")
        << false << QVector<QPointF>{{0, 60}, {-1, 51}, {-0.5, 52}, {0.5, 51}, {0, 40}}
        << QVector<QPointF>{{-1, -51}, {-1, -51}, {-0.5, -52}, {0.5, -51}, {0.5, -51}} << -51.0f << -1.0f;
    // In pixels every point is kept as written, so 40 sets heightMaximum and 0 sets xMinimum.
    QTest::newRow("pixel x 0 is a column") << true << QVector<QPointF>{{0, 60}, {1, 51}, {2, 52}, {3, 51}, {4, 40}}
                                           << QVector<QPointF>{{0, -60}, {1, -51}, {2, -52}, {3, -51}, {4, -40}}
                                           << -40.0f << 0.0f;
}

// Points written as 0 stand in no spike and widen no range.
void SurfaceRecordingTest::zeroPoints()
{
    QFETCH(bool, pixel);
    QFETCH(QVector<QPointF>, profile);
    QFETCH(QVector<QPointF>, items);
    QFETCH(float, heightMaximum);
    QFETCH(float, xMinimum);
    const QString path = pixel ? m_pixelPath : m_path;
    // Three identical profiles, so every row must match items.
    record(path, {profile, profile, profile});
    SurfaceData data;
    QVERIFY(loadSurface(path, data).loaded());
    // The unit follows the path that was chosen.
    QCOMPARE(summaryOf(data).unit, pixel ? ProfileUnit::Pixel : ProfileUnit::Millimetre);
    QCOMPARE(summaryOf(data).heightMaximum, heightMaximum);
    QCOMPARE(summaryOf(data).xMinimum, xMinimum);
    QCOMPARE(data.rows->size(), 3);
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < items.size(); ++j)
            QCOMPARE(itemAt(data, r, j), QVector3D(float(items[j].x()), float(items[j].y()), float(r)));
}

// A profile seen nowhere (every point 0) lies where its neighbour lies.
void SurfaceRecordingTest::rowWithoutValidPoints()
{
    const QVector<QPointF> seen{{-1, 40}, {0, 41}, {1, 40}};
    // Every point is written as (0, 0).
    const QVector<QPointF> unseen{{0, 0}, {0, 0}, {0, 0}};
    record(m_path, {unseen, seen, unseen, unseen, QVector<QPointF>{{-1, 42}, {0, 43}, {1, 42}}, seen});
    SurfaceData data;
    QVERIFY(loadSurface(m_path, data).loaded());
    QCOMPARE(data.rows->size(), 6);
    // Row 0 takes row 1, the next one that was seen. Row 2 takes row 1 (one step back) rather than
    // row 4 (two steps ahead). Row 3 takes row 4.
    const float from[] = {1, 1, 1, 4, 4, 5}; // the rows whose positions each row takes
    for (int r = 0; r < 6; ++r)
        for (int j = 0; j < 3; ++j) {
            const QVector3D model = itemAt(data, int(from[r]), j);
            // Only x and height are borrowed. Each row keeps its own profile number as z.
            QCOMPARE(itemAt(data, r, j), QVector3D(model.x(), model.y(), float(r)));
        }
    // The unseen rows add no height of 0 to the range.
    QCOMPARE(summaryOf(data).heightMaximum, -40.0f);
}

// A surface whose memory cannot be had is not built; what was there stays.
void SurfaceRecordingTest::outOfMemory()
{
    QVERIFY(writeGrooveRecording(m_path, 20, 30));
    SurfaceData data;
    qint64 asked = -1;
    // The check receives the item count to be allocated and refuses by returning false.
    const SurfaceBudget budget{100, [&](qint64 items) {
                                   asked = items;
                                   return false;
                               }};
    const SurfaceLoadResult result = loadSurface(m_path, data, budget);
    QCOMPARE(result.status, SurfaceLoadStatus::OutOfMemory);
    // The check was asked for no more than the 100-item budget, although 20 × 30 = 600 points were
    // recorded.
    QVERIFY(asked > 0 && asked <= 100);
    // data was empty before the call and stays empty.
    QVERIFY(!data.rows);
    // The plain check accepts 1000 items, so the refusal came from the lambda alone.
    QVERIFY(rendererMemoryAvailable(1000));
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(SurfaceRecordingTest)
#include "tst_surfacerecording.moc"
