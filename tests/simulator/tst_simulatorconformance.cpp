// The simulated sensor against the client's own CCamera over loopback TCP:
// command exchanges, every data mode, the product result, the flash and the
// faults with the statuses the client must report for them.

#include "commandpayload.h"
#include "messageframing.h"
#include "sensorlink.h"
#include "sensorparametertable.h"
#include "sensorscene.h"
#include "simtestsupport.h"
#include "sensorstate.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace simtest;

namespace {

// Ranges a correct frame of the default calibration stays in: the groove's
// faces lie between z 273 - noise and the top face at 408 + noise.
constexpr double kLowestZ = 270, kHighestZ = 410;
// Converts a height in millimetres to a sensor row: the sensor's rows span 500 mm upwards from z
// 58. For a kSensorHeight of 1024, kLowestZ 270 gives 212 * 1024 / 500 = 434.2 and kHighestZ 410
// gives 720.9, the band the brightest pixels and the pixel profile rows are checked against.
double rowOf(double z) { return (z - 58) * kSensorHeight / 500.0; }

// One simulated sensor, the client's camera talking to it and a set of receive buffers. Members
// are destroyed in reverse order, so the camera goes before the sensor it is connected to.
struct Session {
    // Made in the constructor but not started; open() or a direct start() starts it, and stop()
    // followed by open() restarts the same object.
    std::unique_ptr<SimulatedSensor> sensor;
    CCamera camera;
    Buffers buffers;

    // Defaults to the loopback options with port 0, so every test gets its own port, read back
    // through sensor->port().
    explicit Session(const SimulatorOptions& options = loopbackOptions())
        : sensor(std::make_unique<SimulatedSensor>(options))
    {
    }
    // The sensor must be listening before connectTo reads its port; when start fails, no
    // connection is tried.
    bool open() { return sensor->start() && connectTo(camera, *sensor); }

    // The client's capture: the settings as read with 44, changed by the
    // caller, written with 43.
    int capture(const std::function<void(SensorParameterSet&)>& change)
    {
        // A fresh set with defaults to parse the 44 reply into, as the client itself would.
        SensorParameterSet set;
        set.setDefaults();
        // -1 marks a failed read; the callers compare the result with 0.
        if (!readSensor(camera, set))
            return -1;
        change(set);
        // The result is the status of command 43; tests expect 0 (LinkStatus::Ok).
        return camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, sensorText(set));
    }
};

// A bare TCP socket for byte sequences the CCamera never sends: bursts, half-closes, malformed
// messages. The descriptor is closed when the object goes out of scope.
struct RawClient {
    int fd = -1;
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool connect(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A 2 s receive timeout, so a MSG_WAITALL read in receiveMessage returns short instead of
        // waiting forever when no reply comes.
        timeval timeout{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    bool send(const std::vector<uint8_t>& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE
        // ending the program; a partial send counts as failure.
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The payload of the next message (empty on failure); the stream is clean here.
    std::vector<uint8_t> receiveMessage()
    {
        // The header is read whole first because its size field decides how many payload bytes
        // follow.
        uint8_t header[MessageHeader::kSize];
        if (::recv(fd, header, sizeof header, MSG_WAITALL) != ssize_t(sizeof header))
            return {};
        // Decoding starts at the header's fifth byte; the size found there sizes the payload
        // buffer.
        std::vector<uint8_t> payload(MessageHeader::decodeAfterMarker(header + 4).size);
        // With size 0 the vector is empty, recv asks for nothing and the call returns an empty
        // payload, the same value as a failure.
        if (::recv(fd, payload.data(), payload.size(), MSG_WAITALL) != ssize_t(payload.size()))
            return {};
        return payload;
    }
};

// A complete request as the client would frame it: a header whose size is the payload length,
// followed by the payload built from the command number, the HostCnt and the optional text.
std::vector<uint8_t> requestMessage(uint32_t parId, uint32_t hostCnt, const std::string& text = {})
{
    const auto payload = CommandPayload::buildRequest(parId, hostCnt, text);
    std::vector<uint8_t> message(MessageHeader::kSize + payload.size());
    MessageHeader header;
    header.size = uint32_t(payload.size());
    // The header is written into the first kSize bytes and the payload copied right behind it.
    header.encode(message.data());
    std::copy(payload.begin(), payload.end(), message.begin() + MessageHeader::kSize);
    return message;
}

// Requests for the sensor parameters (44), counted from 0, back to back.
std::vector<uint8_t> readRequests(int count)
{
    // All messages in one buffer, so a single send puts many commands in flight; HostCnt runs 0,
    // 1, 2 … up to count - 1.
    std::vector<uint8_t> burst;
    for (int i = 0; i < count; ++i) {
        const auto one = requestMessage(44, uint32_t(i));
        burst.insert(burst.end(), one.begin(), one.end());
    }
    return burst;
}

} // namespace

// Each slot builds its own Session and hence its own sensor on its own port; the *_data slots
// supply the rows of the slot of the same name.
class TestSimulatorConformance : public QObject {
    Q_OBJECT

private slots:
    void commandsAreAnsweredWithTheirCounters();
    void sensorReplyDescribesA2048x1024Sensor();
    void productReplyHoldsTheProductKeys();
    void settingsAreClampedIntoTheSensorsOwnRanges();
    void dataModes_data();
    void dataModes();
    void productResultMeasuresTheGroove();
    void productErrors_data();
    void productErrors();
    void runStopsAfterNbrLinesAtTheFrameRate();
    void commandsAreAnsweredWhileStreaming();
    void aFullSpeedStreamNeverStalls();
    void settingsPersistInTheFlashFileAcrossARestart();
    void flashProblems_data();
    void flashProblems();
    void aSecondClientIsTurnedAway();
    void aClientThatLeftMakesWayWithItsInputUnread();
    void malformedInputIsSkipped();
    void aClientThatDoesNotReadIsNotServed();
    void faults_data();
    void faults();
};

// Sends the client's commands in a fixed order and checks the counters the simulator saw in each
// one.
void TestSimulatorConformance::commandsAreAnsweredWithTheirCounters()
{
    Session s;
    QVERIFY(s.open());
    SensorParameterSet set;
    set.setDefaults();
    ProductParameterSet product;
    product.setDefaults();

    QString reply;
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_RESET), 0);
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA, QString(), reply), 0);
    QVERIFY(reply.contains(QLatin1String("GainVal=")));
    reply.clear();
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_PRODUCT_DATA, QString(), reply), 0);
    QVERIFY(reply.contains(QLatin1String("J00_TargetAngle=")));
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_SET_PRODUCT_DATA, productText(product)), 0);
    // The flash goes out as two messages, 33 then 45, each with its own HostCnt and MsgCnt.
    QVERIFY(s.camera.SendFlashCommand());
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_RESET), 0);
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), 0);
    // After the second reset and one 44 with HostCnt 1, the next HostCnt the client would send is
    // 2; hostCounter is read through the class, not the camera.
    QCOMPARE(CCamera::hostCounter(), 2u);
    // MsgCnt ran 0, 0, 1 … 5 up to the second reset and is 0 in the 44 after it; the camera's
    // counter then stands at 1.
    QCOMPARE(s.camera.messageCounter(), 1u);

    // ParID, HostCnt, MsgCnt as the simulator saw them.
    const uint32_t expected[][3] = {{0, 0, 0}, {44, 1, 0}, {41, 2, 1}, {40, 3, 2},
                                    {33, 4, 3}, {45, 5, 4}, {0, 0, 5}, {44, 1, 0}};
    // In the table, index 3 is the 40 command, whose text must equal the product settings sent.
    const auto received = s.sensor->receivedCommands();
    QCOMPARE(received.size(), std::size(expected));
    for (size_t i = 0; i < received.size(); ++i) {
        QCOMPARE(received[i].parId, expected[i][0]);
        QCOMPARE(received[i].hostCnt, expected[i][1]);
        QCOMPARE(received[i].msgCnt, expected[i][2]);
    }
    QCOMPARE(QString::fromStdString(received[3].text), productText(product));
}

// Checks the 44 reply line by line against the key table, then the sensor dimensions parsed from
// it.
void TestSimulatorConformance::sensorReplyDescribesA2048x1024Sensor()
{
    Session s;
    QVERIFY(s.open());
    QString reply;
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA, QString(), reply), 0);
    StripComments(reply);
    const QStringList lines = reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // Every key once, on a line of its own, with a range where the set keeps one.
    for (const SensorParameterKey& key : sensorParameterKeys()) {
        const QString name = QLatin1String(key.key);
        const QRegularExpression plain(QStringLiteral("^%1=-?\\d+$").arg(name));
        const QRegularExpression ranged(QStringLiteral("^%1=-?\\d+ Min=-?\\d+ Max=-?\\d+$").arg(name));
        // Keys whose table entry has a min must carry the Min= and Max= form; all others must be a
        // bare integer.
        const QRegularExpression& form = key.min ? ranged : plain;
        QCOMPARE(lines.filter(form).size(), 1);
        // Exactly one line starting with the key, so no second line repeats it in another form.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^%1=").arg(name))).size(), 1);
    }
    // With every key found once, an equal line count leaves no room for unknown lines.
    QCOMPARE(lines.size(), kSensorParameterKeyCount);

    SensorParameterSet set;
    set.setDefaults();
    SensorParameterExchange(set, 3, reply, false);
    QCOMPARE(set.ROI_DX_PIXMax, 2048);
    QCOMPARE(set.ROI_DY_PIXMax, 1024);
    QCOMPARE(set.ROI_DX_PIX, 2048);
    QCOMPARE(set.ROI_DY_PIX, 1024);
    // The largest start column is 2048 - 6, leaving the smallest region width of 6 columns, which
    // the clamp test below also reaches.
    QCOMPARE(set.ROI_X_PIXMax, 2042);
    QCOMPARE(set.ROI_Y_PIXMax, 1018);
    QVERIFY(set.LibVersion > 0);
    QVERIFY(set.CameraSNR != 0);
    QCOMPARE(set.GainValMin, 0);
    QCOMPARE(set.GainValMax, 1023);
    QCOMPARE(set.AutoTriggerFPSMax, 4000);
    QCOMPARE(set.NbrLinesMin, -1);
}

// The 44-style check for the product reply: the lines in table order, then the regions parsed from
// it.
void TestSimulatorConformance::productReplyHoldsTheProductKeys()
{
    Session s;
    QVERIFY(s.open());
    QString reply;
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_PRODUCT_DATA, QString(), reply), 0);
    StripComments(reply);
    QStringList lines = reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The keys must come in table order, not just be present.
    QCOMPARE(lines.size(), kProductParameterKeyCount);
    for (int i = 0; i < kProductParameterKeyCount; ++i)
        QVERIFY2(lines[i].startsWith(productParameterKeys()[size_t(i)].key + QLatin1Char('=')),
                 qPrintable(lines[i]));

    // Its regions sit on the groove's two faces, so the product mode works as read.
    ProductParameterSet set;
    set.setDefaults();
    ProductParameterExchange(set, 3, reply, false);
    QCOMPARE(set.PolygonNr[0], 2);
    QCOMPARE(set.PolygonNr[1], 2);
    // Region 0's second corner lies left of region 1's first, so the left region comes first along
    // x.
    QVERIFY(set.PolygonPointX[0][1] < set.PolygonPointX[1][0]);
    // The target angle read from the reply equals the scene's groove opening.
    QCOMPARE(set.TargetAngle[0], float(SceneGeometry::kOpeningDeg));
}

// Sends settings the sensor must not accept as they stand and reads back what it kept.
void TestSimulatorConformance::settingsAreClampedIntoTheSensorsOwnRanges()
{
    Session s;
    QVERIFY(s.open());
    // Out-of-range values, a range of the client's own, an unknown DataMode and
    // keys only the sensor may set.
    const QString text = QStringLiteral("GainVal=5000 Min=0 Max=9000\nROI_X_PIX=3000\nROI_DX_PIX=2048\n"
                                        "ROI_Y_PIX=-5\nDataMode=5\nLibVersion=0\nCameraSNR=1\n"
                                        "ROI_X_MM=7\nSubSample=9\nNbrLines=1\nLaserMode=1\n"
                                        "ShutterTime=999999999999999999999999999999\n");
    // The command itself still succeeds; bad values are clamped, not refused.
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, text), 0);

    SensorParameterSet set;
    set.setDefaults();
    QVERIFY(readSensor(s.camera, set));
    // 5000 is clamped to the sensor's maximum 1023; the client's own Max=9000 does not widen the
    // range.
    QCOMPARE(set.GainVal, 1023);
    QCOMPARE(set.GainValMax, 1023);
    // 3000 is clamped to 2042; the width of 2048 sent after it then shrinks to 6 so that 2042 + 6
    // stays within 2048 columns.
    QCOMPARE(set.ROI_X_PIX, 2042);
    QCOMPARE(set.ROI_DX_PIX, 6);
    QCOMPARE(set.ROI_Y_PIX, 0);
    // The unknown DataMode 5 falls back to 1.
    QCOMPARE(set.DataMode, 1);
    QCOMPARE(set.LibVersion, SensorState::kLibVersion);
    QCOMPARE(set.CameraSNR, SensorState::kCameraSNR);
    // ROI_X_MM is kept at -250, as are LibVersion and CameraSNR at the sensor's own values.
    QCOMPARE(set.ROI_X_MM, -250);
    // SubSample 9 is clamped to 2, the largest step of 4 pixels.
    QCOMPARE(set.SubSample, 2);
    QCOMPARE(set.NbrLines, 1);
    // A value too large for any integer reads back as 500000.
    QCOMPARE(set.ShutterTime, 500000);
}

// Rows for each data mode: the region, the subsampling exponent (step 1 << subSample) and the
// gain.
void TestSimulatorConformance::dataModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("subSample");
    QTest::addColumn<QRect>("roi");
    QTest::addColumn<int>("gain");

    const QRect full(0, 0, 2048, 1024);
    QTest::newRow("image") << 1 << 0 << 0 << full << 64;
    QTest::newRow("image of a subsampled region") << 1 << 0 << 1 << QRect(100, 200, 1280, 800) << 64;
    // Gain 400 is high enough for the line to saturate at 255 in most columns.
    QTest::newRow("image at high gain saturates") << 1 << 0 << 0 << QRect(0, 0, 640, 1024) << 400;
    QTest::newRow("binary image") << 6 << 0 << 0 << full << 64;
    QTest::newRow("pixel profile, fixed point") << 2 << 0 << 0 << full << 64;
    QTest::newRow("pixel profile, floating point") << 2 << 1 << 0 << full << 64;
    QTest::newRow("pixel profile of a subsampled region") << 2 << 0 << 2 << QRect(512, 400, 1024, 600) << 64;
    QTest::newRow("pixel profile with bytes") << 3 << 0 << 0 << full << 64;
    QTest::newRow("millimetre profile") << 4 << 0 << 0 << full << 64;
    QTest::newRow("millimetre profile of a subsampled region") << 4 << 0 << 1 << QRect(1024, 0, 1024, 1024) << 64;
}

// Captures three frames in the row's mode and checks their size, their noise and where the laser
// line lies in them.
void TestSimulatorConformance::dataModes()
{
    QFETCH(int, mode);
    QFETCH(int, algorithm);
    QFETCH(int, subSample);
    QFETCH(QRect, roi);
    QFETCH(int, gain);

    SimulatorOptions options = loopbackOptions();
    // 200 frames per second keeps three frames within the per-frame 5 s wait.
    options.fps = 200;
    Session s(options);
    QVERIFY(s.open());
    constexpr int kFrames = 3;
    QCOMPARE(s.capture([&](SensorParameterSet& set) {
                 set.DataMode = mode;
                 set.Algorithm = algorithm;
                 set.SubSample = subSample;
                 set.ROI_X_PIX = roi.x();
                 set.ROI_Y_PIX = roi.y();
                 set.ROI_DX_PIX = roi.width();
                 set.ROI_DY_PIX = roi.height();
                 set.GainVal = gain;
                 // NbrLines limits the run to kFrames frames.
                 set.NbrLines = kFrames;
             }),
             0);

    // Subsampling takes every step-th pixel in both directions: a 1280 x 800 region with subSample
    // 1 gives 640 x 400 pixels, and 1024 x 600 with subSample 2 gives 256 profile points.
    const int step = 1 << subSample;
    const int columns = roi.width() / step;
    const int rows = roi.height() / step;
    Buffers& b = s.buffers;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Each frame must arrive within 5 s; the message shows the last status if it does not.
        QVERIFY2(receiveWithin(s.camera, b, mode, 5000),
                 qPrintable(QStringLiteral("frame %1: status %2").arg(frame).arg(s.camera.lastReceiveStatus())));

        // Images (modes 1 and 6) are checked by pixel counts; the other modes are profiles.
        if (mode == 1 || mode == 6) {
            QCOMPARE(b.width, columns);
            QCOMPARE(b.height, rows);
            const size_t total = size_t(columns) * size_t(rows);
            // Background noise grows with the gain but stays in the lowest quarter.
            const size_t dark = size_t(std::count_if(b.pixels.begin(), b.pixels.begin() + long(total),
                                                     [](unsigned char p) { return p < 64; }));
            const size_t full = size_t(std::count(b.pixels.begin(), b.pixels.begin() + long(total), 255));
            // More than 95 % of pixels lie below 64, the lowest quarter of 0 … 255.
            QVERIFY(dark > total * 95 / 100);
            if (mode == 6) {
                QCOMPARE(dark + full, total); // only 0 and 255
                // The binary line has at least half a pixel and at most 12 pixels per column.
                QVERIFY(full >= size_t(columns) / 2 && full <= size_t(columns) * 12);
            } else if (gain > 200) {
                // At high gain at least 9 saturated pixels per 10 columns; at gain 64 none may
                // saturate.
                QVERIFY(full >= size_t(columns) * 9 / 10);
            } else {
                QCOMPARE(full, size_t(0));
            }
            // The line: in most columns the brightest pixel lies where the
            // groove or the top face is.
            int onTheLine = 0;
            // Finds the brightest row in each column; with the strict comparison ties keep the
            // topmost row.
            for (int c = 0; c < columns; ++c) {
                int best = 0;
                for (int r = 1; r < rows; ++r) {
                    // Pixels are stored row after row, columns wide.
                    if (b.pixels[size_t(r * columns + c)] > b.pixels[size_t(best * columns + c)])
                        best = r;
                }
                // Back from the image row to the sensor row through the region's start and the
                // step.
                const double row = roi.y() + best * step;
                // One step of tolerance on each side, since neighbouring subsampled rows are a
                // step apart.
                if (row >= rowOf(kLowestZ) - step && row <= rowOf(kHighestZ) + step)
                    ++onTheLine;
            }
            QVERIFY2(onTheLine > columns * 9 / 10, qPrintable(QString::number(onTheLine)));
            // Images carry no profile points, so the profile checks below are skipped.
            continue;
        }

        QCOMPARE(b.dataMode, mode);
        // A profile has one point per subsampled column of the region.
        QCOMPARE(b.points, columns);
        int invalid = 0;
        if (mode == 4) {
            QVERIFY(!b.isInteger);
            for (int i = 0; i < b.points; ++i) {
                // Each point's x is the centre of its column mapped onto -250 … 250 mm; for column
                // 1024 of a 2048-column sensor that is -250 + 1024.5 * 500 / 2048 = 0.122 mm.
                const double x = -250 + (roi.x() + i * step + 0.5) * 500.0 / kSensorWidth;
                QVERIFY(std::fabs(b.floatX[size_t(i)] - x) < 1e-3);
                const float z = b.floatZ[size_t(i)];
                // A missing point has NaN as its height in millimetres.
                if (std::isnan(z))
                    ++invalid;
                else
                    QVERIFY2(z >= kLowestZ && z <= kHighestZ, qPrintable(QString::number(z)));
            }
        } else {
            // Algorithm 0 gives fixed-point points, any other the floating-point form.
            QCOMPARE(b.isInteger, algorithm == 0);
            for (int i = 0; i < b.points; ++i) {
                const int x = b.isInteger ? b.intX[size_t(i)] : int(b.floatX[size_t(i)]);
                QCOMPARE(x, roi.x() + i * step);
                // Fixed-point heights count sixteenths of a row: 7040 is row 440.
                const double row = b.isInteger ? b.intZ[size_t(i)] / 16.0 : double(b.floatZ[size_t(i)]);
                const bool valid = row >= 0;
                if (!valid) {
                    ++invalid;
                    // A missing point is -1 in its own units: -1/16 of a row in fixed point, -1.0
                    // in floating point.
                    QCOMPARE(row, b.isInteger ? -1 / 16.0 : -1.0);
                } else {
                    QVERIFY2(row >= rowOf(kLowestZ) && row <= rowOf(kHighestZ), qPrintable(QString::number(row)));
                    // A found row must also lie inside the region the sensor was set to.
                    QVERIFY(row >= roi.y() && row < roi.y() + roi.height());
                }
                // In mode 3 each point brings its brightness: 100 … 180 when found, 0 when
                // missing.
                if (mode == 3) {
                    const int brightness = b.bytes[size_t(i)];
                    QVERIFY2(valid ? brightness >= 100 && brightness <= 180 : brightness == 0,
                             qPrintable(QString::number(brightness)));
                }
            }
        }
        // A few points are missing, never many.
        QVERIFY(invalid < columns / 10);
        // Only over the full sensor width must at least one point be missing; a narrower region
        // may have none.
        if (roi.width() == kSensorWidth)
            QVERIFY(invalid > 0);
    }
}

// Runs the product mode the way the client does and checks the two fitted lines against the
// groove's faces.
void TestSimulatorConformance::productResultMeasuresTheGroove()
{
    SimulatorOptions options = loopbackOptions();
    options.fps = 200;
    Session s(options);
    QVERIFY(s.open());
    // As the client does it: both sets read, 43 with DataMode 9, then 40.
    QString reply;
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_PRODUCT_DATA, QString(), reply), 0);
    ProductParameterSet product;
    product.setDefaults();
    // The product settings read from the sensor are sent back unchanged once the stream is set up.
    ProductParameterExchange(product, 3, reply, false);
    QCOMPARE(s.capture([](SensorParameterSet& set) {
                 set.DataMode = 9;
                 set.NbrLines = 20; // the client drops those that come before the reply to 40
             }),
             0);
    // 40 follows 43, so the first frames of the run arrive before its reply.
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_SET_PRODUCT_DATA, productText(product)), 0);

    Buffers& b = s.buffers;
    for (int frame = 0; frame < 5; ++frame) {
        QVERIFY2(receiveWithin(s.camera, b, 9, 5000), qPrintable(QString::number(s.camera.lastReceiveStatus())));
        QCOMPARE(b.dataMode, 9);
        // The product frame carries the whole sensor width whatever the region.
        QCOMPARE(b.points, kSensorWidth);
        ResultLine lines[2];
        double diffAngle = 0;
        QVERIFY2(parseResult(b.productText(), lines, diffAngle), qPrintable(b.productText()));
        // The angle between the two lines must match the groove opening within half a degree.
        QVERIFY2(std::fabs(diffAngle - SceneGeometry::kOpeningDeg) < 0.5, qPrintable(b.productText()));
        const double faces[2] = {180 - SceneGeometry::kLeftFaceDeg, SceneGeometry::kRightFaceDeg};
        for (int j = 0; j < 2; ++j) {
            const ResultLine& line = lines[j];
            QCOMPARE(line.error, 0);
            QVERIFY(std::fabs(line.phi - faces[j]) < 0.5);
            // Cx x + Cy z = B with a unit normal across the direction Phi.
            QVERIFY(std::fabs(line.cx * line.cx + line.cy * line.cy - 1) < 1e-4);
            // The direction across the normal, (Cy, -Cx), folded into 0 … 180 degrees; a normal
            // (0, 1) gives a horizontal line with Phi 0.
            double direction = std::atan2(-line.cx, line.cy) * 180 / M_PI;
            if (direction < 0)
                direction += 180;
            QVERIFY(std::fabs(direction - line.phi) < 0.01);
            // The line runs through the points of its region.
            const float x0 = std::min(product.PolygonPointX[j][0], product.PolygonPointX[j][1]);
            const float x1 = std::max(product.PolygonPointX[j][0], product.PolygonPointX[j][1]);
            int inside = 0;
            for (int i = 0; i < b.points; ++i) {
                const float x = b.floatX[size_t(i)];
                const float z = b.floatZ[size_t(i)];
                // Points outside the span or without a height are not part of the fit.
                if (x < x0 || x > x1 || std::isnan(z))
                    continue;
                ++inside;
                // Each point of the region lies within 1 mm of the line.
                QVERIFY(std::fabs(line.cx * x + line.cy * z - line.b) < 1.0);
            }
            // The region must hold at least the number of points its settings require.
            QVERIFY(inside >= product.MinNrLaserPoints[j]);
        }
    }
}

// Each row sends one change with 40 and names the Error expected for each line: 1 for too few
// points, 2 for a Phi outside its range.
void TestSimulatorConformance::productErrors_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("error0");
    QTest::addColumn<int>("error1");
    QTest::newRow("too few points in region 1") << "J01_MinNrLaserPoints=100000\n" << 0 << 1;
    QTest::newRow("Phi of line 0 above PhiMax") << "J00_PhiMax=90.0\n" << 2 << 0;
    QTest::newRow("Phi of line 1 below PhiMin") << "J01_PhiMin=50.0\n" << 0 << 2;
    // A region with all corners at 0 holds no points and reports the same Error 1 as too few
    // points.
    QTest::newRow("empty region 0")
        << "J00_PolygonPoint_X00_MM=0.0\nJ00_PolygonPoint_Z00_MM=0.0\nJ00_PolygonPoint_X01_MM=0.0\n"
           "J00_PolygonPoint_Z01_MM=0.0\n"
        << 1 << 0;
}

// Applies the row's change, captures one product frame and reads both line errors from it.
void TestSimulatorConformance::productErrors()
{
    QFETCH(QString, change);
    QFETCH(int, error0);
    QFETCH(int, error1);
    SimulatorOptions options = loopbackOptions();
    options.fps = 200;
    Session s(options);
    QVERIFY(s.open());
    // Only the row's keys are sent; the expectations have the other line still fitting without
    // error.
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_SET_PRODUCT_DATA, change), 0);
    QCOMPARE(s.capture([](SensorParameterSet& set) {
                 set.DataMode = 9;
                 set.NbrLines = 1;
             }),
             0);
    QVERIFY(receiveWithin(s.camera, s.buffers, 9, 5000));
    ResultLine lines[2];
    // Starts at -1 so the compare below shows the 0 came from the result text.
    double diffAngle = -1;
    QVERIFY(parseResult(s.buffers.productText(), lines, diffAngle));
    QCOMPARE(lines[0].error, error0);
    QCOMPARE(lines[1].error, error1);
    // In every row one line fails, and DiffAngle is then reported as 0.
    QCOMPARE(diffAngle, 0.0);
}

// Counts the frames of a 40-frame run and the time they take, then checks that the run ended.
void TestSimulatorConformance::runStopsAfterNbrLinesAtTheFrameRate()
{
    Session s; // 43 asks for 200 frames/s through AutoTriggerFPS
    QVERIFY(s.open());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(s.capture([](SensorParameterSet& set) {
                 set.DataMode = 2;
                 set.AutoTriggerFPS = 2000;
                 set.NbrLines = 40;
             }),
             0);
    for (int frame = 0; frame < 40; ++frame)
        QVERIFY(receiveWithin(s.camera, s.buffers, 2, 5000));
    // 40 frames at 200 per second take 195 ms; the bound above is for a loaded machine.
    QVERIFY2(timer.elapsed() >= 150 && timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // No 41st frame comes within 200 ms, and the receiver reports only that nothing is waiting.
    QVERIFY(!receiveWithin(s.camera, s.buffers, 2, 200));
    QCOMPARE(s.camera.lastReceiveStatus(), LinkStatus::NoMessageWaiting);
    QVERIFY(!s.sensor->isStreaming());
    // The simulator sent exactly NbrLines frames.
    QCOMPARE(s.sensor->framesSent(), uint64_t(40));
}

// Sends commands into a running stream and checks that reset stops it.
void TestSimulatorConformance::commandsAreAnsweredWhileStreaming()
{
    SimulatorOptions options = loopbackOptions();
    options.fps = 100;
    Session s(options);
    QVERIFY(s.open());
    // NbrLines keeps the value read from the sensor, so the stream goes on until stopped.
    QCOMPARE(s.capture([](SensorParameterSet& set) { set.DataMode = 4; }), 0);
    // Waits for 5 frames so the following 44 meets a running stream.
    QVERIFY(s.sensor->waitForFramesSent(5, 5000));

    // Frames in flight are skipped by the client while it waits for the reply.
    QString reply;
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA, QString(), reply), 0);
    // The reply carries the DataMode set by the capture.
    QVERIFY(reply.contains(QLatin1String("DataMode=4")));
    QVERIFY(s.sensor->isStreaming());
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_RESET), 0);
    QVERIFY(!s.sensor->isStreaming());
    const uint64_t sent = s.sensor->framesSent();
    // At 100 frames per second, about 10 frames would come within 100 ms if the stream were still
    // running.
    QTest::qWait(100);
    QCOMPARE(s.sensor->framesSent(), sent);
}

// Streams 10000 frames with no frame-rate limit while the client polls without pause.
void TestSimulatorConformance::aFullSpeedStreamNeverStalls()
{
    // The client reads only once a whole header is waiting; a message start cut
    // off by a full socket buffer would stall it until TCP gives up waiting.
    SimulatorOptions options = loopbackOptions();
    options.unthrottled = true;
    Session s(options);
    QVERIFY(s.open());
    constexpr int kFrames = 10000; // the most NbrLines allows
    // 43 as the first command: the connection state in which the stall showed.
    SensorParameterSet set = s.sensor->sensorParameters();
    set.DataMode = 2;
    set.NbrLines = kFrames;
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, sensorText(set)), 0);
    // Polled without pause, as a decode benchmark does: the pattern that ran
    // into the stall. 10000 frames take well under a second without it, and
    // less than half of them arrived within the 10 s with it.
    QElapsedTimer timer;
    timer.start();
    int received = 0;
    while (received < kFrames && !timer.hasExpired(10000)) {
        if (s.buffers.receive(s.camera, 2))
            ++received;
        else
            QCOMPARE(s.camera.lastReceiveStatus(), LinkStatus::NoMessageWaiting);
    }
    QCOMPARE(received, kFrames);
}

// Stores settings in a flash file, restarts the sensor from that file and checks what came back.
void TestSimulatorConformance::settingsPersistInTheFlashFileAcrossARestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimulatorOptions options = loopbackOptions();
    // The file lies in a temporary folder removed when the test ends.
    options.flashPath = dir.filePath(QStringLiteral("flash.txt"));
    {
        Session s(options);
        QVERIFY(s.open());
        QCOMPARE(s.capture([](SensorParameterSet& set) {
                     set.GainVal = 321;
                     set.ShutterTime = 4321;
                     set.DataMode = 4;
                     set.NbrLines = 1;
                 }),
                 0);
        ProductParameterSet product = s.sensor->productParameters();
        product.TargetAngle[0] = 77.5f;
        QCOMPARE(s.camera.SendStringCommand(CAM_CMD_SET_PRODUCT_DATA, productText(product)), 0);
        QVERIFY(s.camera.SendFlashCommand());
        // The flash command created the file.
        QVERIFY(QFile::exists(options.flashPath));
        // Changed after storing: gone after the restart.
        QCOMPARE(s.capture([](SensorParameterSet& set) { set.GainVal = 99; }), 0);
    }
    // The first session has been destroyed at the end of its block; this one starts a new sensor
    // from the same file.
    Session s(options);
    QVERIFY(s.open());
    SensorParameterSet set;
    set.setDefaults();
    QVERIFY(readSensor(s.camera, set));
    QCOMPARE(set.GainVal, 321);
    QCOMPARE(set.ShutterTime, 4321);
    QCOMPARE(set.DataMode, 4);
    // The stored file did not change the sensor's own ranges.
    QCOMPARE(set.ROI_DX_PIXMax, 2048); // ranges stay the sensor's own
    QString reply;
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_PRODUCT_DATA, QString(), reply), 0);
    ProductParameterSet product;
    product.setDefaults();
    ProductParameterExchange(product, 3, reply, false);
    QCOMPARE(product.TargetAngle[0], 77.5f);

    // A power cycle without a file keeps what was stored in memory only.
    Session memory;
    QVERIFY(memory.open());
    QCOMPARE(memory.capture([](SensorParameterSet& changed) { changed.GainVal = 77; }), 0);
    QVERIFY(memory.camera.SendFlashCommand());
    QCOMPARE(memory.capture([](SensorParameterSet& changed) { changed.GainVal = 78; }), 0);
    // Stopping and opening again restarts the same sensor object: the stored 77 is kept, the
    // unstored 78 is not.
    memory.sensor->stop();
    QVERIFY(memory.open());
    QCOMPARE(memory.sensor->sensorParameters().GainVal, 77);
}

void TestSimulatorConformance::flashProblems_data()
{
    // Each row either writes a damaged flash file or points the sensor at a folder that does not
    // exist.
    QTest::addColumn<QByteArray>("fileContents"); // empty: the file's folder does not exist
    QTest::addColumn<bool>("stores");
    // The explicit length keeps the two NUL bytes, which a C string would cut off.
    QTest::newRow("damaged file") << QByteArray("\x01\xff GainVal=7\n[product\n\0\0", 22) << true;
    QTest::newRow("folder missing") << QByteArray() << false;
}

void TestSimulatorConformance::flashProblems()
{
    QFETCH(QByteArray, fileContents);
    QFETCH(bool, stores);
    QTemporaryDir dir;
    SimulatorOptions options = loopbackOptions();
    // A missing subfolder makes the path unwritable.
    options.flashPath = dir.filePath(fileContents.isEmpty() ? QStringLiteral("missing/flash.txt")
                                                            : QStringLiteral("flash.txt"));
    if (!fileContents.isEmpty()) {
        QFile file(options.flashPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContents);
    }
    Session s(options);
    QVERIFY(s.open());
    // In both rows the sensor starts with its power-on GainVal.
    QCOMPARE(s.sensor->sensorParameters().GainVal, SensorState::powerOnSensor().GainVal);
    // An unwritable flash leaves 45 unanswered, so the client reports the failure.
    QCOMPARE(s.camera.SendFlashCommand(), stores);
    // After a successful store, the file written over the damaged one lets the sensor start again.
    if (stores) {
        s.sensor->stop();
        QVERIFY(s.sensor->start());
        QCOMPARE(s.sensor->connections(), 1);
    }
}

// Opens a second connection while the camera is connected and checks it is closed and not counted.
void TestSimulatorConformance::aSecondClientIsTurnedAway()
{
    Session s;
    QVERIFY(s.open());
    RawClient second;
    QVERIFY(second.connect(s.sensor->port()));
    char byte;
    // A 0 from recv means the simulator closed the connection in an orderly way.
    QCOMPARE(::recv(second.fd, &byte, 1, 0), ssize_t(0)); // closed at once
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), 0);
    // The camera still gets its answers; only one connection was accepted.
    QCOMPARE(s.sensor->connections(), 1);
}

// A client that stops sending while the replies to its commands wait unread
// (so the simulator no longer reads it) is not in the way of the next one.
void TestSimulatorConformance::aClientThatLeftMakesWayWithItsInputUnread()
{
    // 2000 requests are sent without reading a reply, then the raw client half-closes its socket.
    Session s;
    QVERIFY(s.sensor->start());
    RawClient raw;
    QVERIFY(raw.connect(s.sensor->port()));
    QVERIFY(raw.send(readRequests(2000)));
    // 500 commands handled shows the simulator read the burst before the half-close.
    QVERIFY(s.sensor->waitForCommands(500, 5000));
    ::shutdown(raw.fd, SHUT_WR);

    QVERIFY(connectTo(s.camera, *s.sensor));
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), 0);
    // The camera's connection is the second one the simulator accepted.
    QCOMPARE(s.sensor->connections(), 2);
}

// Sends junk, two malformed commands and a huge size on one connection and checks the good
// commands still get answers.
void TestSimulatorConformance::malformedInputIsSkipped()
{
    Session s;
    QVERIFY(s.sensor->start());
    {
        RawClient raw;
        QVERIFY(raw.connect(s.sensor->port()));
        const std::vector<uint8_t> junk = {0xF0, 0x55, 0x0F, 0x00, 0xF0, 0xF0, 0x55, 0x11};
        // A message that is no string command, one whose SendLen overruns its
        // payload, then a good command: only the good one is answered.
        std::vector<uint8_t> notACommand = requestMessage(44, 1);
        std::vector<uint8_t> overrun = requestMessage(44, 2, "x");
        // The byte after the header is CmdTyp; 7 makes the message no string command.
        notACommand[MessageHeader::kSize] = 7; // CmdTyp
        // SendLen 200 claims far more text than the 1 byte the payload holds.
        overrun[MessageHeader::kSize + 12] = 200; // SendLen
        const std::vector<uint8_t> good = requestMessage(41, 3);
        // Each part goes out in its own send, in this order.
        for (const std::vector<uint8_t>& part : {junk, notACommand, overrun, good})
            QVERIFY(raw.send(part));
        QVERIFY(s.sensor->waitForCommands(1, 5000));

        // The first reply belongs to the 41 with HostCnt 3, so nothing before it was answered.
        std::vector<uint8_t> reply = raw.receiveMessage();
        wire::ByteView payload{reply.data(), reply.size()};
        QCOMPARE(payload.u32(PayloadWord::ParId), 41u);
        QCOMPARE(payload.u32(PayloadWord::Cnt), 3u);
        // A header announcing far more than any command is refused, and the
        // next command on the same connection is answered.
        MessageHeader huge;
        // The largest size a 32-bit field can hold.
        huge.size = 0xFFFFFFFFu;
        std::vector<uint8_t> bytes(MessageHeader::kSize);
        huge.encode(bytes.data());
        QVERIFY(raw.send(bytes));
        QVERIFY(raw.send(requestMessage(41, 4)));
        QVERIFY(s.sensor->waitForCommands(2, 5000));
        reply = raw.receiveMessage();
        payload = {reply.data(), reply.size()};
        // The 41 with HostCnt 4 is answered after the refused header.
        QCOMPARE(payload.u32(PayloadWord::Cnt), 4u);
    }
    QVERIFY(connectTo(s.camera, *s.sensor));
    QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), 0);
    // Three commands in all: the two 41s and the camera's 44.
    QCOMPARE(s.sensor->receivedCommands().size(), size_t(3));
}

// Floods requests without reading a reply and checks the simulator stops taking commands.
void TestSimulatorConformance::aClientThatDoesNotReadIsNotServed()
{
    Session s;
    QVERIFY(s.sensor->start());
    RawClient raw;
    QVERIFY(raw.connect(s.sensor->port()));
    // Each 44 costs a reply of a few kilobytes; none is read. The simulator stops
    // taking commands once a megabyte of replies waits, and TCP holds the rest.
    const std::vector<uint8_t> burst = readRequests(1000);
    const int flags = fcntl(raw.fd, F_GETFL, 0);
    // Non-blocking, so send returns instead of blocking once the buffers are full; its result is
    // ignored.
    fcntl(raw.fd, F_SETFL, flags | O_NONBLOCK);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        ::send(raw.fd, burst.data(), burst.size(), MSG_NOSIGNAL);
    // Kernel buffers hold some thousands of replies; unchecked, tens of
    // thousands are answered in that time.
    QVERIFY(!s.sensor->waitForCommands(20000, 0));
}

// Each row names a fault, the command it meets or -1 for a frame stream, the expected status and
// whether the link works afterwards.
void TestSimulatorConformance::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("command"); // -1: the fault meets a stream of DataMode 2 frames
    QTest::addColumn<int>("status");  // of the command, or of the first frame that fails (0: none fails)
    QTest::addColumn<bool>("recovers");

    // Stores the fault as an int, the column type declared above.
    const auto row = [](const char* name, Fault fault, int command, int status, bool recovers) {
        QTest::newRow(name) << int(fault) << command << status << recovers;
    };
    row("garbage before a reply", Fault::Garbage, 44, LinkStatus::Ok, true);
    row("garbage before a frame", Fault::Garbage, -1, LinkStatus::Ok, true);
    row("split reply", Fault::Split, 44, LinkStatus::Ok, true);
    row("split frame", Fault::Split, -1, LinkStatus::Ok, true);
    row("slow frame payload", Fault::SlowPayload, -1, LinkStatus::FrameRefused, true);
    row("closed after a marker", Fault::CloseAfterMarker, 44, LinkStatus::NoMemory, false);
    row("closed inside a header", Fault::CloseMidHeader, 44, LinkStatus::HeaderIncomplete, false);
    row("closed inside a reply payload", Fault::CloseMidPayload, 44, LinkStatus::PayloadInterrupted, false);
    row("closed inside a frame payload", Fault::CloseMidPayload, -1, LinkStatus::PayloadInterrupted, false);
    row("no reply to 44", Fault::NoReply, 44, LinkStatus::ReplyBothDiffer, true);
    // A reset that gets no reply is still reported as Ok.
    row("no reply to 0", Fault::NoReply, 0, LinkStatus::Ok, true);
    row("wrong HostCnt", Fault::WrongHostCnt, 44, LinkStatus::ReplyHostCntDiffers, true);
    row("oversized Size before a frame", Fault::OversizedSize, -1, LinkStatus::NoMemory, true);
    row("frame of another DataMode", Fault::MixedModes, -1, LinkStatus::ProfileModeUnknown, true);
}

// Arms one fault and checks the status the client reports for the command or frame it meets.
void TestSimulatorConformance::faults()
{
    QFETCH(int, fault);
    QFETCH(int, command);
    QFETCH(int, status);
    QFETCH(bool, recovers);
    SimulatorOptions options = loopbackOptions();
    options.fps = 100;
    Session s(options);
    QVERIFY(s.open());
    const Fault armed = static_cast<Fault>(fault);

    if (command >= 0) {
        // The reset brings HostCnt back so the faulted command carries HostCnt 1.
        QCOMPARE(s.camera.SendStringCommand(CAM_CMD_RESET), 0); // HostCnt 1 for the next
        s.sensor->injectFault(armed);
        QString reply;
        QCOMPARE(s.camera.SendStringCommand(command, QString(), reply), status);
        if (status == LinkStatus::Ok && command == CAM_CMD_GET_SENSOR_DATA)
            QVERIFY(reply.contains(QLatin1String("GainVal=")));
        // The armed fault was used up.
        QCOMPARE(s.sensor->faultsArmed(armed), 0);
        // A recovering fault leaves the same connection able to answer a 44.
        if (recovers)
            QCOMPARE(s.camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), 0);
        return;
    }

    constexpr int kFrames = 30;
    QCOMPARE(s.capture([](SensorParameterSet& set) {
                 set.DataMode = 2;
                 set.NbrLines = kFrames;
             }),
             0);
    s.sensor->injectFault(armed);
    // Every frame arrives but the one a slow payload cuts short.
    const int expected = recovers ? kFrames - (status == LinkStatus::FrameRefused ? 1 : 0) : -1;
    int received = 0;
    int failure = LinkStatus::Ok;
    while (received != expected) {
        if (receiveWithin(s.camera, s.buffers, 2, 1000)) {
            ++received;
            continue;
        }
        // A failed wait with only "nothing waiting" means the stream has ended.
        if (s.camera.lastReceiveStatus() == LinkStatus::NoMessageWaiting)
            break; // nothing more comes
        // Only the first failure is kept; later ones follow from it.
        if (failure == LinkStatus::Ok)
            failure = s.camera.lastReceiveStatus();
    }
    QCOMPARE(failure, status);
    QCOMPARE(s.sensor->faultsArmed(armed), 0);
    if (recovers)
        QCOMPARE(received, expected);
    else
        QVERIFY(received < kFrames);
}

// A main that creates a QCoreApplication, with no GUI, and runs the slots.
QTEST_GUILESS_MAIN(TestSimulatorConformance)
#include "tst_simulatorconformance.moc"
