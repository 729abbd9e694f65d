// The socket layer and message framing, against a scripted loopback peer.
#include "framelayout.h"
#include "messageframing.h"
#include "messagereader.h"
#include "scriptedpeer.h"
#include "sensorlink.h"
#include "statuscodes.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

// Any status other than Ok becomes a null pointer and the status is dropped, so each caller checks
// the link with QVERIFY before using it.
std::unique_ptr<SensorLink> openTo(const ScriptedPeer& peer)
{
    std::unique_ptr<SensorLink> link;
    if (OpenLink("127.0.0.1", peer.port(), link) != LinkStatus::Ok)
        return nullptr;
    return link;
}

// Waits until the peer's bytes are in the socket, so reads never race the script.
void waitForBytes(const SensorLink& link, int count)
{
    QElapsedTimer clock;
    clock.start();
    // Polls every millisecond for at most 5 s and returns quietly on timeout, so the caller's next
    // comparison is what reports bytes that never came.
    while (BytesAvailable(link) < count && clock.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QByteArray payloadOf(int size, char fill = 'p')
{
    return QByteArray(size, fill);
}

QByteArray bytesOf(wire::ByteView view)
{
    // Copies the view's bytes, so the comparison does not depend on the reader's buffer, which the
    // next ReadMessage reuses.
    return QByteArray(reinterpret_cast<const char*>(view.data), int(view.size));
}

// What a single read of the camera may wait.
LinkClock::time_point readDeadline()
{
    // Computed when called, so each ReadMessage gets the full receive time-out from its own start.
    return LinkClock::now() + std::chrono::milliseconds(kLinkReceiveTimeoutMs);
}

} // namespace

class TransportTest : public QObject {
    Q_OBJECT
private slots:
    void openLinkResolvesAndFails();
    void bytesAvailableOnIdleLinkDoesNotBlock();
    void sendToClosedPeerReturnsError();
    void writeMessageStampsHeaderAndCounter();
    void readMessage_data();
    void readMessage();
    void slowPayloadIsCutAtItsAllowance();
    void oversizedSizeIsRefusedBeforeAllocating();
    void stalledPayloadEndsAtReceiveTimeout();
    void signalsDoNotExtendAReceive();
    void pastItsDeadlineAReceiveTakesNothing();
    void longStreamReadsIntactInBoundedBuffer();
};

void TransportTest::openLinkResolvesAndFails()
{
    ScriptedPeer peer;
    std::unique_ptr<SensorLink> link;
    QCOMPARE(OpenLink("127.0.0.1", peer.port(), link), LinkStatus::Ok);
    QVERIFY(link);
    // A new link starts counting messages at zero.
    QCOMPARE(link->messageCounter, 0u);
    CloseLink(link);
    // CloseLink also resets the caller's pointer.
    QVERIFY(!link);

    QCOMPARE(OpenLink("localhost", peer.port(), link), LinkStatus::Ok); // a name, resolved
    CloseLink(link);

    // Names under the reserved .invalid domain never resolve, and an empty host name is refused
    // with the same status.
    QCOMPARE(OpenLink("no-such-sensor.invalid", peer.port(), link), LinkStatus::HostNotFound);
    QVERIFY(!link);
    QCOMPARE(OpenLink("", peer.port(), link), LinkStatus::HostNotFound);

    // Nothing listens on the port a closed listener had.
    uint16_t freePort;
    {
        // The peer is destroyed at the end of this block, so its listening port is closed again by
        // the time OpenLink tries it.
        ScriptedPeer gone;
        freePort = gone.port();
    }
    int error = 0;
    // The optional last argument receives the errno of the failed connect.
    QCOMPARE(OpenLink("127.0.0.1", freePort, link, &error), LinkStatus::ConnectFailed);
    QVERIFY(!link);
    QCOMPARE(error, ECONNREFUSED);
}

void TransportTest::bytesAvailableOnIdleLinkDoesNotBlock()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(BytesAvailable(*link), 0);
    // An idle link reports zero at once rather than waiting for data.
    QVERIFY(clock.elapsed() < 1000);

    peer.send("abc");
    waitForBytes(*link, 3);
    QCOMPARE(BytesAvailable(*link), 3);
}

void TransportTest::sendToClosedPeerReturnsError()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    peer.closeConnection();
    QVERIFY(peer.waitScriptDone());

    // The first sends may still be accepted; once the peer's reset is back, send
    // fails. Without protection this would raise SIGPIPE and end the test process.
    long result = 0;
    // Stops at the first negative result or after 50 tries, about half a second, because the reset
    // from the closed peer arrives only after some sends have been accepted.
    for (int i = 0; i < 50 && result >= 0; ++i) {
        result = SendBytes(*link, "data", 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QVERIFY(result < 0);
}

void TransportTest::writeMessageStampsHeaderAndCounter()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    const QByteArray first = "hello";
    // 37 bytes are written: a 32-byte header and the 5-byte payload; an empty payload gives the
    // header alone.
    QCOMPARE(WriteMessage(*link, reinterpret_cast<const uint8_t*>(first.constData()), 5), 37);
    QCOMPARE(WriteMessage(*link, nullptr, 0), 32);
    QCOMPARE(link->messageCounter, 2u);
    QVERIFY(peer.waitForMessages(2));
    const auto messages = peer.messages();
    // The header carries the counter's value before the increment: 0, then 1, leaving the link at
    // 2.
    QCOMPARE(messages[0].msgCnt, 0u);
    // WriteMessage stamps a 1000 ms allowance into each header.
    QCOMPARE(messages[0].timeout, 1000u);
    QCOMPARE(messages[0].payload, first);
    QCOMPARE(messages[1].msgCnt, 1u);
    QVERIFY(messages[1].payload.isEmpty());
}

void TransportTest::readMessage_data()
{
    QTest::addColumn<QList<QByteArray>>("segments"); // sent 100 ms apart, so they arrive apart
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("payload");

    const QByteArray body = payloadOf(100);
    const QByteArray whole = framedMessage(body);

    QTest::newRow("plain") << QList<QByteArray>{whole} << false << LinkStatus::Ok << body;
    // Bytes that begin the marker but break off, some overlapping each other, come first; the
    // search must resume inside a failed match, not after it.
    QTest::newRow("garbage and partial markers first")
        << QList<QByteArray>{QByteArray("\x01\x02\xF0\x55\xF0\xF0\x55\x0F\x00\xF0\xAA", 11) + whole}
        << false << LinkStatus::Ok << body;
    // A partial match runs straight into the real marker, so a search that skipped the bytes it
    // had already compared would miss it.
    QTest::newRow("F0 55 F0 55 0F AA")
        << QList<QByteArray>{QByteArray("\xF0\x55", 2) + whole} << false << LinkStatus::Ok << body;
    QTest::newRow("marker split from header")
        << QList<QByteArray>{whole.left(4), whole.mid(4)} << false << LinkStatus::Ok << body;
    // 17 bytes end in the middle of the 32-byte header; 60 bytes in the last row are the header
    // and 28 of the 100 payload bytes.
    QTest::newRow("header in two segments")
        << QList<QByteArray>{whole.left(17), whole.mid(17)} << false << LinkStatus::Ok << body;
    QTest::newRow("payload in three segments")
        << QList<QByteArray>{whole.left(50), whole.mid(50, 40), whole.mid(90)} << false
        << LinkStatus::Ok << body;
    QTest::newRow("empty payload") << QList<QByteArray>{framedMessage({})} << false
                                   << LinkStatus::Ok << QByteArray();
    QTest::newRow("stream ends before a marker")
        << QList<QByteArray>{QByteArray("\xF0\x55\x0F", 3)} << true << LinkStatus::MarkerNotFound
        << QByteArray();
    // End of stream straight after the marker is reported as NoMemory, not as a header that broke
    // off.
    QTest::newRow("stream ends right after the marker")
        << QList<QByteArray>{whole.left(4)} << true << LinkStatus::NoMemory << QByteArray();
    QTest::newRow("stream ends inside the header")
        << QList<QByteArray>{whole.left(20)} << true << LinkStatus::HeaderIncomplete << QByteArray();
    QTest::newRow("stream ends inside the payload")
        << QList<QByteArray>{whole.left(60)} << true << LinkStatus::PayloadInterrupted << QByteArray();
}

void TransportTest::readMessage()
{
    QFETCH(QList<QByteArray>, segments);
    QFETCH(bool, closeAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, payload);

    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    for (const QByteArray& segment : segments) {
        peer.send(segment);
        peer.pause(100);
    }
    // Closing after the script makes these rows end at end of stream rather than by waiting out
    // the receive time-out.
    if (closeAfter)
        peer.closeConnection();

    MessageReader reader;
    wire::ByteView received;
    QCOMPARE(reader.ReadMessage(*link, received, readDeadline()), status);
    if (status == LinkStatus::Ok) {
        QCOMPARE(bytesOf(received), payload);
        // After a successful read, every byte the peer sent has been taken from the socket.
        QCOMPARE(BytesAvailable(*link), 0);
    }
}

void TransportTest::slowPayloadIsCutAtItsAllowance()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    const QByteArray body = payloadOf(1000);
    // 100 ms allowed; the payload trickles in over 1.5 s.
    const QByteArray whole = framedMessage(body, 100);
    peer.send(whole.left(132));
    for (int offset = 132; offset < whole.size(); offset += 100) {
        peer.pause(150);
        peer.send(whole.mid(offset, 100));
    }

    MessageReader reader;
    wire::ByteView received;
    QCOMPARE(reader.ReadMessage(*link, received, readDeadline()), LinkStatus::Ok);
    QVERIFY2(received.size > 0 && received.size < size_t(body.size()), qPrintable(QString::number(received.size)));
}

void TransportTest::oversizedSizeIsRefusedBeforeAllocating()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    const QByteArray body = payloadOf(64, 'n');
    // Each over-large header, a size near 2^32 and one just past kMaxPayloadBytes, is followed by
    // a valid message, so the reader must reject the size and resynchronise.
    peer.send(messageHeader(0xFFFFFFF0u) + framedMessage(body));
    peer.send(messageHeader(kMaxPayloadBytes + 1) + framedMessage(body));

    MessageReader reader;
    wire::ByteView received;
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(reader.ReadMessage(*link, received, readDeadline()), LinkStatus::NoMemory);
        // The stream is searched again for the next marker.
        QCOMPARE(reader.ReadMessage(*link, received, readDeadline()), LinkStatus::Ok);
        QCOMPARE(bytesOf(received), body);
    }
}

// The only test that waits out the link's receive time-out.
void TransportTest::stalledPayloadEndsAtReceiveTimeout()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    // 50 bytes are the header and 18 payload bytes; the peer then neither sends nor closes, so
    // only the reader's deadline ends the wait.
    peer.send(framedMessage(payloadOf(100)).left(50));

    QElapsedTimer clock;
    clock.start();
    MessageReader reader;
    wire::ByteView received;
    QCOMPARE(reader.ReadMessage(*link, received, readDeadline()), LinkStatus::PayloadInterrupted);
    QVERIFY(clock.elapsed() >= kLinkReceiveTimeoutMs - 500);
    QVERIFY(clock.elapsed() < kLinkReceiveTimeoutMs + 5000);
}

void TransportTest::signalsDoNotExtendAReceive()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);

    // A handler without SA_RESTART, so every signal interrupts the wait.
    struct sigaction action {};
    // The value-initialised sa_flags is zero, so SA_RESTART is not set.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    QCOMPARE(sigaction(SIGUSR1, &action, &previous), 0);

    // The handle is the test thread's, so each signal interrupts the receive below.
    const pthread_t reader = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        // Signals for 6 s at most: a wait that restarts on each would outlast them.
        for (int i = 0; i < 600 && !done; ++i) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    QElapsedTimer clock;
    clock.start();
    char byte;
    // Nothing is sent, so the receive can only end at its 300 ms deadline despite about 30
    // interrupts.
    const long got = ReceiveBytesBefore(*link, &byte, 1, LinkClock::now() + std::chrono::milliseconds(300));
    const qint64 elapsed = clock.elapsed();
    done = true;
    signaller.join();
    // The old handler is restored before the checks, since a failing QVERIFY returns from the
    // function.
    sigaction(SIGUSR1, &previous, nullptr);

    QVERIFY(got < 0);
    // At least 290 ms shows the interrupts did not end the wait early; under 4 s shows they did
    // not extend it.
    QVERIFY2(elapsed >= 290 && elapsed < 4000, qPrintable(QString::number(elapsed)));
}

// So a peer that always has bytes waiting cannot hold a reader past its deadline.
void TransportTest::pastItsDeadlineAReceiveTakesNothing()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    peer.send("abc");
    waitForBytes(*link, 3);
    char bytes[8];
    // A deadline already past fails even with 3 bytes waiting, and those bytes are still there for
    // the next call with a future deadline.
    QVERIFY(ReceiveBytesBefore(*link, bytes, sizeof bytes, LinkClock::now() - std::chrono::milliseconds(1)) < 0);
    QCOMPARE(ReceiveBytesBefore(*link, bytes, sizeof bytes, LinkClock::now() + std::chrono::seconds(1)), 3L);
}

// Many messages of many sizes, one of them the largest a frame can be, sent at
// once and read in whatever pieces the kernel hands over: every payload intact,
// and the buffer never larger than the largest message plus one read.
void TransportTest::longStreamReadsIntactInBoundedBuffer()
{
    ScriptedPeer peer;
    auto link = openTo(peer);
    QVERIFY(link);
    QList<QByteArray> bodies;
    for (int i = 0; i < 400; ++i) {
        // Payload 150 has the largest size, those with i % 40 == 7 (7, 47, …) have 300000 bytes,
        // and the rest have (i*997) % 5000 bytes: i=0 gives 0, i=6 gives 5982 % 5000 = 982.
        const int size = i == 150 ? int(kMaxPayloadBytes) : (i % 40 == 7 ? 300000 : (i * 997) % 5000);
        QByteArray body(size, char('a' + i % 26));
        // The last byte holds the index, so two payloads with the same fill letter and size still
        // differ.
        if (size > 0)
            body[size - 1] = char(i);
        bodies.append(body);
    }
    QByteArray stream;
    for (const QByteArray& body : bodies)
        stream += framedMessage(body);
    // Cutting 13 bytes past the midpoint puts the pause at an arbitrary place inside some message.
    peer.send(stream.left(stream.size() / 2 + 13));
    peer.pause(50);
    peer.send(stream.mid(stream.size() / 2 + 13));

    MessageReader reader;
    wire::ByteView payload;
    size_t largestCapacity = 0;
    for (int i = 0; i < bodies.size(); ++i) {
        QCOMPARE(reader.ReadMessage(*link, payload, readDeadline()), LinkStatus::Ok);
        QCOMPARE(bytesOf(payload), bodies[i]);
        largestCapacity = std::max(largestCapacity, reader.capacity());
    }
    // No bytes are left in the reader once the last message has been taken.
    QCOMPARE(reader.buffered(), size_t(0));
    // The buffer may hold at most one maximum-size message plus one read's worth of bytes.
    QVERIFY2(largestCapacity <= kMaxPayloadBytes + MessageReader::kReadBytes,
             qPrintable(QString::number(largestCapacity)));
}

QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
