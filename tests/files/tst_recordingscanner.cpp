// The one reader of recordings: lines under the two rules, profile
// boundaries, the index and the profiles read back, on files the recorder
// writes and on files it never would.
#include "parallelprofilescanner.h"
#include "recordingscanner.h"
#include "testfiles.h"
#include "testrecording.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(ScanEnd)

namespace {

struct Profile {
    qint64 offset;
    QVector<double> x;
    QVector<double> numbers;
    QByteArray text;
};

// Every profile of a file, through the index and readProfiles.
QVector<Profile> readAll(const QString& path, PointRule rule, ProfileIndex& index)
{
    QString error;
    const auto file = RecordingFile::open(path, &error);
    if (!file) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    if (indexProfiles(*file, rule, index, -1) != ScanEnd::EndOfFile)
        qWarning("the index did not reach the end");
    QVector<Profile> profiles;
    readProfiles(*file, rule, index, 0, index.count() - 1, [&](const RecordedProfile& p) {
        Profile profile{p.offset, {}, {}, p.text};
        for (const PointLine& point : p.points) {
            profile.x << point.x;
            profile.numbers << point.profile;
        }
        if (p.index != profiles.size())
            qWarning("profile %lld handed out as %d", p.index, profiles.size());
        profiles << profile;
        return true;
    });
    return profiles;
}

QVector<Profile> readAll(const QString& path, PointRule rule)
{
    ProfileIndex index;
    return readAll(path, rule, index);
}

// What a visitor hears, one entry per call.
struct Heard {
    QStringList events;
    qint64 stopAt = -1; // the profile whose beginning it refuses
    qint64 profiles = 0;

    bool profileBegins(const LineScanner::Line& first)
    {
        if (profiles++ == stopAt)
            return false;
        events << QStringLiteral("begins at %1, %2").arg(first.offset).arg(first.point.profile);
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        events << QStringLiteral("%1; %2; %3").arg(line.point.x).arg(line.point.profile).arg(line.point.z);
    }
    void otherLine(const LineScanner::Line& line)
    {
        events << QStringLiteral("other at %1: ").arg(line.offset)
                      + QString::fromLatin1(line.begin, int(line.end - line.begin));
    }
};

// The same, taking points a run at a time where the scanner offers runs.
struct HeardInRuns : Heard {
    void pointRun(const PointLine* begin, const PointLine* end)
    {
        events << QStringLiteral("run of %1").arg(end - begin);
        for (; begin != end; ++begin)
            events << QStringLiteral("%1; %2; %3").arg(begin->x).arg(begin->profile).arg(begin->z);
    }
};

// The events without the runs' own: what a visitor per point hears.
QStringList pointEvents(QStringList events)
{
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const QString& event) { return event.startsWith(QLatin1String("run of ")); }),
                 events.end());
    return events;
}

} // namespace

class RecordingScannerTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void pointLine_data();
    void pointLine();
    void pointLineConvertsLikeTheToolkit();
    void numbersReadExactly_data();
    void numbersReadExactly();
    void recordedNumbersReadExactly();

    void recordedFiles_data();
    void recordedFiles();
    void otherLines_data();
    void otherLines();
    void linesAcrossBlocks();
    void overlongLines();
    void indexKeepsEveryStrideth();
    void indexUntilAndResume();
    void indexInParts_data();
    void indexInParts();
    void indexInPartsCancels();
    void parallelScannerSeesWhatTheOneSees_data();
    void parallelScannerSeesWhatTheOneSees();
    void parallelScannerCancels();
    void indexAheadOfAJump();
    void progressAndCancel();
    void largeRecording();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void RecordingScannerTest::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("profile_mm_20240101-120000.txt"));
}

// The two rules side by side; -1 in a column: no point line under that rule.
void RecordingScannerTest::pointLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("lenient");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("n");
    QTest::addColumn<double>("z");

    auto both = [](const char* name, const char* line, double x, double n, double z) {
        QTest::newRow(name) << QByteArray(line) << true << true << x << n << z;
    };
    auto lenientOnly = [](const char* name, const char* line, double x, double n, double z) {
        QTest::newRow(name) << QByteArray(line) << true << false << x << n << z;
    };
    auto neither = [](const char* name, const char* line) {
        QTest::newRow(name) << QByteArray(line) << false << false << 0.0 << 0.0 << 0.0;
    };
    both("recorded", "12.500; 0; 3.125;", 12.5, 0, 3.125);
    both("negative", "-7.250; 12; -0.500;", -7.25, 12, -0.5);
    both("carriage return", "1.000; 3; 2.000;\r", 1, 3, 2);
    both("line end", "1.000; 3; 2.000;\n", 1, 3, 2);
    both("empty piece dropped", "1;;2;3", 1, 2, 3);
    both("leading empty piece", ";1;2;3", 1, 2, 3);
    both("fourth piece ignored", "1;2;3;text", 1, 2, 3);
    both("exponent and plus", "1e2; 0; +2.5;", 100, 0, 2.5);
    both("many digits", "0.12345678901234567890; 0; 1;", 0.12345678901234567890, 0, 1);
    both("blanks and tabs", " \t1.5 ;\t2 ; 3\t;", 1.5, 2, 3);
    both("number with a fraction", "1.000; 2.5; 3.000;", 1, 2.5, 3);

    lenientOnly("four separators", "1.000; 0; 2.000; 4;", 1, 0, 2);
    lenientOnly("letters read as 0", "a.000; 0; 1.000;", 0, 0, 1);
    lenientOnly("decimal comma read as 0", "1,500; 0; 1.000;", 0, 0, 1);
    lenientOnly("bad number read as 0", "1.000; x; 1.000;", 1, 0, 1);
    lenientOnly("blank piece read as 0", " ; 0; 1.000;", 0, 0, 1);
    lenientOnly("beyond float", "1e39; 0; 1.000;", 1e39, 0, 1);
    lenientOnly("no separator after z", "1.000; 0; 2.000", 1, 0, 2);

    neither("two pieces", "1;;2;");
    neither("only separators", ";;;");
    neither("empty", "");
    neither("product text", "Phi=1.0 Cx=0.1 Cy=1 B=2 Error=0 DiffAngle=90 ");
    neither("two pieces with separators", "Error=3; DiffAngle=0");
}

void RecordingScannerTest::pointLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, lenient);
    QFETCH(bool, strict);
    QFETCH(double, x);
    QFETCH(double, n);
    QFETCH(double, z);
    for (PointRule rule : {PointRule::Lenient, PointRule::Strict}) {
        const bool expected = rule == PointRule::Lenient ? lenient : strict;
        PointLine point{-1, -1, -1};
        QCOMPARE(parsePointLine(line.constData(), line.size(), &point, rule), expected);
        if (expected) {
            QCOMPARE(point.x, x);
            QCOMPARE(point.profile, n);
            QCOMPARE(point.z, z);
        } else {
            QCOMPARE(point.x, -1.0); // untouched
        }
        // The scanner reads the line in a file alike.
        QVERIFY(putFile(m_path, line));
        ProfileIndex index;
        const QVector<Profile> profiles = readAll(m_path, rule, index);
        QCOMPARE(profiles.size(), expected ? 1 : 0);
        if (expected)
            QCOMPARE(profiles[0].x, QVector<double>{x});
    }
}

// The quick path for the recorder's own numbers gives the values a full
// conversion gives: the toolkit's, as floats, for the strict rule.
void RecordingScannerTest::pointLineConvertsLikeTheToolkit()
{
    QRandomGenerator random(12345);
    for (int i = 0; i < 20000; ++i) {
        const double scales[] = {1e9, 1e7, 1e6, 100.0, 0.01};
        const double scale = scales[i % 5];
        const double a = (random.generateDouble() - 0.5) * scale;
        const double b = (random.generateDouble() - 0.5) * scale;
        const QByteArray line = QByteArray::number(a, 'f', i % 10) + "; " + QByteArray::number(i) + "; "
                                + QByteArray::number(b, 'f', 3) + ";";
        const QStringList pieces = QString::fromLatin1(line).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        PointLine point;
        QVERIFY2(parsePointLine(line.constData(), line.size(), &point, PointRule::Strict), line);
        QCOMPARE(float(point.x), pieces[0].toFloat());
        QCOMPARE(float(point.profile), pieces[1].toFloat());
        QCOMPARE(float(point.z), pieces[2].toFloat());
        QCOMPARE(point.x, pieces[0].toDouble());
    }
}

namespace {

// The correctly rounded double of a number's text, as a full conversion
// reads it (without the "+" it does not take).
double fullConversion(QByteArray text)
{
    if (text.startsWith('+'))
        text.remove(0, 1);
    double value = std::nan("");
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Every way a line can be read gives the correctly rounded value of each
// number, bit for bit (the sign of a zero too): in the recorder's own shape,
// in others, within a file.
void RecordingScannerTest::numbersReadExactly_data()
{
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("n");
    QTest::addColumn<QByteArray>("z");
    QTest::newRow("recorded") << QByteArray("-37.461") << QByteArray("2441") << QByteArray("60.123");
    QTest::newRow("zeros") << QByteArray("0.000") << QByteArray("0") << QByteArray("0.000");
    QTest::newRow("negative zeros") << QByteArray("-0.000") << QByteArray("-0") << QByteArray("-0.0");
    QTest::newRow("seven digits a side")
        << QByteArray("-9999999.9999999") << QByteArray("1234567") << QByteArray("0.0000001");
    QTest::newRow("seven digits in all") << QByteArray("-1234.567") << QByteArray("7654321")
                                         << QByteArray("0.000001");
    QTest::newRow("eight digits in all") << QByteArray("1234.5678") << QByteArray("-1") << QByteArray("-0.0000001");
    QTest::newRow("eight digits a side")
        << QByteArray("12345678.125") << QByteArray("12345678") << QByteArray("-0.12345678");
    QTest::newRow("many digits") << QByteArray("0.1234567890123456789") << QByteArray("7")
                                 << QByteArray("-3.14159265358979323846");
    QTest::newRow("leading plus") << QByteArray("+1.500") << QByteArray("+3") << QByteArray("+0.001");
    QTest::newRow("exponents") << QByteArray("1.5e3") << QByteArray("2E1") << QByteArray("-2.5e-3");
    QTest::newRow("no decimals") << QByteArray("17") << QByteArray("3") << QByteArray("-4");
    QTest::newRow("one decimal") << QByteArray("0.1") << QByteArray("0.5") << QByteArray("-0.3");
    QTest::newRow("largest profile number") << QByteArray("1.000") << QByteArray("2147483647")
                                            << QByteArray("8388607.999");
}

void RecordingScannerTest::numbersReadExactly()
{
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, n);
    QFETCH(QByteArray, z);
    const double expected[] = {fullConversion(x), fullConversion(n), fullConversion(z)};
    const QByteArray lines[] = {
        x + "; " + n + "; " + z + ";", // the recorder's shape
        x + ";" + n + ";" + z + ";",
        x + "; " + n + "; " + z + ";\r",
        " " + x + " ;\t" + n + ";  " + z + " ;",
    };
    for (const QByteArray& line : lines) {
        for (PointRule rule : {PointRule::Lenient, PointRule::Strict}) {
            PointLine point;
            QVERIFY2(parsePointLine(line.constData(), line.size(), &point, rule), line);
            const double read[] = {point.x, point.profile, point.z};
            for (int i = 0; i < 3; ++i)
                QVERIFY2(sameBits(read[i], expected[i]), line + " piece " + QByteArray::number(i));
        }
        // In a file, where the scanner reads whole blocks.
        QVERIFY(putFile(m_path, line + "\n" + line + "\n"));
        const QVector<Profile> profiles = readAll(m_path, PointRule::Strict);
        QCOMPARE(profiles.size(), 1);
        for (int k = 0; k < 2; ++k) {
            QVERIFY2(sameBits(profiles[0].x.value(k), expected[0]), line);
            QVERIFY2(sameBits(profiles[0].numbers.value(k), expected[1]), line);
        }
    }
}

// The lines the recorder writes, over the magnitudes a sensor gives and
// beyond, read back as the correctly rounded value of their text.
void RecordingScannerTest::recordedNumbersReadExactly()
{
    QRandomGenerator random(2026);
    char line[kMaxPointLineSize];
    for (int i = 0; i < 200000; ++i) {
        const double scales[] = {1e-2, 1.0, 100.0, 2e4, 1e7, 1e10};
        const double x = (random.generateDouble() - 0.5) * scales[i % 6];
        const double z = (random.generateDouble() - 0.5) * scales[(i / 6) % 6];
        const int number = int(random.bounded(std::numeric_limits<int>::max()));
        // The line without its end, as a reader hands lines over.
        const int size = formatPointLine(line, x, number, z) - int(std::strlen(kRecordingLineEnd));
        const QByteArray text(line, size);
        PointLine point;
        QVERIFY2(parsePointLine(line, size, &point, PointRule::Strict), text);
        const QList<QByteArray> pieces = text.split(';');
        QVERIFY2(sameBits(point.x, fullConversion(pieces[0].trimmed())), text);
        QVERIFY2(sameBits(point.profile, double(number)), text);
        QVERIFY2(sameBits(point.z, fullConversion(pieces[2].trimmed())), text);
    }
}

// Profiles as the recorder writes them: the starts are the byte offsets of
// their first lines, every point is read back.
void RecordingScannerTest::recordedFiles_data()
{
    QTest::addColumn<QVector<int>>("points");
    QTest::addColumn<QByteArray>("resultText");
    QTest::addColumn<bool>("crlf");
    QTest::newRow("three profiles") << QVector<int>{3, 2, 4} << QByteArray() << false;
    QTest::newRow("one-line last profile") << QVector<int>{3, 2, 1} << QByteArray() << false;
    QTest::newRow("CRLF line ends") << QVector<int>{3, 2, 1} << QByteArray() << true;
    QTest::newRow("product results") << QVector<int>{4, 3, 2}
                                     << QByteArray("Phi=90.1 Cx=1.0 Cy=2.0 B=3.0 Error=0 DiffAngle=0.1 ") << false;
    QTest::newRow("one profile") << QVector<int>{5} << QByteArray() << false;
    QTest::newRow("empty file") << QVector<int>{} << QByteArray() << false;
}

void RecordingScannerTest::recordedFiles()
{
    QFETCH(QVector<int>, points);
    QFETCH(QByteArray, resultText);
    QFETCH(bool, crlf);
    RecordingWriter writer;
    QVERIFY(startRecording(writer, m_path));
    for (int p = 0; p < points.size(); ++p) {
        QVector<double> x, z;
        for (int i = 0; i < points[p]; ++i) {
            x << -10.0 + i;
            z << 20.0 + p;
        }
        QVERIFY(resultText.isEmpty() ? writer.writeProfile(x, z) : writer.writeProduct(x, z, resultText));
    }
    writer.stop();
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    if (crlf)
        QVERIFY(putFile(m_path, bytes.replace("\n", "\r\n")));

    for (PointRule rule : {PointRule::Lenient, PointRule::Strict}) {
        ProfileIndex index;
        const QVector<Profile> profiles = readAll(m_path, rule, index);
        QVERIFY(index.isComplete());
        QCOMPARE(profiles.size(), points.size());
        QCOMPARE(index.count(), points.size());
        for (int p = 0; p < points.size(); ++p) {
            QCOMPARE(profiles[p].x.size(), points[p]);
            QCOMPARE(profiles[p].numbers, QVector<double>(points[p], p));
            QCOMPARE(profiles[p].text, resultText.isEmpty() ? QByteArray() : resultText + "\n");
            QCOMPARE(index.start(p), profiles[p].offset);
            // A start is where the profile's first line is in the file.
            const QByteArray first = QByteArray::number(-10.0, 'f', 3) + "; " + QByteArray::number(p) + ";";
            QVERIFY(bytes.mid(int(profiles[p].offset)).startsWith(first));
        }
    }
}

// Lines the recorder does not write: they take no place in a profile, and
// the boundaries stay where the numbers rise.
void RecordingScannerTest::otherLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVector<int>>("lenient"); // points per profile
    QTest::addColumn<QVector<int>>("strict");
    const QByteArray p0 = "0.000; 0; 1.000;\n1.000; 0; 1.000;\n";
    const QByteArray p1 = "0.000; 1; 2.000;\n1.000; 1; 2.000;\n";
    const QByteArray p2 = "0.000; 2; 3.000;\n";

    QTest::newRow("blank and short lines") << "\n" + p0 + "\r\n1.0; 2.0\n;;;\n" + p1 + p2 + "\n"
                                           << QVector<int>{2, 2, 1} << QVector<int>{2, 2, 1};
    // Read as 0 by the lenient rule, a number that is not above the
    // profile's keeps the line in it.
    QTest::newRow("unconvertible lines") << p0 + "0.500; x; 7.000;\n" + p1 + "1.500; 1; seven;\n" + p2
                                         << QVector<int>{3, 3, 1} << QVector<int>{2, 2, 1};
    QTest::newRow("cut short in z") << p0 + p1 + "0.000; 2; 3.0" << QVector<int>{2, 2, 1} << QVector<int>{2, 2};
    QTest::newRow("cut short before z") << p0 + p1 + "0.000; 2;" << QVector<int>{2, 2} << QVector<int>{2, 2};
    QTest::newRow("numbering from 500") << QByteArray("1; 500; 1;\n2; 500; 1;\n1; 501; 1;\n2; 501; 1;\n")
                                        << QVector<int>{2, 2} << QVector<int>{2, 2};
    QTest::newRow("numbering restarts: one profile") << p0 + p1 + p0 << QVector<int>{2, 4} << QVector<int>{2, 4};
    QTest::newRow("gap in the numbering") << p0 + "0.000; 5; 2.000;\n0.000; 7; 2.000;\n"
                                          << QVector<int>{2, 1, 1} << QVector<int>{2, 1, 1};
}

void RecordingScannerTest::otherLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QVector<int>, lenient);
    QFETCH(QVector<int>, strict);
    QVERIFY(putFile(m_path, content));
    for (PointRule rule : {PointRule::Lenient, PointRule::Strict}) {
        QVector<int> counts;
        for (const Profile& p : readAll(m_path, rule))
            counts << p.x.size();
        QCOMPARE(counts, rule == PointRule::Lenient ? lenient : strict);
    }
}

// Blocks grow from 64 KiB to a megabyte: lines cut at a block's end and a
// last line without a line end all count.
void RecordingScannerTest::linesAcrossBlocks()
{
    const int profiles = 41;
    const int points = 2048;
    QByteArray content;
    for (int p = 0; p < profiles; ++p)
        for (int i = 0; i < points; ++i)
            content += QByteArray::number(i * 0.125 - 100.0, 'f', 3) + "; " + QByteArray::number(p) + "; "
                       + QByteArray::number(p + i % 7, 'f', 3) + ";\n";
    content.chop(1);
    QVERIFY(putFile(m_path, content));
    const QVector<Profile> read = readAll(m_path, PointRule::Strict);
    QCOMPARE(read.size(), profiles);
    int wrong = 0;
    for (int p = 0; p < profiles; ++p) {
        wrong += read[p].x.size() != points;
        for (int i = 0; i < read[p].x.size(); ++i)
            wrong += read[p].x[i] != i * 0.125 - 100.0;
    }
    QCOMPARE(wrong, 0);
}

// A line longer than the scanner keeps is no point line, however it ends,
// and what follows it is read as usual.
void RecordingScannerTest::overlongLines()
{
    const QByteArray p0 = "0.000; 0; 1.000;\n";
    const QByteArray p1 = "0.000; 1; 2.000;\n";
    const QByteArray longPoint = QByteArray(int(LineScanner::kMaxLine), ' ') + "1.000; 0; 1.000;\n";
    const QByteArray longText = QByteArray(3 << 20, 'a') + "; 1; 2; 3\n";
    QVERIFY(putFile(m_path, p0 + longPoint + longText + p1));
    ProfileIndex index;
    const QVector<Profile> read = readAll(m_path, PointRule::Lenient, index);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0].x.size(), 1);
    QCOMPARE(read[1].offset, qint64(p0.size() + longPoint.size() + longText.size()));
    QCOMPARE(read[0].text.size(), 2 * (LineScanner::kMaxLine + 1)); // both kept cut short

    // A file without a line end: one overlong line, nothing else.
    QVERIFY(putFile(m_path, QByteArray(5 << 20, '7')));
    QVERIFY(readAll(m_path, PointRule::Lenient).isEmpty());
}

// With more profiles than the index keeps, every stride-th start is kept and
// any profile is still found.
void RecordingScannerTest::indexKeepsEveryStrideth()
{
    QByteArray content;
    QVector<qint64> starts;
    for (int p = 0; p < 100; ++p) {
        starts << content.size();
        content += "0; " + QByteArray::number(p) + "; 1;\n1; " + QByteArray::number(p) + "; 1;\n";
    }
    QVERIFY(putFile(m_path, content));
    ProfileIndex index(8);
    QCOMPARE(readAll(m_path, PointRule::Strict, index).size(), 100);
    QCOMPARE(index.count(), 100);
    QCOMPARE(index.stride(), 16); // 100 profiles in at most 8 entries
    QVERIFY(index.entries().size() <= 8);
    QCOMPARE(index.lastStart(), starts.last());
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    for (int k : {0, 1, 15, 16, 17, 50, 98, 99}) {
        qint64 skip = -1;
        const qint64 from = index.entryBefore(k, &skip);
        QCOMPARE(from, starts[k - int(skip)]);
        QVERIFY(skip >= 0 && skip < 16);
        QVector<qint64> found;
        readProfiles(*file, PointRule::Strict, index, k, k, [&](const RecordedProfile& p) {
            found << p.index << p.offset << qint64(p.points.size());
            return true;
        });
        QCOMPARE(found, (QVector<qint64>{k, starts[k], 2}));
    }
    // A restart forgets the profiles after it.
    index.restartAt(40, starts[40]);
    QCOMPARE(index.count(), 41);
    QCOMPARE(index.lastStart(), starts[40]);
    QCOMPARE(index.start(32), starts[32]);
}

// An index stops where asked and goes on from its last profile later, as
// the viewer's jumps extend it.
void RecordingScannerTest::indexUntilAndResume()
{
    QVERIFY(writeGrooveRecording(m_path, 30, 50));
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    ProfileIndex whole;
    QCOMPARE(indexProfiles(*file, PointRule::Lenient, whole, -1), ScanEnd::EndOfFile);

    ProfileIndex index;
    QCOMPARE(indexProfiles(*file, PointRule::Lenient, index, 10), ScanEnd::Stopped);
    QCOMPARE(index.count(), 10);
    QVERIFY(!index.isComplete());
    QCOMPARE(indexProfiles(*file, PointRule::Lenient, index, 5), ScanEnd::Stopped); // known already
    QCOMPARE(index.count(), 10);
    QCOMPARE(indexProfiles(*file, PointRule::Lenient, index, 1000), ScanEnd::EndOfFile);
    QVERIFY(index.isComplete());
    QCOMPARE(index.entries(), whole.entries());
    QCOMPARE(index.count(), 30);
}

// Read in parts side by side, the index is the one reader's: parts from two
// to nine put their starts on every line of these files, so profiles run
// across them in every way; from an empty index and from one that knows some
// profiles already.
void RecordingScannerTest::indexInParts_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray recorded;
    for (int p = 0; p < 12; ++p) {
        for (int i = 0; i < 1 + p % 5; ++i)
            recorded += QByteArray::number(i) + ".000; " + QByteArray::number(p) + "; 5.000;\n";
    }
    QTest::newRow("the recorder's profiles") << recorded;
    QTest::newRow("numbers going down and again")
        << QByteArray("1;3;1\n1;3;1\n1;1;1\n1;2;1\n1;4;1\n1;4;1\n1;2;1\n1;5;1\n1;6;1\n1;5;1\n1;7;1\n");
    QTest::newRow("numbers that are none")
        << QByteArray("1;0;1\n1;0;1\n1;nan;1\n1;1;1\n1;nan;1\n1;2;1\n1;inf;1\n1;3;1\n1;-inf;1\n1;4;1\n");
    QTest::newRow("first number none") << QByteArray("1;nan;1\n1;0;1\n1;1;1\n1;2;1\n1;2;1\n1;3;1\n");
    QTest::newRow("product lines and blank lines")
        << QByteArray("\nresult 12.5\n1;0;1\n1;0;1\nangle 90\n\n1;1;1\nOK\n1;2;1\n1;2;1\nend\n");
    QTest::newRow("no line end at the end") << QByteArray("1;0;1\n1;1;1\n1;1;1\n1;2;1");
    QTest::newRow("CR LF") << QByteArray("1;0;1\r\n1;0;1\r\n1;1;1\r\n1;2;1\r\n1;3;1\r\n");
    // The recorder's lines, each breaking the shape of the one before in
    // one place: a letter, a blank, a second point or a sign where a digit
    // stood, a digit more or less, a line end before the end.
    QTest::newRow("recorder shapes broken")
        << QByteArray("12.345; 0; -6.789;\n12.346; 0; -6.788;\n12.3a7; 0; -6.787;\n12.348; 0; -6.786;\n"
                      "12.3 9; 1; -6.785;\n12.350; 1; -6.7.4;\n12.351; 1; -6.783;\n-2.352; 1; -6.782;\n"
                      "-2.353; 1; --.781;\n-2.3540; 2; -6.780;\n-2.355; 2; -6.77;\n-2.356; 2; -6.778;\r\n"
                      "-2.357; 2; -6.777;\n-2.358; 2;\n-2.359; 3; 6.776;\n-2.360; 3; 6.775; \n-2.361; 3; 6.774;\n");
}

void RecordingScannerTest::indexInParts()
{
    QFETCH(QByteArray, content);
    QVERIFY(putFile(m_path, content));
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    QVERIFY2(file, qPrintable(error));
    for (PointRule rule : {PointRule::Lenient, PointRule::Strict}) {
        ProfileIndex whole;
        QCOMPARE(indexProfiles(*file, rule, whole, -1), ScanEnd::EndOfFile);
        for (qint64 known : {0, 1, 3}) {
            for (int readers = 2; readers <= 9; ++readers) {
                ProfileIndex index;
                indexProfiles(*file, rule, index, known);
                const bool complete = index.isComplete(); // the first profile takes the whole file
                qint64 last = complete ? file->size() : 0;
                QCOMPARE(indexProfilesInParts(*file, rule, index, readers,
                                              [&](qint64 done, qint64 total) {
                                                  last = done;
                                                  return total == file->size();
                                              }),
                         complete ? ScanEnd::Stopped : ScanEnd::EndOfFile);
                const QByteArray where = QByteArray(rule == PointRule::Lenient ? "lenient" : "strict") + ", "
                                         + QByteArray::number(known) + " known, " + QByteArray::number(readers)
                                         + " parts";
                QVERIFY2(index.entries() == whole.entries(), where);
                QVERIFY2(index.count() == whole.count() && index.lastStart() == whole.lastStart(), where);
                QVERIFY2(index.isComplete(), where);
                QVERIFY2(last == file->size() || content.isEmpty(), where);
            }
        }
    }
}

void RecordingScannerTest::parallelScannerSeesWhatTheOneSees_data()
{
    indexInParts_data();
}

// Whatever the readers and wherever the blocks end (mid-profile, every few
// bytes), the visitor hears the one scanner's calls in the one scanner's
// order; a stop ends it at the same profile.
void RecordingScannerTest::parallelScannerSeesWhatTheOneSees()
{
    QFETCH(QByteArray, content);
    QVERIFY(putFile(m_path, content));
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    QVERIFY2(file, qPrintable(error));
    for (PointRule rule : {PointRule::Lenient, PointRule::Strict}) {
        for (qint64 stopAt : {qint64(-1), qint64(2)}) {
            Heard one;
            one.stopAt = stopAt;
            ProfileScanner scanner(*file, rule, 0);
            const ScanEnd oneEnd = scanner.run(one);
            for (int readers = 1; readers <= 4; ++readers) {
                for (qint64 block : {qint64(1), qint64(7), qint64(20), qint64(1) << 20}) {
                    Heard parallel;
                    parallel.stopAt = stopAt;
                    qint64 reached = 0;
                    ParallelProfileScanner scanning(*file, rule, 0, readers, block);
                    scanning.setProgress([&](qint64 done, qint64) { return (reached = done), true; }, 0,
                                         file->size());
                    const QByteArray where = QByteArray(rule == PointRule::Lenient ? "lenient" : "strict")
                                             + ", stop at " + QByteArray::number(stopAt) + ", "
                                             + QByteArray::number(readers) + " readers, blocks of "
                                             + QByteArray::number(block);
                    QVERIFY2(scanning.run(parallel) == oneEnd, where);
                    QVERIFY2(parallel.events == one.events, where);
                    QVERIFY2(oneEnd == ScanEnd::Stopped || reached == file->size(), where);
                    // Taken in runs: the same points, and a run never holds
                    // two profiles' points or an other line's place.
                    HeardInRuns inRuns;
                    inRuns.stopAt = stopAt;
                    ParallelProfileScanner running(*file, rule, 0, readers, block);
                    QVERIFY2(running.run(inRuns) == oneEnd, where);
                    QVERIFY2(pointEvents(inRuns.events) == one.events, where);
                }
            }
        }
    }
}

// A cancel from the progress ends the scan there while the readers are
// parsing ahead: the visitor hears nothing of the blocks after it, and the
// readers stop with the scanner.
void RecordingScannerTest::parallelScannerCancels()
{
    QVERIFY(writeGrooveRecording(m_path, 120, 2048)); // some 5.5 MB: blocks of a megabyte
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    QVERIFY2(file, qPrintable(error));
    for (int readers : {2, 4}) {
        Heard heard;
        qint64 reached = 0;
        int calls = 0;
        {
            ParallelProfileScanner scanner(*file, PointRule::Strict, 0, readers);
            scanner.setProgress([&](qint64 done, qint64) { return (reached = done), ++calls < 2; }, 0,
                                file->size());
            QCOMPARE(scanner.run(heard), ScanEnd::Cancelled);
        }
        QCOMPARE(calls, 2);
        QVERIFY(reached > 0 && reached < file->size());
        // Every line heard lies before where the scan was cancelled.
        qint64 lastStart = 0;
        for (const QString& event : heard.events)
            if (event.startsWith(QLatin1String("begins at ")))
                lastStart = event.section(QLatin1Char(' '), 2, 2).chopped(1).toLongLong();
        QVERIFY2(lastStart < reached, qPrintable(QString::number(lastStart)));
    }
}

// A cancel from the progress stops every part; the index is not complete.
void RecordingScannerTest::indexInPartsCancels()
{
    QVERIFY(writeGrooveRecording(m_path, 60, 2048)); // some 2.8 MB: blocks of a megabyte
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    ProfileIndex index;
    int calls = 0;
    QCOMPARE(indexProfilesInParts(*file, PointRule::Lenient, index, 3, [&](qint64, qint64) { return ++calls < 2; }),
             ScanEnd::Cancelled);
    QVERIFY(!index.isComplete());
    QCOMPARE(index.count(), 0);
}

// A jump near on reads on to it alone; one far on indexes the whole rest, in
// parts where the machine has the cores, and the index is the one reader's.
void RecordingScannerTest::indexAheadOfAJump()
{
    QVERIFY(writeGrooveRecording(m_path, 900, 2048)); // some 41 MB
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    ProfileIndex whole;
    QCOMPARE(indexProfiles(*file, PointRule::Lenient, whole, -1), ScanEnd::EndOfFile);

    ProfileIndex index;
    qint64 reached = 0;
    const auto progress = [&](qint64 done, qint64) {
        reached = qMax(reached, done);
        return true;
    };
    QCOMPARE(indexProfilesAhead(*file, PointRule::Lenient, index, 11, progress), ScanEnd::Stopped);
    QCOMPARE(index.count(), 11);
    QVERIFY2(reached < file->size() / 4, qPrintable(QString::number(reached)));
    QCOMPARE(indexProfilesAhead(*file, PointRule::Lenient, index, 899, progress), ScanEnd::EndOfFile);
    QVERIFY(index.isComplete());
    QCOMPARE(index.entries(), whole.entries());
    QCOMPARE(index.count(), 900);
}

void RecordingScannerTest::progressAndCancel()
{
    QVERIFY(writeGrooveRecording(m_path, 60, 2048)); // some 2.8 MB: blocks of a megabyte
    const qint64 size = QFileInfo(m_path).size();
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    QVector<qint64> reported;
    ProfileIndex index;
    QCOMPARE(indexProfiles(*file, PointRule::Strict, index, -1,
                           [&](qint64 done, qint64 total) {
                               reported << done;
                               return total == size;
                           }),
             ScanEnd::EndOfFile);
    QVERIFY(reported.size() >= 3);
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QCOMPARE(reported.last(), size);

    ProfileIndex cancelled;
    int calls = 0;
    QCOMPARE(indexProfiles(*file, PointRule::Strict, cancelled, -1, [&](qint64, qint64) { return ++calls < 2; }),
             ScanEnd::Cancelled);
    QCOMPARE(calls, 2);
    QVERIFY(!cancelled.isComplete());
    QVERIFY(cancelled.count() < 60);
}

// Thousands of full profiles: every start where the recorder put it, any
// profile read back from the index as written.
void RecordingScannerTest::largeRecording()
{
    const int profiles = 1200;
    const int points = 2048;
    QVector<qint64> starts;
    {
        RecordingWriter writer;
        QVERIFY(startRecording(writer, m_path));
        QVector<double> x(points), z(points);
        for (int p = 0; p < profiles; ++p) {
            starts << QFileInfo(m_path).size();
            for (int i = 0; i < points; ++i) {
                x[i] = -20.0 + i * 0.02;
                z[i] = 40.0 + (p * 7 + i) % 13 * 0.125;
            }
            QVERIFY(writer.writeProfile(x, z));
        }
    }
    QString error;
    const auto file = RecordingFile::open(m_path, &error);
    ProfileIndex index;
    QCOMPARE(indexProfiles(*file, PointRule::Strict, index, -1), ScanEnd::EndOfFile);
    QCOMPARE(index.count(), profiles);
    QCOMPARE(index.entries(), starts);
    int wrong = 0;
    for (int p : {0, 1, 599, 1198, 1199}) {
        readProfiles(*file, PointRule::Strict, index, p, p, [&](const RecordedProfile& read) {
            wrong += int(read.points.size()) != points;
            for (int i = 0; i < int(read.points.size()); ++i)
                wrong += read.points[size_t(i)].z != 40.0 + (p * 7 + i) % 13 * 0.125
                         || read.points[size_t(i)].profile != p;
            return true;
        });
    }
    QCOMPARE(wrong, 0);
}

QTEST_GUILESS_MAIN(RecordingScannerTest)
#include "tst_recordingscanner.moc"
