// The three frame receivers of CCamera, fed by a scripted loopback peer.
#include "ccamera.h"
#include "commandpayload.h"
#include "framecodec.h"
#include "scriptedpeer.h"
#include "statuscodes.h"

#include <QElapsedTimer>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Tests the image, profile and product receivers of CCamera with frames sent by a ScriptedPeer.
// Helpers build valid payloads through FrameEncoder. withWord overwrites one 32-bit word of a
// copy, making a header that disagrees with its body. Bench connects a camera and delivers one
// framed message until it is fully buffered, and Buffers gives caller buffers at full capacity,
// prefilled with sentinels so that any write shows. Data-driven rows pair each payload with
// whether it is accepted and what must be read; each expects the message consumed either way. The
// last tests cover an empty socket, a read cut off by its time allowance and a stream stopping
// mid-header.
QByteArray withWord(QByteArray payload, int offset, int32_t value)
{
    wire::putI32(reinterpret_cast<uint8_t*>(payload.data()) + offset, value);
    return payload;
}

QByteArray imagePayload(int mode, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    return toBytes(FrameEncoder::image(mode, 1, width, height, pixels.data()));
}

QByteArray pixelPayload(int mode, bool integer, int count)
{
    std::vector<int16_t> zi(static_cast<size_t>(count));
    std::vector<float> zf(static_cast<size_t>(count));
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Integer z is 16i - 5, float z is 0.5i - 1 and the point byte is 200 + i, e.g. 75, 1.5
        // and 205 for i = 5.
        zi[size_t(i)] = int16_t(16 * i - 5);
        zf[size_t(i)] = 0.5f * float(i) - 1.0f;
        bytes[size_t(i)] = uint8_t(200 + i);
    }
    // The 10 and 2 reappear in the profile test, which expects x at index i to be 10 + 2i, e.g. 18
    // at i = 4.
    return toBytes(FrameEncoder::pixelProfile(mode, 1, integer, 10, 2, count, zi.data(), zf.data(),
                                              bytes.data()));
}

QByteArray pairPayload(int count)
{
    std::vector<float> x(static_cast<size_t>(count)), z(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // x is i - 0.25 and z is 100 + i, e.g. 3.75 and 104 at i = 4.
        x[size_t(i)] = float(i) - 0.25f;
        z[size_t(i)] = 100.0f + float(i);
    }
    return toBytes(FrameEncoder::millimetreProfile(1, count, x.data(), z.data()));
}

QByteArray productPayload(int count, const QByteArray& text)
{
    // Every point is (1.5, 2.5), so the test need only check the last one.
    std::vector<float> x(size_t(count), 1.5f), z(size_t(count), 2.5f);
    return toBytes(FrameEncoder::product(1, count, x.data(), z.data(), text.toStdString()));
}

// A command reply with ParID 44 and HostCnt 0, which no frame receiver should accept.
QByteArray replyPayload() { return toBytes(CommandPayload::buildReply(44, 0, "text")); }

// A connected camera and the peer behind it; frames are sent after the connect's drain.
struct Bench {
    ScriptedPeer peer;
    CCamera camera;

    Bench()
    {
        camera.address = (127u << 24) | 1u;
        camera.port = peer.port();
        // The result is not checked here; if the connect failed, deliver times out and returns
        // false.
        camera.Connect();
    }
    // Returns true only once the peer has sent the whole message and at least that many bytes wait
    // in the camera. It polls every millisecond for up to 5 s, so each receiver is called with the
    // full message already buffered.
    bool deliver(const QByteArray& message)
    {
        peer.send(message);
        if (!peer.waitScriptDone())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (camera.bytesWaiting() < message.size() && clock.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return camera.bytesWaiting() >= message.size();
    }
};

// The caller's buffers, at their full capacities, filled with a sentinel.
struct Buffers {
    // Each vector is as large as the receiver's capacity constant, so rows at the limit stay
    // inside it.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kImageBufferBytes, 0xEE);
    std::vector<int> intX = std::vector<int>(kMaxProfilePoints, -77);
    std::vector<short> intZ = std::vector<short>(kMaxProfilePoints, -77);
    std::vector<float> floatX = std::vector<float>(kMaxProfilePoints, -77.0f);
    std::vector<float> floatZ = std::vector<float>(kMaxProfilePoints, -77.0f);
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kPointByteBufferBytes, 0xEE);
};

} // namespace

class FrameReceiversTest : public QObject {
    Q_OBJECT
private slots:
    void image_data();
    void image();
    void profile_data();
    void profile();
    void product_data();
    void product();
    void nothingWaitingReturnsAtOnce();
    void notConnectedReadsNothing();
    void payloadCutByItsAllowanceIsRefused();
    void partialHeaderBehindLargeWriteDoesNotStall();
};

void FrameReceiversTest::image_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // Modes 1 and 6 are both read as images, and an empty 0x0 image is accepted.
    QTest::newRow("sensor image") << imagePayload(1, 4, 3) << true << 4 << 3;
    QTest::newRow("binary image") << imagePayload(6, 2, 5) << true << 2 << 5;
    QTest::newRow("empty image") << imagePayload(1, 0, 0) << true << 0 << 0;
    QTest::newRow("profile frame") << pairPayload(3) << false << 0 << 0;
    QTest::newRow("command reply") << replyPayload() << false << 0 << 0;
    // 2000 x 1501 = 3,002,000 pixels, which this row expects to exceed the image buffer.
    QTest::newRow("larger than the buffer")
        << withWord(withWord(imagePayload(1, 1, 1), 20, 2000), 24, 1501) << false << 0 << 0;
    // 65536 x 65536 = 2^32, which is 0 in 32-bit arithmetic; the row expects a refusal rather than
    // an empty image.
    QTest::newRow("width times height wraps 32 bits")
        << withWord(withWord(imagePayload(1, 1, 1), 20, 65536), 24, 65536) << false << 0 << 0;
    QTest::newRow("negative width") << withWord(imagePayload(1, 2, 2), 20, -2) << false << 0 << 0;
    // 4 x 3 is 12 pixels, and 28 + 11 bytes is one byte short of 28 + 12.
    QTest::newRow("fewer pixels than announced") << imagePayload(1, 4, 3).left(28 + 11) << false << 0 << 0;
    // 22 bytes cut through the word at offset 20 and drop the one at offset 24.
    QTest::newRow("no size words") << imagePayload(1, 4, 3).left(22) << false << 0 << 0;
}

void FrameReceiversTest::image()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(int, width);
    QFETCH(int, height);

    Bench bench;
    QVERIFY(bench.deliver(framedMessage(payload)));
    Buffers buffers;
    // Both start at -1 so a refused frame can be shown to leave them untouched.
    int w = -1, h = -1;
    QCOMPARE(bench.camera.ReceiveOneImage(buffers.pixels.data(), w, h), accepted);
    QCOMPARE(bench.camera.bytesWaiting(), 0); // the message is consumed either way
    if (!accepted) {
        QCOMPARE(w, -1);
        QCOMPARE(buffers.pixels[0], 0xEE);
        return;
    }
    QCOMPARE(w, width);
    QCOMPARE(h, height);
    // Every announced pixel must match the i * 7 pattern.
    for (int i = 0; i < width * height; ++i)
        QCOMPARE(buffers.pixels[size_t(i)], uint8_t(i * 7));
    QCOMPARE(buffers.pixels[size_t(width * height)], 0xEE);
}

void FrameReceiversTest::profile_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("dataMode");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<int>("points");

    // Rows set the point count in the word at offset 24 and a value format in the word at 20; mode
    // 3 adds one byte per point.
    QTest::newRow("pixels, integers") << pixelPayload(2, true, 5) << true << 2 << true << 5;
    QTest::newRow("pixels, floats") << pixelPayload(2, false, 5) << true << 2 << false << 5;
    QTest::newRow("pixels with bytes") << pixelPayload(3, true, 5) << true << 3 << true << 5;
    QTest::newRow("no points") << pixelPayload(2, true, 0) << true << 2 << true << 0;
    QTest::newRow("most points") << pixelPayload(3, false, 10000) << true << 3 << false << 10000;
    // 10000 points are accepted and 10001 refused, so 10000 is the largest count the rows allow.
    QTest::newRow("10001 points") << withWord(pixelPayload(2, true, 10000), 24, 10001) << false << 2 << true << 0;
    QTest::newRow("negative count") << withWord(pixelPayload(2, true, 3), 24, -1) << false << 2 << true << 0;
    QTest::newRow("value format 2") << withWord(pixelPayload(2, true, 5), 20, 2) << false << 2 << true << 0;
    // Five float values take 20 bytes, and 36 + 19 is one byte short of 36 + 20.
    QTest::newRow("values cut short") << pixelPayload(2, false, 5).left(36 + 19) << false << 2 << true << 0;
    // Five 16-bit values take 10 bytes and five point bytes 5 more, so 36 + 14 is one byte short
    // of 36 + 15.
    QTest::newRow("bytes cut short") << pixelPayload(3, true, 5).left(36 + 14) << false << 3 << true << 0;
    // Mode 4 carries x and z as floats, so it reports non-integer and fills only the float
    // buffers.
    QTest::newRow("millimetres") << pairPayload(4) << true << 4 << false << 4;
    QTest::newRow("millimetres, most points") << pairPayload(10000) << true << 4 << false << 10000;
    // In the millimetre frame the count is the word at offset 20, not 24.
    QTest::newRow("millimetres, 10001 points") << withWord(pairPayload(3), 20, 10001) << false << 4 << true << 0;
    // Four points of two floats take 32 bytes, so 24 + 31 is one byte short.
    QTest::newRow("millimetres cut short") << pairPayload(4).left(24 + 31) << false << 4 << true << 0;
    // Frames of other kinds are refused, but their mode is still reported: 1, 9 and 44 in these
    // rows.
    QTest::newRow("image frame") << imagePayload(1, 2, 2) << false << 1 << true << 0;
    QTest::newRow("product frame") << productPayload(2, "x") << false << 9 << true << 0;
    QTest::newRow("command reply") << replyPayload() << false << 44 << true << 0;
}

void FrameReceiversTest::profile()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(int, dataMode);
    QFETCH(bool, isInteger);
    QFETCH(int, points);

    Bench bench;
    QVERIFY(bench.deliver(framedMessage(payload)));
    Buffers b;
    // count starts at -1 and integer at true, so refused rows can show both untouched.
    int mode = 0, count = -1;
    bool integer = true;
    QCOMPARE(bench.camera.ReceiveOneLineOfPoints(b.intX.data(), b.intZ.data(), b.floatX.data(),
                                                 b.floatZ.data(), b.bytes.data(), mode, integer, count),
             accepted);
    QCOMPARE(mode, dataMode); // reported for every payload read
    QCOMPARE(bench.camera.bytesWaiting(), 0);
    if (!accepted) {
        QCOMPARE(count, -1);
        QCOMPARE(integer, true);
        QCOMPARE(b.intX[0], -77);
        QCOMPARE(b.floatZ[0], -77.0f);
        QCOMPARE(b.bytes[0], 0xEE);
        return;
    }
    QCOMPARE(integer, isInteger);
    QCOMPARE(count, points);
    const int last = points - 1;
    // Mode 4 fills only floatX and floatZ; integer pixel data fills intX and intZ, and float pixel
    // data fills floatX and floatZ.
    if (dataMode == 4) {
        if (points > 0) {
            QCOMPARE(b.floatX[size_t(last)], float(last) - 0.25f);
            QCOMPARE(b.floatZ[size_t(last)], 100.0f + float(last));
        }
        QCOMPARE(b.intX[0], -77); // integer buffers untouched
    } else if (isInteger) {
        if (points > 0) {
            QCOMPARE(b.intX[size_t(last)], 10 + 2 * last);
            QCOMPARE(b.intZ[size_t(last)], short(16 * last - 5));
        }
        QCOMPARE(b.floatX[0], -77.0f);
    } else if (points > 0) {
        QCOMPARE(b.floatX[size_t(last)], 10.0f + float(last) * 2.0f);
        QCOMPARE(b.floatZ[size_t(last)], 0.5f * float(last) - 1.0f);
    }
    // Only mode 3 writes point bytes; otherwise the byte buffer keeps its sentinel.
    if (dataMode == 3 && points > 0)
        QCOMPARE(b.bytes[size_t(last)], uint8_t(200 + last));
    else
        QCOMPARE(b.bytes[0], 0xEE);
    // At 10000 points the buffer is full, so there is no index past the points to check.
    if (points < kMaxProfilePoints)
        QCOMPARE(b.intX[size_t(points)], -77); // nothing past the points
}

void FrameReceiversTest::product_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("points");
    QTest::addColumn<QByteArray>("text");
    // Rows set the announced text length in the word at offset 24 and the point count in the word
    // at 20.
    QTest::addColumn<int>("textLength"); // where the terminating zero is

    const QByteArray result = "Phi=1 Cx=0 Cy=1 B=5 Error=0 Phi=2 Cx=1 Cy=0 B=3 Error=0 DiffAngle=90.0";
    const QByteArray long2500(2600, 'L');
    QTest::newRow("result") << productPayload(3, result) << true << 3 << result << result.size() + 1;
    QTest::newRow("no points") << productPayload(0, result) << true << 0 << result << result.size() + 1;
    // An announced length of 3 still reads 10 characters, so the zero lands at index 10.
    QTest::newRow("length 3 reads 10") << withWord(productPayload(1, "0123456789abc"), 24, 3) << true << 1
                                       << QByteArray("0123456789") << 10;
    // Only ab and its zero are sent within the text, yet the zero is still written at index 10.
    QTest::newRow("length 3, only 3 sent") << withWord(productPayload(1, "ab"), 24, 3) << true << 1
                                           << QByteArray("ab") << 10;
    // 2500 is capped: 1999 characters are kept and the zero goes at index 1999.
    QTest::newRow("length 2500 reads 1999") << withWord(productPayload(1, long2500), 24, 2500) << true << 1
                                            << long2500.left(1999) << 1999;
    // A negative length is also read as 10 characters.
    QTest::newRow("negative length") << withWord(productPayload(1, "abc"), 24, -5) << true << 1
                                     << QByteArray("abc") << 10;
    // One point's x and z take 8 bytes; 5 text bytes fall short of the 13 that abcdefghijkl and
    // its zero need.
    QTest::newRow("text shorter than announced") << productPayload(1, "abcdefghijkl").left(28 + 8 + 5)
                                                 << false << 0 << QByteArray() << 0;
    QTest::newRow("10001 points") << withWord(productPayload(1, "abc"), 20, 10001) << false << 0
                                  << QByteArray() << 0;
    QTest::newRow("profile frame") << pairPayload(3) << false << 0 << QByteArray() << 0;
    QTest::newRow("command reply") << replyPayload() << false << 0 << QByteArray() << 0;
}

void FrameReceiversTest::product()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(int, points);
    QFETCH(QByteArray, text);
    QFETCH(int, textLength);

    Bench bench;
    QVERIFY(bench.deliver(framedMessage(payload)));
    Buffers b;
    int mode = 0, count = -1;
    QCOMPARE(bench.camera.ReceiveOneLineProduct(b.floatX.data(), b.floatZ.data(), count, b.bytes.data(), mode),
             accepted);
    QCOMPARE(bench.camera.bytesWaiting(), 0);
    if (!accepted) {
        QCOMPARE(count, -1);
        QCOMPARE(b.bytes[0], 0xEE);
        return;
    }
    // Accepted product frames report mode 9.
    QCOMPARE(mode, 9);
    QCOMPARE(count, points);
    if (points > 0) {
        QCOMPARE(b.floatX[size_t(points - 1)], 1.5f);
        QCOMPARE(b.floatZ[size_t(points - 1)], 2.5f);
    }
    // Reads the text up to the first zero, then checks that the zero sits at textLength.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.bytes.data())), text);
    QCOMPARE(b.bytes[size_t(textLength)], 0);
    QCOMPARE(b.bytes[size_t(textLength) + 1], 0xEE); // nothing written past the zero
}

void FrameReceiversTest::nothingWaitingReturnsAtOnce()
{
    Bench bench;
    Buffers b;
    int w = 0, h = 0, mode = 0, count = 0;
    bool integer = true;
    QElapsedTimer clock;
    clock.start();
    // None of the receivers waits for data: with nothing buffered, each returns false at once,
    // well under a second for all three.
    QVERIFY(!bench.camera.ReceiveOneImage(b.pixels.data(), w, h));
    QVERIFY(!bench.camera.ReceiveOneLineOfPoints(b.intX.data(), b.intZ.data(), b.floatX.data(),
                                                 b.floatZ.data(), b.bytes.data(), mode, integer, count));
    QVERIFY(!bench.camera.ReceiveOneLineProduct(b.floatX.data(), b.floatZ.data(), count, b.bytes.data(), mode));
    QVERIFY(clock.elapsed() < 1000);

    // Part of a header waiting is not a message yet.
    QVERIFY(bench.deliver(framedMessage(pairPayload(2)).left(31)));
    QVERIFY(!bench.camera.ReceiveOneLineOfPoints(b.intX.data(), b.intZ.data(), b.floatX.data(),
                                                 b.floatZ.data(), b.bytes.data(), mode, integer, count));
    // The partial header stays buffered for a later call rather than being consumed.
    QCOMPARE(bench.camera.bytesWaiting(), 31);
}

void FrameReceiversTest::notConnectedReadsNothing()
{
    CCamera camera;
    Buffers b;
    int w = 0, h = 0;
    // A camera that never connected refuses without reading.
    QVERIFY(!camera.ReceiveOneImage(b.pixels.data(), w, h));
}

void FrameReceiversTest::payloadCutByItsAllowanceIsRefused()
{
    Bench bench;
    // 50 ms allowed, 100 bytes every 80 ms: the read gives up part-way.
    const QByteArray whole = framedMessage(pairPayload(200), 50);
    for (int offset = 0; offset < whole.size(); offset += 100) {
        bench.peer.send(whole.mid(offset, 100));
        bench.peer.pause(80);
    }
    // A small intact frame follows, to show that reading resumes after the refusal.
    bench.peer.send(framedMessage(pairPayload(2)));
    QElapsedTimer clock;
    clock.start();
    // Waits up to 5 s for the first 32 bytes to be buffered before reading.
    while (bench.camera.bytesWaiting() < 32 && clock.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Buffers b;
    int mode = 0, count = 0;
    bool integer = true;
    QVERIFY(!bench.camera.ReceiveOneLineOfPoints(b.intX.data(), b.intZ.data(), b.floatX.data(),
                                                 b.floatZ.data(), b.bytes.data(), mode, integer, count));
    // The cut is recorded as FrameRefused.
    QCOMPARE(bench.camera.lastReceiveStatus(), LinkStatus::FrameRefused);
    // Waits until every piece and the trailing frame have been sent, so the next read can find the
    // intact frame.
    QVERIFY(bench.peer.waitScriptDone());
    // The rest of the cut payload is skipped by the marker search; the next frame arrives intact.
    QVERIFY(bench.camera.ReceiveOneLineOfPoints(b.intX.data(), b.intZ.data(), b.floatX.data(),
                                                b.floatZ.data(), b.bytes.data(), mode, integer, count));
    QCOMPARE(count, 2);
}

// Small frames in one large write that ends a few bytes into a header: the
// kernel may charge those few bytes as a full receive buffer and advertise a
// zero window. A reader that left them there, waiting for a whole header, would
// never see the rest.
void FrameReceiversTest::partialHeaderBehindLargeWriteDoesNotStall()
{
    Bench bench;
    const QByteArray frame = framedMessage(pairPayload(16));
    // Enough whole frames for about 4,000,000 bytes, the integer division dropping any remainder.
    const int first = 4000000 / frame.size();
    constexpr int kMore = 1000;
    // The large write ends 20 bytes into one more frame; rest completes that frame and adds kMore
    // whole frames.
    QByteArray large = frame.repeated(first) + frame.left(20);
    QByteArray rest = frame.mid(20) + frame.repeated(kMore);
    bench.peer.send(large);
    bench.peer.send(rest);

    Buffers b;
    int mode = 0, count = 0, received = 0;
    bool integer = true;
    QElapsedTimer sinceLastFrame;
    sinceLastFrame.start();
    // Ends when every frame has arrived or 5 s pass with none; the timer restarts on each frame,
    // so a stall fails but a slow full read does not.
    while (received < first + 1 + kMore && sinceLastFrame.elapsed() < 5000) {
        if (bench.camera.ReceiveOneLineOfPoints(b.intX.data(), b.intZ.data(), b.floatX.data(), b.floatZ.data(),
                                                b.bytes.data(), mode, integer, count)) {
            ++received;
            sinceLastFrame.restart();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The whole frames of the large write, the split frame, and the kMore frames after it.
    QCOMPARE(received, first + 1 + kMore);
    // The last frame read arrived whole, with all 16 points.
    QCOMPARE(count, 16);
}

QTEST_GUILESS_MAIN(FrameReceiversTest)
#include "tst_framereceivers.moc"
