/*
 * Tests the text recording format and the RecordingWriter that uses it. The formatter is checked
 * byte for byte against C printf in the C locale, over rounding ties, non-finite values, every
 * pixel height and random doubles. recordedValue and recordedFloats are checked to round-trip
 * through that text. recordingFileName and recordingFormatFor are checked to agree with each
 * other. The writer tests drive start, writeProfile or writeProduct, stop and takeFailure in a
 * fresh temporary directory for each test, covering the profile limit, appending to an existing
 * file, unopenable paths, a full device, a size limit reached mid-profile and a removed file.
 */
#include "../files/filelimit.h"
#include "recordingformat.h"
#include "recordingwriter.h"
#include "testfiles.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <random>

namespace {

// The line as C's printf writes it in the C locale, whatever the process's.
QByteArray printfLine(double x, int number, double z)
{
    // The C locale is made once and kept for the whole run. uselocale switches only the calling
    // thread, and the previous locale is put back before returning, so other code keeps its own
    // locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);
    char buffer[2 * kMaxPointLineSize];
    // The line end is appended through %s so the expected bytes end exactly as formatPointLine's
    // lines do.
    const int size = std::snprintf(buffer, sizeof buffer, "%.3f; %d; %.3f;%s", x, number, z, kRecordingLineEnd);
    uselocale(previous);
    return QByteArray(buffer, size);
}

QByteArray formattedLine(double x, int number, double z)
{
    char buffer[kMaxPointLineSize];
    // formatPointLine returns the number of bytes it wrote, line end included, so the buffer is
    // cut at that length rather than read as a C string.
    return QByteArray(buffer, formatPointLine(buffer, x, number, z));
}

} // namespace

class TestRecordingWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pointLine_data();
    void pointLine();
    void pointLineIsPrintfs_data();
    void pointLineIsPrintfs();
    void pointLineIsPrintfsForEveryPixelHeight();
    void recordedValueIsTheLinesNumber();
    void fileName_data();
    void fileName();
    void profilesInPixelAndMillimetre();
    void limitStopsWritingButNotRecording();
    void sameFileIsExtended();
    void productResults();
    void unopenablePath_data();
    void unopenablePath();
    void failureOnFirstWriteIsReportedOnce();
    void failureMidProfileKeepsWholeLines();
    void removedFileStopsWriting();

private:
    QString path(const QString& name = "rec.txt") const { return m_dir->filePath(name); }
    // Each literal gets kRecordingLineEnd after it, so {"a", "b"} gives a, end, b, end, which is
    // how a file of whole lines ends.
    static QByteArray lines(std::initializer_list<const char*> list);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRecordingWriter::initTestCase()
{
    // A decimal comma anywhere would show up in the lines.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestRecordingWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestRecordingWriter::lines(std::initializer_list<const char*> list)
{
    QByteArray bytes;
    for (const char* line : list)
        bytes += QByteArray(line) + kRecordingLineEnd;
    return bytes;
}

void TestRecordingWriter::pointLine_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("z");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("example") << 12.5 << 0 << 3.125 << QByteArray("12.500; 0; 3.125;");
    // 40 * 0.0625 is the plot's z for a raw height of 40, that is 40 / 16 = 2.5.
    QTest::newRow("pixel z 40 / 16") << 1023.0 << 17 << 40 * 0.0625 << QByteArray("1023.000; 17; 2.500;");
    QTest::newRow("negative") << -12.5 << 3 << -0.25 << QByteArray("-12.500; 3; -0.250;");
    QTest::newRow("no thousands separator") << 1234567.0 << 123456 << 0.0 << QByteArray("1234567.000; 123456; 0.000;");
    // 0.1 + 0.2 is slightly above 0.3 and still prints 0.300; 2.0004999 stays below the half and
    // rounds down; the number column takes INT_MAX unchanged.
    QTest::newRow("rounds to three decimals") << 0.1 + 0.2 << 2147483647 << 2.0004999 << QByteArray("0.300; 2147483647; 2.000;");
    // The carry runs through every digit, so the integer part grows from 9 to 10.
    QTest::newRow("rounds up") << 9.9996 << 1 << -9.9996 << QByteArray("10.000; 1; -10.000;");
}

void TestRecordingWriter::pointLine()
{
    QFETCH(double, x);
    QFETCH(int, number);
    QFETCH(double, z);
    QFETCH(QByteArray, line);
    char buffer[kMaxPointLineSize];
    const int size = formatPointLine(buffer, x, number, z);
    QCOMPARE(QByteArray(buffer, size), line + kRecordingLineEnd);

    // And the reader's side takes it back.
    PointLine point;
    // The reader is given the same size, line end included.
    QVERIFY(parsePointLine(buffer, size, &point));
    QCOMPARE(point.profile, double(number));
    // Three decimals leave at most half a thousandth of error in either coordinate.
    QVERIFY(std::fabs(point.x - x) <= 0.0005 && std::fabs(point.z - z) <= 0.0005);
}

void TestRecordingWriter::pointLineIsPrintfs_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("z");
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    QTest::newRow("zero") << 0.0 << 0 << 0.0;
    QTest::newRow("negative zero") << -0.0 << 1 << -0.0;
    QTest::newRow("negative, rounds to zero") << -0.0004 << 2 << -1e-300;
    // 0.0625 is exact in binary and lies exactly halfway between 0.062 and 0.063, so the formatter
    // has to break the tie the way printf does.
    QTest::newRow("tie, to even below") << 0.0625 << 3 << 0.3125;
    QTest::newRow("tie, to even above") << 0.1875 << 4 << -0.4375;
    // 1.0005 is a tie only in decimal; its binary value lies off the half, so it must round by its
    // real bits.
    QTest::newRow("tie in decimal only") << 1.0005 << 5 << 2.0015;
    QTest::newRow("tie, odd digit") << 1023.9375 << 6 << -1023.9375;
    QTest::newRow("rounds up a digit") << 9.9995 << 7 << 99.9999;
    QTest::newRow("float values") << double(0.1f) << 8 << double(-250.0001f);
    QTest::newRow("large") << 123456789.0125 << 9 << 9007199254740993.0;
    QTest::newRow("either side of 1e15") << std::nextafter(1e15, 0.0) << 12 << -1e15;
    QTest::newRow("half a thousandth, tiny") << 0.0005 << 13 << -std::nextafter(0.0005, 0.0);
    QTest::newRow("subnormal") << 4.9e-324 << 14 << -2.2e-310;
    QTest::newRow("huge") << 1e300 << INT_MAX << -DBL_MAX;
    QTest::newRow("tiny") << DBL_MIN << INT_MIN << 4.9e-324;
    QTest::newRow("not a number") << nan << 10 << -nan;
    QTest::newRow("infinite") << inf << 11 << -inf;
}

// The writer formats with to_chars; the lines are those of printf's
// "%.3f; %d; %.3f;" in the C locale, byte for byte.
void TestRecordingWriter::pointLineIsPrintfs()
{
    QFETCH(double, x);
    QFETCH(int, number);
    QFETCH(double, z);
    QCOMPARE(formattedLine(x, number, z), printfLine(x, number, z));
}

// Every z a pixel profile can record (raw / 16), a spread of millimetre
// values as floats and as doubles, values on and next to the rounding
// boundaries, and doubles of any bit pattern up to about 1e23.
void TestRecordingWriter::pointLineIsPrintfsForEveryPixelHeight()
{
    int differing = 0;
    QByteArray first;
    const auto check = [&](double x, int number, double z) {
        const QByteArray ours = formattedLine(x, number, z);
        const QByteArray theirs = printfLine(x, number, z);
        // Every difference is counted, but only the first is kept for the failure message.
        if (ours != theirs && differing++ == 0)
            first = ours + " against " + theirs;
    };
    // Covers every 16-bit raw value; a negative raw height is recorded as z 0, as the plot draws
    // it.
    for (int raw = -32768; raw <= 32767; ++raw)
        check(raw, raw, raw < 0 ? 0.0 : raw * 0.0625);
    // A fixed seed makes each run check the same values.
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> millimetres(-300.0, 700.0);
    std::uniform_int_distribution<int> thousandths(-300000, 700000);
    for (int i = 0; i < 200000; ++i) {
        check(double(float(millimetres(random))), i, millimetres(random));
        // Exactly on and next to the rounding boundaries.
        const double boundary = (thousandths(random) + 0.5) / 1000.0;
        check(boundary, i, std::nextafter(boundary, HUGE_VAL));
        // The 11 exponent bits are cleared and then set to a value below 1100. This keeps a random
        // sign and mantissa but never produces infinity or NaN, and the values reach from
        // subnormals up to about 2^77, roughly 1.5e23.
        const uint64_t bits = random() & ~(uint64_t(0x7FF) << 52);
        const uint64_t exponent = random() % 1100;
        double any;
        const uint64_t pattern = bits | (exponent << 52);
        std::memcpy(&any, &pattern, sizeof any);
        check(any, i, -any);
    }
    QVERIFY2(differing == 0, qPrintable(QString::number(differing) + " lines differ, first: " + first));
}

// The number a line holds, as HDF5 keeps it: formatted, the same text as the
// value's; read back, itself; and for the magnitudes a recording has (below
// 16,384) a float of it still formats to that text.
void TestRecordingWriter::recordedValueIsTheLinesNumber()
{
    int differing = 0;
    QString first;
    std::vector<double> all;
    const auto check = [&](double value) {
        all.push_back(value);
        const double held = recordedValue(value);
        const QByteArray line = formattedLine(value, 0, value);
        PointLine point;
        // Four conditions must hold. First, held formats to the same text as value. Second,
        // recordedValue maps held to itself, and a NaN stays NaN. Third, below 1e7 the parsed line
        // gives back exactly held, sign included. Fourth, below 16384 a float of held still
        // formats to the same text.
        const bool same = formattedLine(held, 0, held) == line
                          && (std::isnan(value) ? std::isnan(held) : recordedValue(held) == held)
                          && (std::fabs(value) >= 1e7 || std::isnan(value)
                              || (parsePointLine(line.constData(), line.size() - 1, &point) && point.x == held
                                  && std::signbit(point.x) == std::signbit(held)))
                          && (std::fabs(value) >= 16384 || std::isnan(value)
                              || formattedLine(double(float(held)), 0, 0) == formattedLine(value, 0, 0));
        // Only the first five failing values go into the message.
        if (!same && differing++ < 5)
            first += QString::number(value, 'g', 17) + " holds " + QString::number(held, 'g', 17) + "; ";
    };
    for (double special : {0.0, -0.0, -0.0004, 0.0005, -0.0005, 0.0625, 1.0005, 2.0015, 9.9995, 16383.9995,
                           -1e-300, 4.9e-324, 1e15, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")})
        check(special);
    for (int raw = -32768; raw <= 32767; ++raw)
        check(raw * 0.0625);
    std::mt19937_64 random(30);
    std::uniform_real_distribution<double> millimetres(-300.0, 700.0);
    // Half-thousandth boundaries up to ±16,000, inside the 16,384 range for which the float
    // condition is checked.
    std::uniform_int_distribution<int> thousandths(-16000000, 16000000);
    for (int i = 0; i < 200000; ++i) {
        check(double(float(millimetres(random))));
        check(millimetres(random));
        const double boundary = (thousandths(random) + 0.5) / 1000.0;
        check(boundary);
        check(std::nextafter(boundary, HUGE_VAL));
        check(std::nextafter(boundary, -HUGE_VAL));
        const uint64_t bits = random() & ~(uint64_t(0x7FF) << 52);
        const uint64_t pattern = bits | ((random() % 1100) << 52);
        double any;
        std::memcpy(&any, &pattern, sizeof any);
        check(any);
    }
    QVERIFY2(differing == 0, qPrintable(QString::number(differing) + " values differ, first: " + first));

    // Many at once, as the HDF5 writer takes them: the same floats, bit for
    // bit, in runs of every length and with the odd value among plain ones.
    std::vector<float> floats(all.size());
    // Run lengths go 1, 2, …, 11 and then start again at 1, and n clips the last run to what is
    // left.
    for (size_t from = 0, length = 1; from < all.size(); from += length, length = length % 11 + 1) {
        const size_t n = std::min(length, all.size() - from);
        recordedFloats(all.data() + from, floats.data() + from, int(n));
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const float want = float(recordedValue(all[i]));
        // Bits are compared with memcmp so that 0.0 and -0.0 count as different, while any NaN is
        // accepted as matching a NaN.
        if (std::memcmp(&floats[i], &want, sizeof want) != 0 && !(std::isnan(want) && std::isnan(floats[i])))
            QFAIL(qPrintable(QString::number(all[i], 'g', 17) + " gives " + QString::number(floats[i], 'g', 9)));
    }
}

void TestRecordingWriter::fileName_data()
{
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<bool>("hdf5");
    QTest::addColumn<QString>("name");
    QTest::newRow("pixel") << 2 << false << "/data/profile_pixel_20240305-070809.txt";
    QTest::newRow("mm") << 4 << false << "/data/profile_mm_20240305-070809.txt";
    QTest::newRow("product") << 9 << false << "/data/profile_mm_20240305-070809.txt";
    QTest::newRow("image") << 1 << false << "/data/profile_mm_20240305-070809.txt";
    QTest::newRow("HDF5") << 4 << true << "/data/profile_mm_20240305-070809.h5";
    QTest::newRow("HDF5 pixel") << 2 << true << "/data/profile_pixel_20240305-070809.h5";
}

void TestRecordingWriter::fileName()
{
    QFETCH(int, dataMode);
    QFETCH(bool, hdf5);
    QFETCH(QString, name);
    const QDateTime start(QDate(2024, 3, 5), QTime(7, 8, 9));
    const RecordingFormat format = hdf5 ? RecordingFormat::Hdf5 : RecordingFormat::Text;
    // Mode 2 names the file "pixel"; every other mode shown here gives "mm". The start time
    // appears as yyyyMMdd-hhmmss.
    QCOMPARE(recordingFileName("/data", dataMode, start, format), name);
    // And the name tells the format again.
    RecordingFormat told = RecordingFormat(-1);
    QVERIFY(recordingFormatFor(name, &told));
    QCOMPARE(told, format);
    // An extension that is neither .txt nor .h5 gives false.
    QVERIFY(!recordingFormatFor("/data/profile_mm_20240305-070809.ply", &told));
}

// Each profile is in the file as soon as writeProfile returns, before stop.
void TestRecordingWriter::profilesInPixelAndMillimetre()
{
    RecordingWriter writer;
    QVERIFY2(writer.start(path(), 1000), qPrintable(writer.errorString()));
    QVERIFY(writer.isRecording());
    QCOMPARE(fileBytes(path()), QByteArray()); // created empty, as for an image mode

    // Pixel values as the plot shows them: z = raw / 16, negative raw z as 0.
    QVERIFY(writer.writeProfile(QVector<double>{0, 1, 2}, QVector<double>{40 * 0.0625, 0, 1000 * 0.0625}));
    QCOMPARE(fileBytes(path()), lines({"0.000; 0; 2.500;", "1.000; 0; 0.000;", "2.000; 0; 62.500;"}));

    // Millimetre values, an out-of-range x already replaced by 0.
    QVERIFY(writer.writeProfile(QVector<double>{-20.0, 20.0, 0}, QVector<double>{5.25, -3.0625, 7}));
    QCOMPARE(writer.savedProfileCount(), 2);
    QCOMPARE(fileBytes(path()), lines({"0.000; 0; 2.500;", "1.000; 0; 0.000;", "2.000; 0; 62.500;",
                                       "-20.000; 1; 5.250;", "20.000; 1; -3.062;", "0.000; 1; 7.000;"}));
    writer.stop();
    QVERIFY(!writer.isRecording());
    // Once stopped, writeProfile returns false and the count stays at 2.
    QVERIFY(!writer.writeProfile(QVector<double>{1}, QVector<double>{1}));
    QCOMPARE(writer.savedProfileCount(), 2);
}

void TestRecordingWriter::limitStopsWritingButNotRecording()
{
    RecordingWriter writer;
    QVERIFY(writer.start(path(), 3));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(writer.writeProfile(QVector<double>{double(i)}, QVector<double>{0.5}), i < 3);
    QCOMPARE(writer.savedProfileCount(), 3);
    // Reaching the limit neither ends the recording nor counts as a failure.
    QVERIFY(writer.isRecording());
    QVERIFY(!writer.hasFailed());
    QCOMPARE(fileBytes(path()), lines({"0.000; 0; 0.500;", "1.000; 1; 0.500;", "2.000; 2; 0.500;"}));

    // A limit of 0 still opens and creates the file, but no profile is ever written to it;
    // starting again without a stop moves the writer to the new file.
    QVERIFY(writer.start(path("none.txt"), 0));
    QVERIFY(!writer.writeProfile(QVector<double>{1}, QVector<double>{1}));
    QCOMPARE(fileBytes(path("none.txt")), QByteArray());
}

void TestRecordingWriter::sameFileIsExtended()
{
    RecordingWriter writer;
    QVERIFY(writer.start(path(), 100));
    writer.writeProfile(QVector<double>{1}, QVector<double>{1});
    writer.writeProfile(QVector<double>{2}, QVector<double>{2});
    writer.stop();
    // A start on the same path appends to the file. The count and the numbering restart at 0, so
    // the third line carries profile number 0.
    QVERIFY(writer.start(path(), 100));
    QCOMPARE(writer.savedProfileCount(), 0);
    writer.writeProfile(QVector<double>{3}, QVector<double>{3});
    writer.stop();
    QCOMPARE(fileBytes(path()), lines({"1.000; 0; 1.000;", "2.000; 1; 2.000;", "3.000; 0; 3.000;"}));
}

void TestRecordingWriter::productResults()
{
    RecordingWriter writer;
    QVERIFY(writer.start(path(), 1000));
    QVector<double> x(100), z(100);
    for (int i = 0; i < 100; ++i)
        x[i] = i - 50, z[i] = i * 0.5;
    // Each product writes its 100 point lines and then its result text as one more line, 101 lines
    // per product.
    const QByteArray first = "Phi=145.000 Cx=-0.819 Cy=0.574 B=3.0 Error=0 Phi=45.000 Cx=0.707 Cy=0.707 B=1.0 Error=0 DiffAngle=100.000 ";
    const QByteArray second = "Phi=0 Cx=0 Cy=0 B=0 Error=3; DiffAngle=0";
    QVERIFY(writer.writeProduct(x, z, first));
    QVERIFY(writer.writeProduct(x, z, second));
    QCOMPARE(writer.savedProfileCount(), 2);
    writer.stop();

    const QList<QByteArray> fileLines = fileBytes(path()).split('\n');
    QCOMPARE(fileLines.size(), 203); // 202 lines and what follows the last line end
    QCOMPARE(fileLines.last(), QByteArray());
    for (int result = 0; result < 2; ++result) {
        // Product result starts at line result * 101.
        const int base = result * 101;
        QCOMPARE(fileLines[base], QByteArray("-50.000; %1; 0.000;").replace("%1", QByteArray::number(result)));
        QCOMPARE(fileLines[base + 99], QByteArray("49.000; %1; 49.500;").replace("%1", QByteArray::number(result)));
    }
    // The text is written as given, trailing space included, along with the semicolon inside the
    // second result.
    QCOMPARE(fileLines[100], first);
    QCOMPARE(fileLines[201], second);
}

void TestRecordingWriter::unopenablePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << "nowhere/rec.txt";
    QTest::newRow("a folder") << "folder";
}

void TestRecordingWriter::unopenablePath()
{
    QFETCH(QString, name);
    // Made for both rows; in the "folder" row the path names this directory, which cannot be
    // opened as a file.
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    RecordingWriter writer;
    QVERIFY(!writer.start(path(name), 10));
    QVERIFY(!writer.isRecording());
    QVERIFY2(writer.errorString().contains(path(name)), qPrintable(writer.errorString()));
    // After the path the message must carry a reason of more than three characters.
    QVERIFY(writer.errorString().section(path(name), 1).trimmed().size() > 3);
    QVERIFY(!writer.writeProfile(QVector<double>{1}, QVector<double>{1}));
    QCOMPARE(writer.savedProfileCount(), 0);
    QVERIFY(!writer.takeFailure(nullptr)); // told by start, not again later
}

void TestRecordingWriter::failureOnFirstWriteIsReportedOnce()
{
    // /dev/full can be opened, but every write to it fails for lack of space.
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    RecordingWriter writer;
    // start succeeds because opening works; the failure first shows when data is written.
    QVERIFY(writer.start("/dev/full", 10));
    QVERIFY(!writer.writeProfile(QVector<double>{1, 2}, QVector<double>{1, 2}));
    QVERIFY(writer.hasFailed());
    QCOMPARE(writer.savedProfileCount(), 0);

    QString message;
    QVERIFY(writer.takeFailure(&message));
    QVERIFY2(message.contains("/dev/full"), qPrintable(message));
    // takeFailure hands out the message once. Later writes return false without raising a new
    // failure to take.
    QVERIFY(!writer.takeFailure(&message));
    QVERIFY(!writer.writeProduct(QVector<double>{1}, QVector<double>{1}, "text"));
    QVERIFY(!writer.takeFailure(&message));
    writer.stop();
}

// A full disk in the middle of a profile: the lines before stay, the line it
// cut is taken out again, nothing is written twice or after.
void TestRecordingWriter::failureMidProfileKeepsWholeLines()
{
#ifdef ORVANE_HAVE_FILE_SIZE_LIMIT
    RecordingWriter writer;
    QVERIFY(writer.start(path(), 10));
    QVERIFY(writer.writeProfile(QVector<double>{1, 2}, QVector<double>{1, 2}));
    const QByteArray before = fileBytes(path());
    bool written = true;
    {
        FileSizeLimit limit(rlim_t(before.size()) + 30); // the third profile's first line, and a cut second
        QVERIFY(limit.isActive());
        // The limit lives only in this scope, so it is lifted before the file is read back.
        written = writer.writeProfile(QVector<double>{3, 4, 5}, QVector<double>{3, 4, 5});
    }
    QVERIFY(!written);
    QVERIFY(writer.hasFailed());
    QCOMPARE(writer.savedProfileCount(), 1);
    // The cut second line is taken out and the whole first line of the third profile stays, yet
    // the count remains 1 because that profile did not complete.
    QCOMPARE(fileBytes(path()), before + lines({"3.000; 1; 3.000;"}));

    // After a failure nothing more reaches the file.
    QVERIFY(!writer.writeProfile(QVector<double>{6}, QVector<double>{6}));
    QCOMPARE(fileBytes(path()), before + lines({"3.000; 1; 3.000;"}));
    QString message;
    QVERIFY(writer.takeFailure(&message));
    QVERIFY2(message.contains(path()), qPrintable(message));
    QVERIFY(!writer.takeFailure(&message));

    // A new start clears the failure.
    QVERIFY(writer.start(path("next.txt"), 10));
    QVERIFY(!writer.hasFailed());
    QVERIFY(writer.writeProfile(QVector<double>{1}, QVector<double>{1}));
#else
    QSKIP("needs a file size limit");
#endif
}

void TestRecordingWriter::removedFileStopsWriting()
{
    RecordingWriter writer;
    QVERIFY(writer.start(path(), 10));
    QVERIFY(writer.writeProfile(QVector<double>{1}, QVector<double>{1}));
    // Some platforms do not allow deleting a file that is held open; the test is skipped there.
    if (!QFile::remove(path()))
        QSKIP("an open file cannot be removed here");
    // The write after the removal fails and is reported through takeFailure.
    QVERIFY(!writer.writeProfile(QVector<double>{2}, QVector<double>{2}));
    QString message;
    QVERIFY(writer.takeFailure(&message));
    QVERIFY2(message.contains(path()), qPrintable(message));
    QVERIFY(!QFile::exists(path()));
    writer.stop();
    // Neither the failed write nor stop creates the file again.
    QVERIFY(!QFile::exists(path()));
}

QTEST_GUILESS_MAIN(TestRecordingWriter)
#include "tst_recordingwriter.moc"
