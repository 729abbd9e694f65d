// The pure pieces of the acquisition worker: address parsing and the rate meter.
#include "receiverate.h"
#include "sensoraddress.h"

#include <QtTest>

class AcquisitionPartsTest : public QObject {
    Q_OBJECT
private slots:
    void sensorAddress_data();
    void sensorAddress();
    void rateChangesOnlyAfterAWindow();
};

void AcquisitionPartsTest::sensorAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<uint>("address");

    // The first part lands in the high byte: 192, 168, 100 and 1 give C0, A8, 64 and 01.
    QTest::newRow("private") << "192.168.100.1" << true << 0xC0A86401u;
    QTest::newRow("loopback") << "127.0.0.1" << true << 0x7F000001u;
    QTest::newRow("extremes") << "255.0.255.0" << true << 0xFF00FF00u;
    // Each part is read as decimal even with leading zeros, so 010 gives 0x0A, not octal 8.
    QTest::newRow("leading zeros") << "010.001.000.009" << true << 0x0A010009u;
    QTest::newRow("empty, as with an empty registry") << "" << false << 0u;
    QTest::newRow("host name") << "sensor.local" << false << 0u;
    QTest::newRow("three parts") << "10.0.1" << false << 0u;
    QTest::newRow("five parts") << "10.0.0.1.5" << false << 0u;
    QTest::newRow("above 255") << "10.0.0.256" << false << 0u;
    QTest::newRow("negative") << "10.0.-1.1" << false << 0u;
    QTest::newRow("sign") << "10.0.+1.1" << false << 0u;
    QTest::newRow("spaces") << "10.0. 1.1" << false << 0u;
    QTest::newRow("trailing dot") << "10.0.0.1." << false << 0u;
    // This value is 2^32 + 1, which would wrap to 1 in 32 bits, so the parse must reject it rather
    // than truncate it.
    QTest::newRow("huge number") << "10.0.0.4294967297" << false << 0u;
}

void AcquisitionPartsTest::sensorAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(uint, address);
    // The output starts as a sentinel, so the comparison below also proves that a rejected text
    // leaves it untouched and that only a successful parse writes to it.
    uint32_t parsed = 0xDEADBEEF;
    QCOMPARE(parseSensorAddress(text, parsed), valid);
    QCOMPARE(parsed, valid ? address : 0xDEADBEEFu);
}

void AcquisitionPartsTest::rateChangesOnlyAfterAWindow()
{
    ReceiveRateMeter meter(1000.0);
    for (int i = 1; i <= 200; ++i) // 100 frames per second for two seconds
        meter.frameReceived(1000.0 + 10.0 * i);
    QCOMPARE(meter.rate(), 0.0f); // 3000 ms is not past the window yet
    meter.frameReceived(3010.0);
    // The 201 frames since the meter's start at 1000 ms, taken over 3010 − 1000 = 2010 ms, give
    // about 100 per second.
    QCOMPARE(meter.rate(), float(201 * 1000.0 / 2010.0));
    // A frame after a long silence recomputes over the whole gap.
    meter.frameReceived(9010.0);
    // The count restarted at 3010 ms, so one frame over 9010 − 3010 = 6000 ms gives about 0.17 per
    // second.
    QCOMPARE(meter.rate(), float(1 * 1000.0 / 6000.0));
}

QTEST_GUILESS_MAIN(AcquisitionPartsTest)
#include "tst_acquisitionparts.moc"
