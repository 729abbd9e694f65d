/*
 * Tests SensorParameterExchange. By kind, it writes a SensorParameterSet as Key=value lines: kind
 * 1 for a file, and kind 2 for the sensor, which leaves out the four millimetre ROI keys. Kinds 0
 * and 3 read such text back into a set, and any other kind does nothing. The set is handled as a
 * flat block of 65 ints: whole sets are filled by memcpy and compared through fieldsOf, and member
 * pointers in data columns name the one field or range a row expects to change. Reading is probed
 * for rounding, clamping to a Min/Max pair on the same line, saturation, hostile characters,
 * comment stripping and ten-million-character inputs. The optional report is checked through
 * DebugLog.
 */
#include "debuglog.h"
#include "parametercodec.h"
#include "sensorparametertable.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <climits>
#include <cstring>

using SensorField = int SensorParameterSet::*;
// Lets a pointer to an int member of the set be a QTest data column and be fetched with QFETCH;
// rows use it to name the field a case expects to change, and a null pointer for none.
Q_DECLARE_METATYPE(SensorField)

namespace {

using S = SensorParameterSet;

// 65 = 35 single values + 15 ranges × 2 ints, a minimum and a maximum each.
constexpr int kFieldCount = 65; // 35 values and 15 ranges
// fieldsOf and distinctValues copy the set as a raw array of kFieldCount ints, so the build must
// fail if the struct ever holds anything else or padding.
static_assert(sizeof(S) == kFieldCount * sizeof(int), "every field is a 32-bit int");

// Copies the set's bytes into an int list so that two whole sets, range fields included, compare
// with one QCOMPARE.
QList<int> fieldsOf(const S& set)
{
    int fields[kFieldCount];
    std::memcpy(fields, &set, sizeof set);
    return QList<int>(fields, fields + kFieldCount);
}

// The baseline that every read case starts from and builds its expected set on.
S defaults()
{
    S set;
    set.setDefaults();
    return set;
}

// Every field different, the int extremes among them.
S distinctValues()
{
    // Field i gets ±(i+1)·65537 with alternating sign: i = 2 gives 196611 and i = 3 gives -262148.
    // No two fields share a value, so a value landing in the wrong field is caught.
    int fields[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i)
        fields[i] = (i % 2 ? -1 : 1) * (i + 1) * 65537;
    // The first two ints in memory are replaced by the int extremes, so writing and reading back
    // must carry INT_MIN and INT_MAX without loss.
    fields[0] = INT_MIN;
    fields[1] = INT_MAX;
    S set;
    std::memcpy(&set, fields, sizeof set);
    return set;
}

// Returns the text that SensorParameterExchange produces for a writing kind (1 file, 2 sensor),
// with the report off.
QString write(S set, int kind)
{
    QString text;
    SensorParameterExchange(set, kind, text, false);
    return text;
}

// What kind 1 writes for a default set: 35 Key=value lines in table order, each ending in a line
// break and none carrying a range. The report test indexes keys by this order.
const char* const kDefaultText =
    "LaserMode=0\nROI_X_MM=-250\nROI_Z_MM=58\nROI_DX_MM=500\nROI_DZ_MM=500\nGainVal=64\nShutterTime=1000\n"
    "TriggerMode=0\nDataMode=1\nNbrLines=-1\nMethode=2\nAlgorithm=0\nRlcThresh=48\nMinWidth=2\nMaxWidth=85\n"
    "ExposureMode=0\nAutoShutterVal=128\nAutoShutterMin=5\nAutoShutterMax=10000\nDoubleShutter1=500\n"
    "DoubleShutter2=2000\nReflexionFilter=0\nEthernetPackNr=1\nAutoTriggerFPS=500\nAutoTriggerError=0\n"
    "EthernetSendNoWait=1\nSubSample=0\nMedianFilter=0\nSpeckleFilter=1\nLibVersion=0\nROI_X_PIX=0\n"
    "ROI_Y_PIX=0\nROI_DX_PIX=2048\nROI_DY_PIX=1024\nCameraSNR=0\n";

} // namespace

class TestSensorParameters : public QObject {
    Q_OBJECT
private slots:
    void defaultsFillEveryField();
    void defaultRanges_data();
    void defaultRanges();
    void writeKinds();
    void read_data();
    void read();
    void commentsStrippedBeforeReading();
    void otherKindsDoNothing();
    void roundTrip_data();
    void roundTrip();
    void reportLines();
    void reportOffByDefault();
    void hostileText_data();
    void hostileText();
    void largeText();
    void largeTextWithoutNumbers();
};

void TestSensorParameters::defaultsFillEveryField()
{
    S set;
    // Every byte becomes 0x5a, so an int that setDefaults leaves alone still reads 0x5a5a5a5a and
    // is named by its index.
    std::memset(static_cast<void*>(&set), 0x5a, sizeof set);
    set.setDefaults();
    const QList<int> fields = fieldsOf(set);
    for (int i = 0; i < kFieldCount; ++i)
        QVERIFY2(fields[i] != 0x5a5a5a5a, qPrintable(QString("field %1 has no default").arg(i)));
    // Also pins the exact default text, so adding, removing or reordering a key shows up here.
    QCOMPARE(write(set, 1), QString(kDefaultText));
}

void TestSensorParameters::defaultRanges_data()
{
    QTest::addColumn<SensorField>("minField");
    QTest::addColumn<SensorField>("maxField");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("GainVal") << &S::GainValMin << &S::GainValMax << 0 << 1023;
    QTest::newRow("ShutterTime") << &S::ShutterTimeMin << &S::ShutterTimeMax << 5 << 500000;
    QTest::newRow("NbrLines") << &S::NbrLinesMin << &S::NbrLinesMax << -1 << 10000;
    QTest::newRow("RlcThresh") << &S::RlcThreshMin << &S::RlcThreshMax << 1 << 254;
    QTest::newRow("MinWidth") << &S::MinWidthMin << &S::MinWidthMax << 1 << 100;
    QTest::newRow("MaxWidth") << &S::MaxWidthMin << &S::MaxWidthMax << 1 << 100;
    QTest::newRow("AutoShutterVal") << &S::AutoShutterValMin << &S::AutoShutterValMax << 1 << 254;
    QTest::newRow("DoubleShutter1") << &S::DoubleShutter1Min << &S::DoubleShutter1Max << 5 << 100000;
    QTest::newRow("DoubleShutter2") << &S::DoubleShutter2Min << &S::DoubleShutter2Max << 5 << 100000;
    QTest::newRow("EthernetPackNr") << &S::EthernetPackNrMin << &S::EthernetPackNrMax << 0 << 100;
    QTest::newRow("AutoTriggerFPS") << &S::AutoTriggerFPSMin << &S::AutoTriggerFPSMax << 1 << 4000;
    QTest::newRow("ROI_X_PIX") << &S::ROI_X_PIXMin << &S::ROI_X_PIXMax << 0 << 1277;
    QTest::newRow("ROI_Y_PIX") << &S::ROI_Y_PIXMin << &S::ROI_Y_PIXMax << 0 << 1021;
    QTest::newRow("ROI_DX_PIX") << &S::ROI_DX_PIXMin << &S::ROI_DX_PIXMax << 6 << 2048;
    QTest::newRow("ROI_DY_PIX") << &S::ROI_DY_PIXMin << &S::ROI_DY_PIXMax << 6 << 1024;
}

void TestSensorParameters::defaultRanges()
{
    QFETCH(SensorField, minField);
    QFETCH(SensorField, maxField);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    // Each row checks one of the 15 range pairs straight after setDefaults.
    const S set = defaults();
    QCOMPARE(set.*minField, minimum);
    QCOMPARE(set.*maxField, maximum);
}

void TestSensorParameters::writeKinds()
{
    S set = defaults();
    // Writing must replace the text rather than append to it, so the stale line has to be gone.
    QString text = "stale text\n";
    SensorParameterExchange(set, 1, text, false);
    QCOMPARE(text, QString(kDefaultText));

    // The sensor is not sent the millimetre region; ranges are never written.
    SensorParameterExchange(set, 2, text, false);
    QStringList expected = QString(kDefaultText).split('\n');
    // Removes elements 1 to 4, the ROI_X_MM, ROI_Z_MM, ROI_DX_MM and ROI_DZ_MM lines. The empty
    // element after the final line break stays on both sides.
    expected.erase(expected.begin() + 1, expected.begin() + 5);
    QCOMPARE(text.split('\n'), expected);
    // 35 default lines minus the four millimetre ones leaves 31 line breaks.
    QCOMPARE(text.count('\n'), 31);
    QVERIFY(text.startsWith("LaserMode=0\nGainVal=64\n"));
}

void TestSensorParameters::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SensorField>("field");
    QTest::addColumn<int>("value");
    // Set when the range read must replace the one kept.
    QTest::addColumn<SensorField>("minField");
    QTest::addColumn<SensorField>("maxField");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // A null member pointer means the row's range must stay at its default.
    const SensorField keepRange = nullptr;

    // 70 is above Max=50, so the value becomes 50, and the range pair takes 0 and 50 from the
    // line.
    QTest::newRow("clamped above, range read") << "GainVal=70 Min=0 Max=50\n" << &S::GainVal << 50
                                               << &S::GainValMin << &S::GainValMax << 0 << 50;
    QTest::newRow("clamped below, range read") << "GainVal=-5 Min=10 Max=1023\n" << &S::GainVal << 10
                                               << &S::GainValMin << &S::GainValMax << 10 << 1023;
    // Range bounds are rounded too (1.5 → 2, 99.5 → 100), and then 300 is clamped to the rounded
    // 100.
    QTest::newRow("range rounded") << "RlcThresh=300 Min=1.5 Max=99.5\n" << &S::RlcThresh << 100
                                   << &S::RlcThreshMin << &S::RlcThreshMax << 2 << 100;
    QTest::newRow("value only, rounded half up") << "ShutterTime=123.5\n" << &S::ShutterTime << 124
                                                 << keepRange << keepRange << 0 << 0;
    // Halves round towards plus infinity: -2.5 → -2 and 2.5 → 3, while -2.51, just below the half,
    // gives -3.
    QTest::newRow("negative half rounds up") << "TriggerMode=-2.5\n" << &S::TriggerMode << -2
                                             << keepRange << keepRange << 0 << 0;
    QTest::newRow("positive half rounds up") << "TriggerMode=2.5\n" << &S::TriggerMode << 3
                                             << keepRange << keepRange << 0 << 0;
    QTest::newRow("just below a negative half") << "TriggerMode=-2.51\n" << &S::TriggerMode << -3
                                                << keepRange << keepRange << 0 << 0;
    // A clamp needs both Min and Max on the line. With only one of them, the value is stored as
    // read and no range changes.
    QTest::newRow("max without min: unclamped") << "GainVal=2000 Max=1023\n" << &S::GainVal << 2000
                                                << keepRange << keepRange << 0 << 0;
    QTest::newRow("min without max: unclamped") << "GainVal=-7 Min=0\n" << &S::GainVal << -7
                                                << keepRange << keepRange << 0 << 0;
    // DoubleShutter2 is clamped to the line's range, but its stored range stays at the defaults 5
    // .. 100000.
    QTest::newRow("DoubleShutter2 clamped, keeps its range") << "DoubleShutter2=200000 Min=10 Max=150000\n"
                                                             << &S::DoubleShutter2 << 150000
                                                             << keepRange << keepRange << 0 << 0;
    QTest::newRow("DoubleShutter2 clamped below") << "DoubleShutter2=1 Min=10 Max=150000\n"
                                                  << &S::DoubleShutter2 << 10 << keepRange << keepRange << 0 << 0;
    // LaserMode has no range fields, yet a Min/Max pair on its line still clamps 3 to 2.
    QTest::newRow("clamped without a range to keep") << "LaserMode=3 Min=0 Max=2\n" << &S::LaserMode << 2
                                                     << keepRange << keepRange << 0 << 0;
    // -120.5 rounds half up to -120.
    QTest::newRow("millimetre key") << "ROI_X_MM=-120.5\n" << &S::ROI_X_MM << -120
                                    << keepRange << keepRange << 0 << 0;
    // AutoShutterMin is a key of its own; the Min inside its name must not be taken for a range
    // bound.
    QTest::newRow("key holding Min") << "AutoShutterMin=7\n" << &S::AutoShutterMin << 7
                                     << keepRange << keepRange << 0 << 0;
    // Only LaserMode changes: the unterminated final MedianFilter=3 must leave MedianFilter at its
    // default.
    QTest::newRow("last line without line break") << "LaserMode=1\nMedianFilter=3" << &S::LaserMode << 1
                                                   << keepRange << keepRange << 0 << 0;
    // With an empty Max=, GainVal keeps its default 64 rather than taking 70.
    QTest::newRow("malformed range") << "GainVal=70 Min=0 Max=\n" << &S::GainVal << 64
                                     << keepRange << keepRange << 0 << 0;
    // Keys match case-sensitively: gainval is not GainVal, so 64 stays.
    QTest::newRow("key missing") << "gainval=70\n" << &S::GainVal << 64 << keepRange << keepRange << 0 << 0;
}

// Only the named fields change, in both reading kinds.
void TestSensorParameters::read()
{
    QFETCH(QString, text);
    QFETCH(SensorField, field);
    QFETCH(int, value);
    QFETCH(SensorField, minField);
    QFETCH(SensorField, maxField);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    // The expected set is the defaults with only the row's field, and its range when given,
    // overwritten. Comparing all 65 ints catches stray writes anywhere.
    S expected = defaults();
    expected.*field = value;
    if (minField) {
        expected.*minField = minimum;
        expected.*maxField = maximum;
    }
    // Both reading kinds must give the same set, return 0 and leave the input text unchanged.
    for (int kind : {0, 3}) {
        S set = defaults();
        QString input = text;
        QCOMPARE(SensorParameterExchange(set, kind, input, false), 0);
        QCOMPARE(fieldsOf(set), fieldsOf(expected));
        QCOMPARE(input, text);
    }
}

void TestSensorParameters::commentsStrippedBeforeReading()
{
    // After StripComments, only LaserMode=1 and GainVal=70 may be read. The Min=0 Max=50 after a #
    // would otherwise clamp GainVal to 50 and replace its range.
    QString text = "# sensor settings\nLaserMode=1 # was 2 Max=0\nGainVal=70 # Min=0 Max=50\n";
    StripComments(text);
    S set = defaults();
    SensorParameterExchange(set, 3, text, false);
    S expected = defaults();
    expected.LaserMode = 1;
    expected.GainVal = 70;
    QCOMPARE(fieldsOf(set), fieldsOf(expected));
}

void TestSensorParameters::otherKindsDoNothing()
{
    // -1 and 4 lie just outside the kinds 0 to 3 handled here; neither the set nor the text may
    // change.
    for (int kind : {-1, 4}) {
        S set = defaults();
        QString text = "GainVal=70 Min=0 Max=50\n";
        QCOMPARE(SensorParameterExchange(set, kind, text, false), 0);
        QCOMPARE(fieldsOf(set), fieldsOf(defaults()));
        QCOMPARE(text, QString("GainVal=70 Min=0 Max=50\n"));
    }
}

void TestSensorParameters::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("file") << 1;
    QTest::newRow("sensor") << 2;
}

// Every value written comes back into its own field; ranges stay as they were.
void TestSensorParameters::roundTrip()
{
    QFETCH(int, kind);
    const S source = distinctValues();
    QString text = write(source, kind);
    S set = defaults();
    SensorParameterExchange(set, 3, text, false);

    // Kind 2 leaves out the four millimetre keys, so those fields keep the defaults the read set
    // started with.
    S expected = source;
    if (kind == 2) {
        const S d = defaults();
        for (SensorField f : {&S::ROI_X_MM, &S::ROI_Z_MM, &S::ROI_DX_MM, &S::ROI_DZ_MM})
            expected.*f = d.*f;
    }
    // Compared through kind-1 text rather than fieldsOf: the source's range fields hold distinct
    // values that are never written, while the read set keeps its default ranges.
    QCOMPARE(write(set, 1), write(expected, 1));
    // The written text carries no Min or Max, so every range pair must still equal the table's
    // defaults. Keys with a null min have no range.
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        if (k.min) {
            QCOMPARE(set.*k.min, k.defaultMin);
            QCOMPARE(set.*k.max, k.defaultMax);
        }
    }
}

void TestSensorParameters::reportOffByDefault()
{
    // A log constructed with false: the call below asks for a report, yet no line may appear,
    // while the value is still read.
    DebugLog log(false);
    S set = defaults();
    QString text = "GainVal=70\n";
    SensorParameterExchange(set, 3, text, true);
    QCOMPARE(set.GainVal, 70);
    QVERIFY(log.lines().isEmpty());
}

void TestSensorParameters::reportLines()
{
    DebugLog log;
    S set = defaults();
    QString text = "GainVal=70 Min=0 Max=50\nShutterTime=12.5 Max=3\nMedianFilter=3";
    // With the report flag false, nothing is logged, even with a log listening.
    SensorParameterExchange(set, 3, text, false);
    QVERIFY(log.lines().isEmpty());

    SensorParameterExchange(set, 3, text, true);
    const QStringList& lines = log.lines();
    // One line per key in table order, 35 in all, whether or not the key occurs in the text.
    QCOMPARE(lines.size(), 35);
    // LaserMode is absent from the text: code -2, with value and range shown as zeros.
    QCOMPARE(lines[0], QString("Error= -2: LaserMode = 0.000000 [0.000000 .. 0.000000]"));
    // The reported value is the one parsed, 70, not the 50 it was clamped to, and the range is the
    // line's.
    QCOMPARE(lines[5], QString("Error=  0: GainVal = 70.000000 [0.000000 .. 50.000000]"));
    // A line with Max but no Min gives code 1, with the missing Min shown as 0.
    QCOMPARE(lines[6], QString("Error=  1: ShutterTime = 12.500000 [0.000000 .. 3.000000]"));
    // The last line has no line break, and MedianFilter is reported with code -1 and no value.
    QCOMPARE(lines[27], QString("Error= -1: MedianFilter = 0.000000 [0.000000 .. 0.000000]"));
}

void TestSensorParameters::hostileText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SensorField>("field"); // null: nothing may change
    QTest::addColumn<int>("value");
    // 400 nines, beyond the range of a double and of any int.
    const QString nines(400, '9');

    // Overflow saturates to INT_MAX, or to INT_MIN in the negative row, instead of wrapping or
    // being dropped.
    QTest::newRow("hundreds of digits") << "ShutterTime=" + nines + "\n" << &S::ShutterTime << INT_MAX;
    QTest::newRow("hundreds of digits, negative") << "ShutterTime=-" + nines + "\n" << &S::ShutterTime << INT_MIN;
    // 2147483647.5 rounds half up to 2147483648, one past INT_MAX, and saturates. -2147483648.5
    // rounds half up to exactly INT_MIN.
    QTest::newRow("half above int range") << "ShutterTime=2147483647.5\n" << &S::ShutterTime << INT_MAX;
    QTest::newRow("half at int minimum") << "ShutterTime=-2147483648.5\n" << &S::ShutterTime << INT_MIN;
    // The huge value still meets the line's range and ends at Max=2.
    QTest::newRow("huge value clamped") << "LaserMode=" + nines + " Min=0 Max=2\n" << &S::LaserMode << 2;
    // The value is the digits up to the first non-digit, 12, with four million x's after it.
    QTest::newRow("very long line") << "GainVal=12" + QString(4000000, 'x') + "\n" << &S::GainVal << 12;
    QTest::newRow("key after a very long line") << QString(4000000, ' ') + "\nGainVal=12\n" << &S::GainVal << 12;
    // A key with nothing after = changes nothing, including when the text ends right there.
    QTest::newRow("key with no value") << "ExposureMode=\n" << SensorField() << 0;
    QTest::newRow("key with no value at the end") << "GainVal=" << SensorField() << 0;
    // NUL characters around -1 do not stop the value from being found.
    QTest::newRow("embedded NUL") << QString::fromLatin1("TriggerMode=\0-1\0\n", 17) << &S::TriggerMode << -1;
    // A NUL inside the key means no key matches.
    QTest::newRow("NUL inside the key") << QString::fromLatin1("Gain\0Val=12\n", 12) << SensorField() << 0;
    // Unpaired surrogates between = and the digits are passed over, and 12 is still read.
    QTest::newRow("lone surrogates") << QString("GainVal=") + QChar(0xdc00) + QChar(0xd800) + "12\n" << &S::GainVal << 12;

    // The fixed seed keeps the noise the same on every run. Digits are skipped, so no number can
    // appear anywhere in it.
    QRandomGenerator random(4);
    QString noise;
    while (noise.size() < 200000) {
        const QChar c(ushort(random.bounded(0x10000)));
        if (!c.isDigit())
            noise += c;
    }
    QTest::newRow("UTF-16 noise") << noise << SensorField() << 0;
    // Both keys occur, but no digit ever follows them, so nothing changes.
    QTest::newRow("keys in noise") << "LaserMode" + noise + "GainVal=" + noise + "\n" << SensorField() << 0;
}

void TestSensorParameters::hostileText()
{
    QFETCH(QString, text);
    QFETCH(SensorField, field);
    QFETCH(int, value);
    S expected = defaults();
    if (field)
        expected.*field = value;
    S set = defaults();
    // Every case must return 0 and alter at most the one named field.
    QCOMPARE(SensorParameterExchange(set, 3, text, false), 0);
    QCOMPARE(fieldsOf(set), fieldsOf(expected));
}

// 10 MB of lines before the parameters: every key is still found.
void TestSensorParameters::largeText()
{
    const S source = distinctValues();
    // 500000 lines of 21 characters, about 10.5 million, come before the kind-1 text of distinct
    // values.
    QString text = QString("noise without digits\n").repeated(500000) + write(source, 1);
    S set = defaults();
    SensorParameterExchange(set, 3, text, false);
    QCOMPARE(write(set, 1), write(source, 1));
}

// Every key (but the two holding a digit) looks through the whole 10 MB for a number and finds none.
void TestSensorParameters::largeTextWithoutNumbers()
{
    QString text;
    for (const SensorParameterKey& k : sensorParameterKeys()) {
        // Keys whose names hold a digit are left out, so the whole text stays free of digits.
        if (!QString(k.key).contains(QRegularExpression("[0-9]")))
            text += QLatin1String(k.key) + "= Min Max\n";
    }
    text += QString("noise without digits\n").repeated(500000);
    S set = defaults();
    SensorParameterExchange(set, 3, text, false);
    // No field, value or range may change.
    QCOMPARE(fieldsOf(set), fieldsOf(defaults()));
}

QTEST_GUILESS_MAIN(TestSensorParameters)
#include "tst_sensorparameters.moc"
