/*
 * Tests FindParameter, which finds a key in parameter text and reads the number after it, plus
 * optional Min and Max numbers, and StripComments, which removes '#' comments from a string in
 * place. FindParameter writes value, minimum and maximum through references and returns a code: 0
 * when both Min and Max were read, 1 with Max only, 2 when no full range follows, -1 when a needed
 * number or the final line break is missing, and -2 when the key is absent. A regular expression
 * is the reference for what counts as a number.
 */
#include "parametercodec.h"

#include <QLocale>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

class TestParameterParser : public QObject {
    Q_OBJECT
private slots:
    void findParameter_data();
    void findParameter();
    void numberFollowsPattern_data();
    void numberFollowsPattern();
    void stripComments_data();
    void stripComments();
    void stripCommentsLargeText();
};

void TestParameterParser::findParameter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    QTest::newRow("value and range") << "GainVal=64 Min=0 Max=1023\n" << "GainVal" << 0 << 64.0 << 0.0 << 1023.0;
    QTest::newRow("max only") << "GainVal=64 Max=100\n" << "GainVal" << 1 << 64.0 << 0.0 << 100.0;
    // Min alone is read into minimum, but without Max the result stays 2, the same as no range at
    // all.
    QTest::newRow("min only") << "GainVal=64 Min=3\n" << "GainVal" << 2 << 64.0 << 3.0 << 0.0;
    QTest::newRow("value only") << "GainVal=64\n" << "GainVal" << 2 << 64.0 << 0.0 << 0.0;
    QTest::newRow("fraction and sign") << "TriggerMode=-2.5\n" << "TriggerMode" << 2 << -2.5 << 0.0 << 0.0;
    // Any text may sit between the key and its number, and Min and Max may come in either order,
    // with no '='.
    QTest::newRow("anything before the value") << "GainVal : level 12 Max 13 Min -1\n" << "GainVal" << 0 << 12.0 << -1.0 << 13.0;
    // When the key is absent, all three outputs are set to 0 rather than left at the 99 the test
    // starts them with.
    QTest::newRow("key missing") << "ShutterTime=5\n" << "GainVal" << -2 << 0.0 << 0.0 << 0.0;
    QTest::newRow("key is case-sensitive") << "gainval=5\n" << "GainVal" << -2 << 0.0 << 0.0 << 0.0;
    // Only the first occurrence of the key is used. Its line has no range, so the range on the
    // second line is ignored.
    QTest::newRow("first occurrence wins") << "GainVal=1\nGainVal=2 Min=0 Max=9\n" << "GainVal" << 2 << 1.0 << 0.0 << 0.0;
    // A key on a last line with no line break gives -1 and zeroed outputs, even though a number
    // follows it.
    QTest::newRow("last line without line break") << "LaserMode=1\nMedianFilter=3" << "MedianFilter" << -1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("min without a number") << "GainVal=5 Max=9 Min\n" << "GainVal" << -1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("max without a number") << "GainVal=5 Min=1 Max=\n" << "GainVal" << -1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("no number anywhere") << "GainVal=\nLaserMode=on\n" << "GainVal" << -1 << 0.0 << 0.0 << 0.0;
    // The number need not be on the key's line; Min and Max must be.
    QTest::newRow("value from a later line") << "GainVal=\nShutterTime=1000\n" << "GainVal" << 2 << 1000.0 << 0.0 << 0.0;
    // The word Max must be on the key's line, but its number may come from the next line, here 7,
    // giving result 1.
    QTest::newRow("max number from a later line") << "GainVal=5 Max\nX=7\n" << "GainVal" << 1 << 5.0 << 0.0 << 7.0;
    QTest::newRow("range on the next line is not the key's") << "GainVal=5\nMin=1 Max=9\n" << "GainVal" << 2 << 5.0 << 0.0 << 0.0;
    // Min and Max are looked for only after the key itself.
    QTest::newRow("key containing Min") << "MinWidth=2 Min=1 Max=100\n" << "MinWidth" << 0 << 2.0 << 1.0 << 100.0;
    QTest::newRow("key ending in Max") << "AutoShutterMax=10000\n" << "AutoShutterMax" << 2 << 10000.0 << 0.0 << 0.0;
    QTest::newRow("32-bit extremes exact") << "X=2147483647 Min=-2147483648 Max=2147483647\n" << "X" << 0 << 2147483647.0 << -2147483648.0 << 2147483647.0;
    // Four hundred nines overflow a double to infinity with the sign kept, and the row still
    // counts as a full range, result 0.
    QTest::newRow("hundreds of digits") << "X=" + QString(400, '9') + " Min=-" + QString(400, '9') + " Max=1\n" << "X" << 0 << qInf() << -qInf() << 1.0;
    // Too small for a double: zero, with the sign it was written with.
    QTest::newRow("tiny fraction") << "X=0." + QString(400, '0') + "1\n" << "X" << 2 << 0.0 << 0.0 << 0.0;
    QTest::newRow("tiny negative fraction") << "X=-0." + QString(330, '0') + "1 Min=-0 Max=+0\n" << "X" << 0 << -0.0 << -0.0 << 0.0;
    // The explicit length 19 keeps the NULs, which a plain C string would end at. A NUL between
    // the key and its number, or right after Min, does not stop the scan.
    QTest::newRow("embedded NUL") << QString::fromLatin1("X=\0 7 Min\0=1 Max=2\n", 19) << "X" << 0 << 7.0 << 1.0 << 2.0;
    // An unpaired surrogate between '=' and the digits is passed over like any other character.
    QTest::newRow("lone surrogate") << QString("X=") + QChar(0xD800) + QString("5\n") << "X" << 2 << 5.0 << 0.0 << 0.0;
}

void TestParameterParser::findParameter()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(int, result);
    QFETCH(double, value);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    // The value 99 shows whether each output was written. A row expecting 0 passes only if
    // FindParameter wrote the zero.
    double parsedValue = 99, parsedMinimum = 99, parsedMaximum = 99;
    QCOMPARE(FindParameter(text, key, parsedValue, parsedMinimum, parsedMaximum), result);
    QCOMPARE(parsedValue, value);
    QCOMPARE(parsedMinimum, minimum);
    QCOMPARE(parsedMaximum, maximum);
    // QCOMPARE takes -0 for +0.
    QCOMPARE(std::signbit(parsedValue), std::signbit(value));
    QCOMPARE(std::signbit(parsedMinimum), std::signbit(minimum));
    QCOMPARE(std::signbit(parsedMaximum), std::signbit(maximum));
}

// The value is the first match of ([-+]?\d*\.?\d+) after the key; the regular
// expression engine is the reference.
void TestParameterParser::numberFollowsPattern_data()
{
    QTest::addColumn<QString>("tail");
    for (const char* tail : {".5", "-.5", "+7", "1.2.3", "5.", "5..5", "1e5", "+-3", "-+3", "- 3", "--4", "0x1F", "1,5",
                             "007", "x.y.9", "..7", "+. 9", "+.8", "abc-0.25def", "\xd9\xa3 4" /* Arabic-Indic three */})
        QTest::newRow(tail) << QString::fromUtf8(tail);
}

void TestParameterParser::numberFollowsPattern()
{
    QFETCH(QString, tail);
    const QString text = "Key=" + tail + "\n";
    // The match starts at index 3, the '=' just after "Key", so the key's own letters cannot
    // match. For example, "1.2.3" captures "1.2", "+-3" captures "-3", "..7" captures ".7", "- 3"
    // captures "3" and "0x1F" captures "0".
    const QRegularExpressionMatch match = QRegularExpression("([-+]?\\d*\\.?\\d+)").match(text, 3);
    QVERIFY(match.hasMatch());
    double value, minimum, maximum;
    // No tail holds Min or Max, so every row expects 2.
    QCOMPARE(FindParameter(text, "Key", value, minimum, maximum), 2);
    // QLocale::c() reads a decimal point whatever the system locale is, so the reference value
    // does not depend on the machine.
    QCOMPARE(value, QLocale::c().toDouble(match.captured(1)));
}

void TestParameterParser::stripComments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");

    // The text from '#' to the line end goes, but the line break and the space before '#' stay.
    QTest::newRow("comment after a value") << "LaserMode=1 # laser on\nGainVal=5\n" << "LaserMode=1 \nGainVal=5\n";
    QTest::newRow("comment line stays an empty line") << "# header\nGainVal=5\n" << "\nGainVal=5\n";
    QTest::newRow("hash inside a comment") << "a#b#c\nd#e\n" << "a\nd\n";
    QTest::newRow("adjacent comments") << "##\n##\n" << "\n\n";
    // A '#' on a last line with no line break is left in place, together with what follows it.
    QTest::newRow("no line break after hash ends stripping") << "a#1\nb#2" << "a\nb#2";
    // The '\r' before '\n' goes with the comment, while a '\r' on a line without a comment stays.
    QTest::newRow("carriage return belongs to the comment") << "a=1 #x\r\nb=2\r\n" << "a=1 \nb=2\r\n";
    QTest::newRow("no comment") << "a=1\n" << "a=1\n";
    QTest::newRow("empty") << "" << "";
}

void TestParameterParser::stripComments()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    StripComments(text);
    QCOMPARE(text, stripped);
}

// Millions of comments: removing them one by one in place would be quadratic.
void TestParameterParser::stripCommentsLargeText()
{
    // There are 800000 lines of 13 characters. Each loses its two comment characters, giving lines
    // of 11.
    QString text = QString("GainVal=5 #c\n").repeated(800000); // about 10 MB
    StripComments(text);
    QCOMPARE(text, QString("GainVal=5 \n").repeated(800000));
}

// QTEST_GUILESS_MAIN builds main() with a QCoreApplication. The .moc include is needed for the
// Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(TestParameterParser)
#include "tst_parameterparser.moc"
