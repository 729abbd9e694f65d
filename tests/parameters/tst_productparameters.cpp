/*
 * Tests ProductParameterExchange, which moves the 29 fields of a ProductParameterSet to and from
 * text. Kinds 1 and 2 write "key=value" lines, kinds 0 and 3 read them, and the last argument
 * turns on one debug report line per field. Reading clamps a value to its Min and Max when both
 * are given and rounds integers half up. Writing gives floats one decimal as "%3.1f" does,
 * whatever the process locale. bytesOf compares whole sets byte by byte so that a value landing in
 * the wrong field shows, and DebugLog captures the report lines.
 */
#include "cformat.h"
#include "debuglog.h"
#include "parametercodec.h"

#include <QtTest>

#include <cfloat>
#include <climits>
#include <clocale>
#include <functional>
#include <set>

using P = ProductParameterSet;
using ProductField = std::function<double(const P&)>;
// Registers the std::function type with Qt's meta-type system so that it can serve as a QTest data
// column.
Q_DECLARE_METATYPE(ProductField)

namespace {

constexpr int kFieldCount = 29;
// There are 29 fields: AdjustSensorRoi plus 14 in each of the two groups J00 and J01. The assert
// fails if a field is added or changes size, or if the struct gains padding.
static_assert(sizeof(P) == kFieldCount * 4, "every field is a 32-bit int or float");

P defaults()
{
    P set;
    // setDefaults gives the values that writeDefaults expects, for example PhiMax 180,
    // HistoLineFilter 3 and AngleTolPos 5.
    set.setDefaults();
    return set;
}

QString write(P set, int kind)
{
    QString text;
    // Kind 1 writes. The text is replaced rather than appended to, as writeDefaults shows with its
    // stale text.
    ProductParameterExchange(set, kind, text, false);
    return text;
}

// Byte-wise, so that a float read into the wrong field cannot compare equal.
QByteArray bytesOf(const P& set)
{
    // Hex of the raw bytes also separates -0.0 from 0.0, which a numeric compare treats as equal.
    return QByteArray(reinterpret_cast<const char*>(&set), sizeof set).toHex();
}

// Every field different, each float exact with one decimal.
P distinctValues()
{
    P set;
    // INT_MIN here and INT_MAX in HistoLineFilter[1] check that both ends of int survive writing
    // and reading.
    set.AdjustSensorRoi = INT_MIN;
    for (int g = 0; g < 2; ++g) {
        // Group 0 is based on 100 and group 1 on 200. For g = 1 and p = 1, the Z point is 200 + 10
        // + 4.75 = 214.75, written as 214.8.
        const int i = 100 * (g + 1);
        set.ProductType[g] = i + 1;
        set.PolygonNr[g] = -(i + 2);
        for (int p = 0; p < 2; ++p) {
            // Halves and three quarters are exact floats. Only the .75 values need more than one
            // decimal, so they alone change when written.
            set.PolygonPointX[g][p] = -(i + 10 * p + 3.5f);
            set.PolygonPointZ[g][p] = i + 10 * p + 4.75f;
        }
        set.LineAlgoMode[g] = i + 5;
        set.HistoLineFilter[g] = g ? INT_MAX : i + 6;
        set.TargetAngle[g] = i + 7.5f;
        set.AngleTolPos[g] = i + 8.5f;
        set.AngleTolNeg[g] = i + 9.5f;
        set.PhiMin[g] = -(i + 10.5f);
        set.PhiMax[g] = i + 11.5f;
        set.MinNrLaserPoints[g] = i + 12;
    }
    return set;
}

} // namespace

class TestProductParameters : public QObject {
    Q_OBJECT
private slots:
    void keyTable();
    void writeDefaults();
    void writeReachesEveryField();
    void read_data();
    void read();
    void roundTrip_data();
    void roundTrip();
    void writtenAsPrintfWritesThem_data();
    void writtenAsPrintfWritesThem();
    void reportLine();
    void reportNumbersAsPrintfWritesThem_data();
    void reportNumbersAsPrintfWritesThem();
    void numbersIgnoreTheProcessLocale();
    void hostileText_data();
    void hostileText();
    void largeText();
};

// Each key reaches a field of its own, and together they cover the set.
void TestProductParameters::keyTable()
{
    P set;
    // Each key's field address is collected, so the count of distinct addresses shows how many
    // fields the keys reach.
    std::set<const void*> fields;
    for (const ProductParameterKey& k : productParameterKeys()) {
        const int* i = k.intField(set);
        const float* f = k.floatField(set);
        // Each key must give exactly one accessor, int or float, and isFloat must agree with which
        // one it is.
        QVERIFY2((i == nullptr) != (f == nullptr), qPrintable(k.key));
        QCOMPARE(k.isFloat, f != nullptr);
        fields.insert(i ? static_cast<const void*>(i) : f);
    }
    QCOMPARE(int(fields.size()), kFieldCount);
}

void TestProductParameters::writeDefaults()
{
    const QString expected =
        "AdjustSensorRoi=2\n"
        "J00_ProductType=1\nJ00_TargetAngle=0.0\nJ00_AngleTolPos=5.0\nJ00_AngleTolNeg=5.0\nJ00_LineAlgoMode=1\n"
        "J00_HistoLineFilter=3\nJ00_PhiMin=0.0\nJ00_PhiMax=180.0\nJ00_MinNrLaserPoints=8\nJ00_PolygonNr=0\n"
        "J00_PolygonPoint_X00_MM=0.0\nJ00_PolygonPoint_Z00_MM=0.0\nJ00_PolygonPoint_X01_MM=0.0\n"
        "J00_PolygonPoint_Z01_MM=0.0\n"
        "J01_ProductType=1\nJ01_TargetAngle=0.0\nJ01_AngleTolPos=5.0\nJ01_AngleTolNeg=5.0\nJ01_LineAlgoMode=1\n"
        "J01_HistoLineFilter=3\nJ01_PhiMin=0.0\nJ01_PhiMax=180.0\nJ01_MinNrLaserPoints=8\nJ01_PolygonNr=0\n"
        "J01_PolygonPoint_X00_MM=0.0\nJ01_PolygonPoint_Z00_MM=0.0\nJ01_PolygonPoint_X01_MM=0.0\n"
        "J01_PolygonPoint_Z01_MM=0.0\n";
    // The stale text must vanish entirely.
    QString text = "stale text\n";
    P set = defaults();
    ProductParameterExchange(set, 1, text, false);
    QCOMPARE(text, expected);
    // Kind 2 writes the same text as kind 1.
    ProductParameterExchange(set, 2, text, false);
    QCOMPARE(text, expected);
}

// Written from the fields by name, so a key reaching the wrong field shows.
void TestProductParameters::writeReachesEveryField()
{
    const QString expected =
        "AdjustSensorRoi=-2147483648\n"
        "J00_ProductType=101\nJ00_TargetAngle=107.5\nJ00_AngleTolPos=108.5\nJ00_AngleTolNeg=109.5\n"
        "J00_LineAlgoMode=105\nJ00_HistoLineFilter=106\nJ00_PhiMin=-110.5\nJ00_PhiMax=111.5\n"
        "J00_MinNrLaserPoints=112\nJ00_PolygonNr=-102\n"
        "J00_PolygonPoint_X00_MM=-103.5\nJ00_PolygonPoint_Z00_MM=104.8\nJ00_PolygonPoint_X01_MM=-113.5\n"
        "J00_PolygonPoint_Z01_MM=114.8\n"
        "J01_ProductType=201\nJ01_TargetAngle=207.5\nJ01_AngleTolPos=208.5\nJ01_AngleTolNeg=209.5\n"
        "J01_LineAlgoMode=205\nJ01_HistoLineFilter=2147483647\nJ01_PhiMin=-210.5\nJ01_PhiMax=211.5\n"
        "J01_MinNrLaserPoints=212\nJ01_PolygonNr=-202\n"
        "J01_PolygonPoint_X00_MM=-203.5\nJ01_PolygonPoint_Z00_MM=204.8\nJ01_PolygonPoint_X01_MM=-213.5\n"
        "J01_PolygonPoint_Z01_MM=214.8\n";
    // Comparing line lists makes a failure point at the single wrong line. The Z values x.75
    // appear as x.8.
    QCOMPARE(write(distinctValues(), 1).split(QLatin1Char('\n')), expected.split(QLatin1Char('\n')));
}

void TestProductParameters::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ProductField>("field");
    QTest::addColumn<double>("value");
    // PhiMax[0] defaults to 180, so rows that leave it unchanged expect 180.
    const auto phiMax0 = [](const P& s) { return double(s.PhiMax[0]); };
    const auto histo0 = [](const P& s) { return double(s.HistoLineFilter[0]); };

    // Both Min and Max are present, so the value is clamped: 200 becomes 180.
    QTest::newRow("clamped into the range read") << "J00_PhiMax=200.0 Min=0 Max=180\n" << ProductField(phiMax0) << 180.0;
    QTest::newRow("clamped from below") << "J00_PhiMax=-3 Min=0 Max=180\n" << ProductField(phiMax0) << 0.0;
    // Without both ends there is no clamp, and 200 stays.
    QTest::newRow("no range: unclamped") << "J00_PhiMax=200.0\n" << ProductField(phiMax0) << 200.0;
    QTest::newRow("max only: unclamped") << "J00_PhiMax=200.0 Max=180\n" << ProductField(phiMax0) << 200.0;
    QTest::newRow("integer rounded half up") << "J00_HistoLineFilter=2.5\n" << ProductField(histo0) << 3.0;
    // Half up is consistent with floor(x + 0.5): 2.5 gives 3 and -2.5 gives -2, not -3.
    QTest::newRow("negative half rounds up") << "J00_HistoLineFilter=-2.5\n" << ProductField(histo0) << -2.0;
    // The value is clamped before rounding: 9 becomes 4.5, which rounds to 5, above the Max that
    // was read.
    QTest::newRow("integer clamped then rounded") << "J00_HistoLineFilter=9 Min=0 Max=4.5\n" << ProductField(histo0) << 5.0;
    // The field is a float, so 2.55 is stored as the nearest float and compared as such.
    QTest::newRow("float unrounded") << "J00_TargetAngle=2.55\n"
                                     << ProductField([](const P& s) { return double(s.TargetAngle[0]); })
                                     << double(2.55f);
    QTest::newRow("group J01") << "J01_TargetAngle=-7.25\n"
                               << ProductField([](const P& s) { return double(s.TargetAngle[1]); }) << -7.25;
    QTest::newRow("last polygon point") << "J01_PolygonPoint_Z01_MM=-12.25\n"
                                        << ProductField([](const P& s) { return double(s.PolygonPointZ[1][1]); })
                                        << -12.25;
    QTest::newRow("global key") << "AdjustSensorRoi=1\n"
                                << ProductField([](const P& s) { return double(s.AdjustSensorRoi); }) << 1.0;
    // An unterminated last line, a malformed range and a group that does not exist (J02) all leave
    // the default 180.
    QTest::newRow("last line without line break") << "J00_PhiMax=90" << ProductField(phiMax0) << 180.0;
    QTest::newRow("malformed range") << "J00_PhiMax=90 Min=\n" << ProductField(phiMax0) << 180.0;
    QTest::newRow("key missing") << "J02_PhiMax=90\n" << ProductField(phiMax0) << 180.0;
}

// Only the named field changes, in both reading kinds.
void TestProductParameters::read()
{
    QFETCH(QString, text);
    QFETCH(ProductField, field);
    QFETCH(double, value);
    // Both reading kinds return 0, even when a key was refused.
    for (int kind : {0, 3}) {
        P set = defaults();
        QString input = text;
        QCOMPARE(ProductParameterExchange(set, kind, input, false), 0);
        QCOMPARE(field(set), value);
        // The rest stays: writing it back differs in at most the one line.
        const QStringList before = write(defaults(), 1).split('\n');
        const QStringList after = write(set, 1).split('\n');
        int changed = 0;
        for (int i = 0; i < before.size(); ++i)
            changed += before[i] != after[i];
        QVERIFY(changed <= 1);
    }
}

void TestProductParameters::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("file") << 1;
    QTest::newRow("sensor") << 2;
}

void TestProductParameters::roundTrip()
{
    QFETCH(int, kind);
    const P source = distinctValues();
    QString text = write(source, kind);
    P set = defaults();
    // The text is read with kind 3, whichever kind wrote it.
    ProductParameterExchange(set, 3, text, false);
    // x.75 is written with one decimal; the rest is exact.
    P expected = source;
    for (int g = 0; g < 2; ++g)
        for (int p = 0; p < 2; ++p)
            expected.PolygonPointZ[g][p] = formatC("%.1f", double(source.PolygonPointZ[g][p])).toFloat();
    QCOMPARE(bytesOf(set), bytesOf(expected));
}

// A float read and written back comes out as "%3.1f" prints it.
void TestProductParameters::writtenAsPrintfWritesThem_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written");
    QTest::newRow("tie rounds to even, down") << "0.25" << "0.2";
    QTest::newRow("tie rounds to even, up") << "0.75" << "0.8";
    QTest::newRow("negative tie") << "-2.25" << "-2.2";
    // The float nearest 0.35 is just below it, so one decimal rounds down to 0.3.
    QTest::newRow("not a tie in binary") << "0.35" << "0.3"; // 0.3499999940
    QTest::newRow("negative zero") << "-0" << "-0.0";
    QTest::newRow("negative, rounds to zero") << "-0.04" << "-0.0";
    QTest::newRow("negative, too small for a float") << "-0.0000000000000000000000000000000000000000000001" << "-0.0";
    QTest::newRow("negative, too small for a double") << "-0." + QString(330, '0') + "1" << "-0.0";
    QTest::newRow("positive, too small for a double") << "0." + QString(330, '0') + "1" << "0.0";
    // The float nearest 99999999999999999999 is 100000002004087734272. It is written in full, with
    // no exponent.
    QTest::newRow("every digit of a large float") << "99999999999999999999" << "100000002004087734272.0";
}

void TestProductParameters::writtenAsPrintfWritesThem()
{
    QFETCH(QString, read);
    QFETCH(QString, written);
    P set = defaults();
    QString text = "J00_TargetAngle=" + read + "\n";
    ProductParameterExchange(set, 3, text, false);
    const QStringList lines = write(set, 1).split('\n');
    // lines[2] is J00_TargetAngle, after AdjustSensorRoi and J00_ProductType.
    QCOMPARE(lines[2], "J00_TargetAngle=" + written);
}

void TestProductParameters::reportLine()
{
    // DebugLog turns the report category on and collects every debug line until it is destroyed.
    DebugLog log;
    P set = defaults();
    QString text = "J00_PhiMax=200.0 Min=0 Max=180\n";
    ProductParameterExchange(set, 3, text, true);
    // One report line is written per field, in the order the fields are written.
    QCOMPARE(log.lines().size(), kFieldCount);
    // AdjustSensorRoi is absent from the text, so its line shows code -2 and zeros.
    QCOMPARE(log.lines()[0], QString("Error= -2: AdjustSensorRoi = 0.000000 [0.000000 .. 0.000000]"));
    QCOMPARE(log.lines()[8], QString("Error=  0: J00_PhiMax = 200.000000 [0.000000 .. 180.000000]"));
}

// The report line is "Error=%3d: %s = %f [%f .. %f]" as printf writes it.
void TestProductParameters::reportNumbersAsPrintfWritesThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    // 0.0078125 lies exactly halfway at six decimals, and the tie goes to the even digit, giving
    // 0.007812.
    QTest::newRow("tie rounds to even, down") << "J01_PhiMin=0.0078125\n"
                                             << "Error=  2: J01_PhiMin = 0.007812 [0.000000 .. 0.000000]";
    QTest::newRow("tie rounds to even, up") << "J01_PhiMin=0.0234375\n"
                                           << "Error=  2: J01_PhiMin = 0.023438 [0.000000 .. 0.000000]";
    QTest::newRow("negative zeros keep their sign") << "J01_PhiMin=-0 Min=-0.0000001 Max=-0.0078125\n"
                                                   << "Error=  0: J01_PhiMin = -0.000000 [-0.000000 .. -0.007812]";
    // Max alone gives code 1. The value is printed with every digit of the nearest double.
    QTest::newRow("large number in full") << "J01_PhiMin=123456789012345678901234567890 Max=1\n"
                                          << "Error=  1: J01_PhiMin = 123456789012345677877719597056.000000 "
                                             "[0.000000 .. 1.000000]";
}

void TestProductParameters::reportNumbersAsPrintfWritesThem()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    DebugLog log;
    P set = defaults();
    ProductParameterExchange(set, 3, text, true);
    QCOMPARE(log.lines().size(), kFieldCount);
    QCOMPARE(log.lines()[21], line);
}

// A process in a locale with a decimal comma still writes decimal points.
void TestProductParameters::numbersIgnoreTheProcessLocale()
{
    // The returned name is copied, since a later setlocale call may overwrite the string it points
    // to.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    }
    // The test is skipped when none of the candidate comma locales is installed.
    if (!comma)
        QSKIP("no locale with a decimal comma installed");
    DebugLog log;
    P set = defaults();
    QString text = "J00_TargetAngle=2.5\n";
    ProductParameterExchange(set, 3, text, true);
    const QString written = write(set, 1);
    // The locale is restored before any check, since a failing QVERIFY returns at once and would
    // leave the comma locale for later tests.
    std::setlocale(LC_ALL, previous.constData());
    QVERIFY2(written.contains("J00_TargetAngle=2.5\n"), comma);
    QCOMPARE(log.lines()[2], QString("Error=  2: J00_TargetAngle = 2.500000 [0.000000 .. 0.000000]"));
}

void TestProductParameters::hostileText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ProductField>("field"); // empty: nothing may change
    QTest::addColumn<double>("value");
    const QString nines(400, '9');
    const auto angle = [](const P& s) { return double(s.TargetAngle[0]); };
    const auto points = [](const P& s) { return double(s.MinNrLaserPoints[1]); };

    // Values beyond the field's range saturate instead of becoming infinite. Four hundred nines
    // give FLT_MAX, and a minus sign gives -FLT_MAX.
    QTest::newRow("float beyond float range") << "J00_TargetAngle=" + nines + "\n" << ProductField(angle) << double(FLT_MAX);
    QTest::newRow("float beyond, negative") << "J00_TargetAngle=-" + nines + "\n" << ProductField(angle) << double(-FLT_MAX);
    // A 1 followed by 39 zeros is 1e39, just above FLT_MAX of about 3.4e38.
    QTest::newRow("just beyond float range") << "J00_TargetAngle=1" + QString(39, '0') + "\n" << ProductField(angle) << double(FLT_MAX);
    // The int field saturates the same way, at INT_MAX or INT_MIN.
    QTest::newRow("integer beyond int range") << "J01_MinNrLaserPoints=" + nines + "\n" << ProductField(points) << double(INT_MAX);
    QTest::newRow("integer beyond, negative") << "J01_MinNrLaserPoints=-" + nines + "\n" << ProductField(points) << double(INT_MIN);
    // Four million 'x' follow the number. Reading stops at the first non-digit, so 1.5 is kept.
    QTest::newRow("very long line") << "J00_TargetAngle=1.5" + QString(4000000, 'x') + "\n" << ProductField(angle) << 1.5;
    // A key with no line break after it is refused, so the set must stay byte for byte at its
    // defaults.
    QTest::newRow("key with no value") << "J00_TargetAngle=" << ProductField() << 0.0;
    QTest::newRow("embedded NUL") << QString::fromLatin1("J00_TargetAngle=\0 4.5\0\n", 23) << ProductField(angle) << 4.5;
    // The NUL splits the key, so no known key matches and nothing changes.
    QTest::newRow("NUL inside the key") << QString::fromLatin1("J00_Target\0Angle=4.5\n", 21) << ProductField() << 0.0;
}

void TestProductParameters::hostileText()
{
    QFETCH(QString, text);
    QFETCH(ProductField, field);
    QFETCH(double, value);
    P set = defaults();
    QCOMPARE(ProductParameterExchange(set, 3, text, false), 0);
    if (field)
        QCOMPARE(field(set), value);
    else
        QCOMPARE(bytesOf(set), bytesOf(defaults()));
    // A saturated value still writes out as a number that reads back the same.
    QString written = write(set, 1);
    P reread = defaults();
    ProductParameterExchange(reread, 3, written, false);
    QCOMPARE(write(reread, 1), written);
}

// 10 MB of lines before the parameters: every key is still found.
void TestProductParameters::largeText()
{
    const P source = distinctValues();
    // The noise lines hold no digits, since a key's value may be taken from a later line. At 21
    // characters each, 500000 lines come to 10.5 million characters before the keys.
    QString text = QString("noise without digits\n").repeated(500000) + write(source, 1);
    P set = defaults();
    ProductParameterExchange(set, 3, text, false);
    QCOMPARE(write(set, 1), write(source, 1));
}

// QTEST_GUILESS_MAIN builds main() with a QCoreApplication. The .moc include is needed for the
// Q_OBJECT class declared here.
QTEST_GUILESS_MAIN(TestProductParameters)
#include "tst_productparameters.moc"
