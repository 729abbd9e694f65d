// The parameter commands against the simulated sensor on loopback: what the
// sensor receives, what is read back, and where a failed exchange stops.
#include "ccamera.h"
#include "sensorparameterlink.h"
#include "simulatedsensor.h"
#include "statuscodes.h"

#include <QtTest>

#include <memory>

namespace {

// Starts a simulated sensor at 20 fps on a system-chosen port and connects a CCamera to it over
// loopback; a failed start or connect only logs a warning, so the test itself then fails at its
// first comparison. The sensor is declared first, so the camera is destroyed before it.
struct ConnectedSensor {
    std::unique_ptr<SimulatedSensor> sensor;
    CCamera camera;

    ConnectedSensor()
    {
        SimulatorOptions options;
        options.port = 0;
        options.fps = 20;
        sensor = std::make_unique<SimulatedSensor>(options);
        std::string error;
        if (!sensor->start(&error))
            qWarning("simulator: %s", error.c_str());
        camera.address = (127u << 24) | 1u;
        // Read after start, because port 0 leaves the choice to the system.
        camera.port = sensor->port();
        if (!camera.Connect())
            qWarning("no connection to the simulator");
    }

    // Returns a copy of everything the simulator has received so far, in arrival order.
    std::vector<ReceivedCommand> commands() const { return sensor->receivedCommands(); }
};

QStringList lines(const std::string& text)
{
    // SkipEmptyParts drops the empty piece after a trailing newline, so "A=1\nB=2\n" counts as 2
    // lines.
    return QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
}

QStringList parIds(const std::vector<ReceivedCommand>& commands)
{
    // Each parId becomes a string so that a whole command sequence can be checked with one
    // QCOMPARE.
    QStringList ids;
    for (const ReceivedCommand& c : commands)
        ids << QString::number(c.parId);
    return ids;
}

} // namespace

class SensorParameterLinkTest : public QObject {
    Q_OBJECT
private slots:
    void readsBothSets();
    void failedReadKeepsTheSet();
    void writes_data();
    void writes();
    void failedWriteStops();
};

void SensorParameterLinkTest::readsBothSets()
{
    ConnectedSensor s;
    SensorParameterLink link(s.camera);
    SensorParameterSet sensor;
    sensor.setDefaults();
    ProductParameterSet product;
    product.setDefaults();

    QCOMPARE(link.reset(), 0);
    QCOMPARE(link.readSensorData(sensor), 0);
    QCOMPARE(link.readProductData(product), 0);

    const SensorParameterSet sent = s.sensor->sensorParameters();
    // The pixel maxima are checked against fixed values, while the other fields are checked
    // against what the simulator sent.
    QCOMPARE(sensor.ROI_DX_PIXMax, 2048);
    QCOMPARE(sensor.ROI_DY_PIXMax, 1024);
    QCOMPARE(sensor.LibVersion, sent.LibVersion);
    QVERIFY(sensor.LibVersion > 0);
    QCOMPARE(sensor.ShutterTime, sent.ShutterTime);
    QCOMPARE(sensor.ROI_DX_MM, sent.ROI_DX_MM);
    const ProductParameterSet sentProduct = s.sensor->productParameters();
    QCOMPARE(product.PolygonPointX[1][1], sentProduct.PolygonPointX[1][1]);
    QCOMPARE(product.TargetAngle[0], sentProduct.TargetAngle[0]);

    // Reset, sensor read and product read each send one command, in call order.
    QCOMPARE(parIds(s.commands()), QStringList({"0", "44", "41"}));
    // Read requests carry no parameter text.
    for (const ReceivedCommand& c : s.commands())
        QVERIFY(c.text.empty());
}

// A sensor that does not answer: about a second, then the code; the set
// keeps every value.
void SensorParameterLinkTest::failedReadKeepsTheSet()
{
    ConnectedSensor s;
    SensorParameterLink link(s.camera);
    SensorParameterSet sensor;
    sensor.setDefaults();
    // A value off the defaults, so that any overwrite by the failed read would show in the byte
    // comparison below.
    sensor.ShutterTime = 777;
    const SensorParameterSet before = sensor;

    s.sensor->injectFault(Fault::NoReply);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.readSensorData(sensor), LinkStatus::ReplyBothDiffer);
    // 900 rather than 1000 leaves room for timer granularity.
    QVERIFY(timer.elapsed() >= 900);
    QCOMPARE(std::memcmp(&sensor, &before, sizeof sensor), 0);
}

void SensorParameterLinkTest::writes_data()
{
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("millimetre profile") << 4 << QStringList({"43"});
    QTest::newRow("pixel profile") << 2 << QStringList({"43"});
    // Only data mode 9 sends the product text (40) after the sensor text (43).
    QTest::newRow("product") << 9 << QStringList({"43", "40"});
}

void SensorParameterLinkTest::writes()
{
    QFETCH(int, dataMode);
    QFETCH(QStringList, commands);
    ConnectedSensor s;
    SensorParameterLink link(s.camera);
    SensorParameterSet sensor;
    sensor.setDefaults();
    sensor.DataMode = dataMode;
    // A negative value checks that the sign reaches the text; ROI_X_MM is set so that its absence
    // from the text is meaningful.
    sensor.TriggerMode = -3;
    sensor.ROI_X_MM = 12;
    ProductParameterSet product;
    product.setDefaults();
    product.TargetAngle[0] = 91.5f;
    const SensorParameterSet sensorBefore = sensor;

    QCOMPARE(link.writeParameters(sensor, product), 0);
    // Writing must leave the caller's sensor set byte-for-byte unchanged.
    QCOMPARE(std::memcmp(&sensor, &sensorBefore, sizeof sensor), 0);

    const std::vector<ReceivedCommand> received = s.commands();
    QCOMPARE(parIds(received), commands);
    const QStringList sensorLines = lines(received[0].text);
    QCOMPARE(sensorLines.size(), 31);
    QVERIFY(sensorLines.contains(QStringLiteral("DataMode=%1").arg(dataMode)));
    QVERIFY(sensorLines.contains(QStringLiteral("TriggerMode=-3")));
    for (const QString& line : sensorLines)
        QVERIFY2(!line.startsWith("ROI_X_MM") && !line.startsWith("ROI_DZ_MM"), qPrintable(line));
    if (dataMode == 9) {
        const QStringList productLines = lines(received[1].text);
        QCOMPARE(productLines.size(), 29);
        // The dot is escaped so that it matches a literal decimal point, and exactly one product
        // line must carry the angle.
        QVERIFY(productLines.filter(QRegularExpression("^J00_TargetAngle=91\\.5")).size() == 1);
    }
}

// A failed 43 ends the write with its code; the product text is not sent.
void SensorParameterLinkTest::failedWriteStops()
{
    ConnectedSensor s;
    SensorParameterLink link(s.camera);
    SensorParameterSet sensor;
    sensor.setDefaults();
    sensor.DataMode = 9;
    ProductParameterSet product;
    product.setDefaults();

    s.sensor->injectFault(Fault::NoReply);
    QCOMPARE(link.writeParameters(sensor, product), LinkStatus::ReplyBothDiffer);
    // Data mode 9 would normally add a 40 after the 43; only the 43 arrives.
    QCOMPARE(parIds(s.commands()), QStringList({"43"}));
}

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// lives in this .cpp.
QTEST_GUILESS_MAIN(SensorParameterLinkTest)
#include "tst_sensorparameterlink.moc"
