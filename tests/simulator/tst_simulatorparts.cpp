// The simulator's pure parts: the line fit and its result text, the scene's
// geometry, the request parser, message shaping and the command line.

#include "messageshaping.h"
#include "productevaluator.h"
#include "messagestreamparser.h"
#include "simulatorserver.h"
#include "sensorscene.h"
#include "simtestsupport.h"
#include "simulatoroptions.h"

#include <QtTest>

#include <cmath>

using namespace simtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Points on the line through (x0, z0) in direction phi, nudged across it by
// +-noise in turn.
void linePoints(double phi, double x0, double z0, int count, double noise, std::vector<float>& x,
                std::vector<float>& z)
{
    // Converts phi from degrees to radians; (c, s) is the unit direction of the line, and (-s, c)
    // is the normal used to push points across it.
    const double c = std::cos(phi * kPi / 180), s = std::sin(phi * kPi / 180);
    for (int i = 0; i < count; ++i) {
        // Spaces points 0.5 apart, centred on the anchor by integer division. For count 60, t runs
        // from -15 at i=0 to 14.5 at i=59, so x stays within about 15 of x0.
        const double t = (i - count / 2) * 0.5;
        // Even i lands on one side of the line and odd i on the other, so the noise cancels in a
        // fit instead of tilting it.
        const double across = (i % 2 ? noise : -noise);
        x.push_back(float(x0 + t * c - across * s));
        z.push_back(float(z0 + t * s + across * c));
    }
}

// Fills byte i with i*7+seed, wrapped to 8 bits. For seed 2 and i=40, 282 wraps to 26. Different
// seeds give different contents, so a payload returned in the wrong slot fails the comparison.
std::vector<uint8_t> payloadOf(int size, int seed)
{
    std::vector<uint8_t> payload(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        payload[size_t(i)] = uint8_t(i * 7 + seed);
    return payload;
}

// Concatenates the chunks in order, which gives the byte stream a reader receives no matter how
// the message was split.
std::vector<uint8_t> joined(const OutgoingMessage& message)
{
    std::vector<uint8_t> bytes;
    for (const OutgoingChunk& chunk : message.chunks)
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    return bytes;
}

} // namespace

class TestSimulatorParts : public QObject {
    Q_OBJECT

private slots:
    void fitRecoversAKnownLine_data();
    void fitRecoversAKnownLine();
    void fitErrors_data();
    void fitErrors();
    void resultTextReadsBackAsTheClientReadsIt();
    void sceneHasTheStatedGeometry();
    void sceneIsAFunctionOfSeedAndTime();
    void parserFindsEveryMessage_data();
    void parserFindsEveryMessage();
    void shapedMessagesStillCarryTheirPayload_data();
    void shapedMessagesStillCarryTheirPayload();
    void argumentErrors_data();
    void argumentErrors();
    void argumentsAreTaken();
};

void TestSimulatorParts::fitRecoversAKnownLine_data()
{
    QTest::addColumn<double>("phi");
    QTest::newRow("flat") << 0.0;
    QTest::newRow("rising") << 30.0;
    QTest::newRow("vertical") << 90.0;
    QTest::newRow("falling") << 145.0;
    QTest::newRow("almost flat, falling") << 179.5;
}

void TestSimulatorParts::fitRecoversAKnownLine()
{
    QFETCH(double, phi);
    std::vector<float> x, z;
    // Sixty points through (120, 300) with noise 0.05. With t in -15..14.5, all of them lie well
    // inside the region below; only the extra point falls outside it.
    linePoints(phi, 120, 300, 60, 0.05, x, z);
    // Points outside the region must not pull the line.
    x.push_back(500);
    z.push_back(-400);
    ProductRegion region{0, 0, 250, 600};
    const LineFit fit = ProductEvaluator::fitLine(x.data(), z.data(), int(x.size()), region);
    QCOMPARE(fit.error, LineFit::kOk);
    // Exactly 60 shows that the fit dropped the extra point rather than counting it.
    QCOMPARE(fit.points, 60);
    // The 179.5 row requires the angle to come back near 179.5, not wrapped to a negative value
    // near zero.
    QVERIFY2(std::fabs(fit.phi - phi) < 0.01, qPrintable(QString::number(fit.phi)));
    // The normal (cx, cy) must have unit length, and the line must pass through the anchor, cx*120
    // + cy*300 = b.
    QVERIFY(std::fabs(fit.cx * fit.cx + fit.cy * fit.cy - 1) < 1e-9);
    QVERIFY(std::fabs(fit.cx * 120 + fit.cy * 300 - fit.b) < 0.01);
}

void TestSimulatorParts::fitErrors_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("minPoints");
    QTest::addColumn<float>("phiMax");
    QTest::addColumn<bool>("samePoint");
    QTest::addColumn<int>("error");
    QTest::newRow("fewer points than the minimum") << 7 << 8 << 180.f << false << LineFit::kTooFewPoints;
    QTest::newRow("exactly the minimum") << 8 << 8 << 180.f << false << LineFit::kOk;
    // One point fails even with a minimum of 0, so a line needs more than a single point whatever
    // the region asks for.
    QTest::newRow("a single point") << 1 << 0 << 180.f << false << LineFit::kTooFewPoints;
    // The points lie at 45 degrees, which is above the 40 allowed.
    QTest::newRow("Phi above PhiMax") << 20 << 8 << 40.f << false << LineFit::kPhiOutOfRange;
    // Twenty identical points pass the count check but give no direction, so the fit is reported
    // degenerate rather than too few points.
    QTest::newRow("all points on one spot") << 20 << 8 << 180.f << true << LineFit::kDegenerate;
}

void TestSimulatorParts::fitErrors()
{
    QFETCH(int, points);
    QFETCH(int, minPoints);
    QFETCH(float, phiMax);
    QFETCH(bool, samePoint);
    QFETCH(int, error);
    std::vector<float> x, z;
    // Noise-free points at 45 degrees through the origin. For 20 points t runs from -5 to 4.5,
    // well inside the ±100 region.
    linePoints(45, 0, 0, points, 0.0, x, z);
    if (samePoint)
        std::fill(x.begin(), x.end(), 1.f), std::fill(z.begin(), z.end(), 2.f);
    // Carries the row's minimum point count and maximum angle into the region.
    ProductRegion region{-100, -100, 100, 100, minPoints, 0, phiMax};
    QCOMPARE(ProductEvaluator::fitLine(x.data(), z.data(), int(x.size()), region).error, error);
}

void TestSimulatorParts::resultTextReadsBackAsTheClientReadsIt()
{
    // A V: left face falling at Phi 120, right face rising at Phi 20.
    std::vector<float> x, z;
    linePoints(120, -50, 50, 40, 0.01, x, z);
    linePoints(20, 50, 50, 40, 0.01, x, z);
    // Splitting at x = -1 and 1 keeps each face in its own region. The left face spans about x
    // -54.8..-45 and the right about 40.6..58.9.
    const ProductRegion regions[2] = {{-100, 0, -1, 100}, {1, 0, 100, 100}};
    const ProductResult result = ProductEvaluator::evaluate(x.data(), z.data(), int(x.size()), regions);

    ResultLine lines[2];
    double diffAngle = 0;
    const QString text = QString::fromStdString(result.text());
    QVERIFY2(parseResult(text, lines, diffAngle), qPrintable(text));
    // The two faces differ by 120 - 20 = 100 degrees, which the parsed text must report.
    QVERIFY(std::fabs(diffAngle - 100) < 0.01);
    for (int j = 0; j < 2; ++j) {
        QCOMPARE(lines[j].error, 0);
        QVERIFY(std::fabs(lines[j].phi - result.line[j].phi) < 1e-3);
        QVERIFY(std::fabs(lines[j].cx - result.line[j].cx) < 1e-6);
        QVERIFY(std::fabs(lines[j].cy - result.line[j].cy) < 1e-6);
        QVERIFY(std::fabs(lines[j].b - result.line[j].b) < 1e-4);
    }
    // The display takes no number that is the text's last character.
    QVERIFY(!text.back().isDigit());
    // A recording writes the text as one line; a line end of its own would
    // leave a blank line behind every result.
    QVERIFY(!text.contains(QLatin1Char('\n')));
    // The text's length must lie in the half-open range [kProductTextMin, kProductTextMax).
    QVERIFY(text.size() >= kProductTextMin && text.size() < kProductTextMax);
}

void TestSimulatorParts::sceneHasTheStatedGeometry()
{
    const SensorScene scene(7);
    const SceneSettings settings;
    // Several times, fractional ones included, so the geometry rules hold along the run and not
    // only at its start.
    for (double t : {0.0, 3.3, 11.0, 40.7}) {
        const SceneGeometry g = scene.geometryAt(t, settings);
        // The apex stays within ±15 in x and within 273..303 in z at every sampled time.
        QVERIFY(g.apexX >= -15.001 && g.apexX <= 15.001);
        QVERIFY(g.apexZ >= 272.999 && g.apexZ <= 303.001);
        QCOMPARE(g.topZ, 408.0);
        // Measures each face's angle from the surface height 10 units to either side of the apex.
        const double left = std::atan2(g.surfaceZ(g.apexX - 10) - g.apexZ, 10) * 180 / kPi;
        const double right = std::atan2(g.surfaceZ(g.apexX + 10) - g.apexZ, 10) * 180 / kPi;
        QVERIFY(std::fabs(left - SceneGeometry::kLeftFaceDeg) < 1e-9);
        QVERIFY(std::fabs(right - SceneGeometry::kRightFaceDeg) < 1e-9);
        // At ±250 the surface is flat at topZ, beyond both faces.
        QCOMPARE(g.surfaceZ(-250), g.topZ);
        QCOMPARE(g.surfaceZ(250), g.topZ);
    }
    QCOMPARE(SceneGeometry::kOpeningDeg, 100.0);
}

void TestSimulatorParts::sceneIsAFunctionOfSeedAndTime()
{
    const SceneSettings settings;
    const LaserLine a = SensorScene(5).laserLine(1.25, settings);
    const LaserLine b = SensorScene(5).laserLine(1.25, settings);
    const LaserLine other = SensorScene(6).laserLine(1.25, settings);
    // The same seed and time give the same line, while a different seed changes the row.
    QCOMPARE(a.row, b.row);
    QCOMPARE(a.found, b.found);
    QVERIFY(a.row != other.row);
    std::vector<uint8_t> first, second;
    SensorScene(5).renderImage(a, settings, 1.25, first);
    SensorScene(5).renderImage(b, settings, 1.25, second);
    // Rendering is deterministic too, so two scenes with the same seed produce byte-identical
    // images.
    QVERIFY(first == second);
}

void TestSimulatorParts::parserFindsEveryMessage_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("7 bytes at a time") << 7;
    QTest::newRow("all at once") << 0;
}

void TestSimulatorParts::parserFindsEveryMessage()
{
    QFETCH(int, piece);
    const std::vector<uint8_t> payloads[3] = {payloadOf(20, 1), payloadOf(300, 2), payloadOf(17, 3)};
    // Stray bytes before and between messages, which the parser must skip while it searches for a
    // marker.
    std::vector<uint8_t> stream = {0x00, 0xF0, 0x55, 0x0F, 0x01, 0xF0};
    appendMessage(stream, payloads[0].data(), payloads[0].size(), 0);
    stream.insert(stream.end(), {0xF0, 0x55, 0xF0, 0x55, 0x0F});
    appendMessage(stream, payloads[1].data(), payloads[1].size(), 1);
    // Announces more than a command may have: refused, and the marker search goes on.
    const std::vector<uint8_t> tooLarge(kMaxRequestBytes + 1, 0xF0);
    appendMessage(stream, tooLarge.data(), tooLarge.size(), 2);
    // The oversized message carries count 2, so a refused message shows up as a gap in the counts.
    appendMessage(stream, payloads[2].data(), payloads[2].size(), 3);

    MessageStreamParser parser(kMaxRequestBytes);
    std::vector<std::vector<uint8_t>> found;
    std::vector<uint32_t> counts;
    // A piece of 0 feeds the whole stream in one call.
    const size_t step = piece > 0 ? size_t(piece) : stream.size();
    for (size_t at = 0; at < stream.size(); at += step) {
        parser.feed(stream.data() + at, std::min(step, stream.size() - at));
        MessageStreamParser::Message message;
        // One feed may complete several messages or none, so every ready message is drained before
        // the next feed.
        while (parser.next(message)) {
            found.push_back(message.payload);
            counts.push_back(message.header.msgCnt);
        }
    }
    QCOMPARE(int(found.size()), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(found[size_t(i)] == payloads[i]);
    // Count 2 is missing because the oversized message was refused, and the others keep their
    // order.
    QCOMPARE(counts, (std::vector<uint32_t>{0, 1, 3}));
}

void TestSimulatorParts::shapedMessagesStillCarryTheirPayload_data()
{
    QTest::addColumn<int>("delivery");
    QTest::addColumn<bool>("garbage");
    QTest::addColumn<bool>("oversized");
    QTest::addColumn<int>("chunks");
    QTest::newRow("whole") << int(Delivery::Whole) << false << false << 1;
    QTest::newRow("garbage first") << int(Delivery::Whole) << true << false << 1;
    QTest::newRow("oversized header and garbage first") << int(Delivery::Whole) << true << true << 1;
    QTest::newRow("split") << int(Delivery::Split) << false << false << 3;
    // Slow delivery splits the payload into kSlowPayloadPieces chunks.
    QTest::newRow("slow") << int(Delivery::Slow) << false << false << kSlowPayloadPieces;
}

void TestSimulatorParts::shapedMessagesStillCarryTheirPayload()
{
    QFETCH(int, delivery);
    QFETCH(bool, garbage);
    QFETCH(bool, oversized);
    QFETCH(int, chunks);
    const std::vector<uint8_t> payload = payloadOf(4132, 9);
    Shaping shaping;
    shaping.delivery = static_cast<Delivery>(delivery);
    shaping.garbageBefore = garbage;
    shaping.oversizedBefore = oversized;
    const OutgoingMessage message = shapeMessage(payload, 42, shaping);
    QCOMPARE(int(message.chunks.size()), chunks);

    // What a reader finds in the bytes; an oversized header in front is refused.
    const std::vector<uint8_t> bytes = joined(message);
    if (oversized)
        QCOMPARE(wire::getU32(bytes.data() + 28), kOversizedSize);
    MessageStreamParser parser(kMaxRequestBytes);
    parser.feed(bytes.data(), bytes.size());
    MessageStreamParser::Message found;
    // Despite garbage or an oversized header in front, exactly one message is found, and nothing
    // is left after it.
    QVERIFY(parser.next(found));
    QVERIFY(found.payload == payload);
    QCOMPARE(found.header.msgCnt, 42u);
    // The header's timeout depends on delivery: slow messages announce a longer one.
    QCOMPARE(found.header.timeout, shaping.delivery == Delivery::Slow ? kSlowPayloadTimeoutMs : kSensorTimeoutMs);
    QVERIFY(!parser.next(found));
    // A split message's first piece ends inside the header with 32 bytes waiting.
    if (shaping.delivery == Delivery::Split)
        QCOMPARE(message.chunks[0].bytes.size(), MessageHeader::kSize);
}

void TestSimulatorParts::argumentErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    // Each row must fail to parse with a message that contains the given text, whether it is the
    // option name or the offending value.
    QTest::newRow("port not a number") << QStringList{"--port", "ten"} << "--port";
    // 65536 is one past the largest 16-bit port.
    QTest::newRow("port too large") << QStringList{"--port", "65536"} << "--port";
    QTest::newRow("port negative") << QStringList{"--port", "-1"} << "--port";
    QTest::newRow("fps zero") << QStringList{"--fps", "0"} << "--fps";
    QTest::newRow("fps not a number") << QStringList{"--fps", "fast"} << "--fps";
    QTest::newRow("fps not finite") << QStringList{"--fps", "inf"} << "--fps";
    // 1e-300 is finite and positive but still refused.
    QTest::newRow("fps too small to schedule") << QStringList{"--fps", "1e-300"} << "--fps";
    QTest::newRow("bind not an address") << QStringList{"--bind", "localhost"} << "--bind";
    // An address with three parts is refused.
    QTest::newRow("bind incomplete") << QStringList{"--bind", "127.0.1"} << "--bind";
    QTest::newRow("unknown fault") << QStringList{"--fault", "late"} << "late";
    // A fault count must be positive.
    QTest::newRow("fault count zero") << QStringList{"--fault", "split:0"} << "split:0";
    QTest::newRow("seed negative") << QStringList{"--seed", "-3"} << "--seed";
    QTest::newRow("frames zero") << QStringList{"--frames", "0"} << "--frames";
    QTest::newRow("frames negative") << QStringList{"--frames", "-1"} << "--frames";
    // An option at the end with no value is an error, not an empty value.
    QTest::newRow("value missing") << QStringList{"--port"} << "port";
    QTest::newRow("unknown option") << QStringList{"--colour"} << "colour";
    QTest::newRow("stray argument") << QStringList{"1096"} << "1096";
}

void TestSimulatorParts::argumentErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    // The parser expects the whole command line, so the program name goes first as argument zero.
    arguments.prepend(QStringLiteral("orvane-sensor-sim"));
    SimulatorOptions options;
    QString message;
    QCOMPARE(parseSimulatorArguments(arguments, options, message), ParseOutcome::Error);
    QVERIFY2(message.contains(mentions), qPrintable(message));
}

void TestSimulatorParts::argumentsAreTaken()
{
    SimulatorOptions options;
    QString message;
    const QStringList arguments = {"orvane-sensor-sim", "--port", "0", "--bind", "0.0.0.0", "--fps", "2500.5",
                                   "--frames", "24000", "--seed", "99", "--flash", "/tmp/f.txt", "--fault", "split",
                                   "--fault", "no-reply:3", "--verbose"};
    QCOMPARE(parseSimulatorArguments(arguments, options, message), ParseOutcome::Run);
    QCOMPARE(options.port, uint16_t(0));
    QCOMPARE(options.bindAddress, std::string("0.0.0.0"));
    QCOMPARE(options.fps, 2500.5);
    QCOMPARE(options.framesPerRun, uint64_t(24000));
    // A numeric --fps leaves the simulator throttled.
    QVERIFY(!options.unthrottled);
    QCOMPARE(options.seed, uint64_t(99));
    QCOMPARE(options.flashPath, QStringLiteral("/tmp/f.txt"));
    QCOMPARE(options.faults.size(), size_t(2));
    // A fault given without a count is persistent.
    QVERIFY(options.faults[0] == std::make_pair(Fault::Split, int(FaultPlan::kPersistent)));
    // "no-reply:3" keeps its count of 3, and faults keep the order they were given in.
    QVERIFY(options.faults[1] == std::make_pair(Fault::NoReply, 3));
    QVERIFY(options.verbose);

    SimulatorOptions defaults;
    // "--fps max" runs unthrottled, and every option left out keeps its default.
    QCOMPARE(parseSimulatorArguments({"orvane-sensor-sim", "--fps", "max"}, defaults, message), ParseOutcome::Run);
    QVERIFY(defaults.unthrottled);
    QCOMPARE(defaults.port, uint16_t(1096));
    QCOMPARE(defaults.bindAddress, std::string("127.0.0.1"));
    QVERIFY(defaults.flashPath.isEmpty());
    // A framesPerRun of 0 is the default when --frames is not given; "frames zero" shows that 0
    // cannot be set explicitly.
    QCOMPARE(defaults.framesPerRun, uint64_t(0));
}

QTEST_GUILESS_MAIN(TestSimulatorParts)
#include "tst_simulatorparts.moc"
