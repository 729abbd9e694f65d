// A sensor that keeps sending, but never a whole message, or never stops
// sending: no read and no connect waits much longer than the link's receive
// time-out. Each case takes about that long.
#include "ccamera.h"
#include "framecodec.h"
#include "scriptedpeer.h"
#include "statuscodes.h"

#include <QElapsedTimer>
#include <QtTest>

#include <thread>

namespace {

constexpr uint32_t kLoopback = (127u << 24) | 1u;
// Far longer than any bound of the client: a wait that ends before this was ended by the client.
constexpr int kScriptMs = 30000;
// Generous for a starved machine, and still well below kScriptMs.
constexpr qint64 kLongestWaitMs = kLinkReceiveTimeoutMs + 10000;

QByteArray marker() { return QByteArray(reinterpret_cast<const char*>(MessageHeader::kMarkerBytes), 4); }

} // namespace

class HostilePeerTest : public QObject {
    Q_OBJECT
private slots:
    void readEndsWithinReceiveTimeout_data();
    void readEndsWithinReceiveTimeout();
    void drainEndsWithinReceiveTimeout();
};

void HostilePeerTest::readEndsWithinReceiveTimeout_data()
{
    QTest::addColumn<QByteArray>("opening"); // at least a header's worth, so the read starts
    QTest::addColumn<QByteArray>("trickle");
    QTest::addColumn<int>("trickleEveryMs");
    QTest::addColumn<int>("status");

    // The header allows days for the payload.
    QTest::newRow("payload trickling under a Timeout of days")
        << messageHeader(1000000, 0xFFFFFFFFu) + QByteArray(10, 'p') << QByteArray(10, 'p') << 100
        << LinkStatus::PayloadInterrupted;
    QTest::newRow("bytes that never complete a marker")
        << QByteArray(40, '\x11') << QByteArray("\x11\xF0\x55\x0F\x11", 5) << 100 << LinkStatus::MarkerNotFound;
    QTest::newRow("header trickling a byte a second")
        << QByteArray(30, '\x11') + marker() << QByteArray(1, '\0') << 1000 << LinkStatus::HeaderIncomplete;
}

void HostilePeerTest::readEndsWithinReceiveTimeout()
{
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, trickle);
    QFETCH(int, trickleEveryMs);
    QFETCH(int, status);

    ScriptedPeer peer;
    CCamera camera;
    camera.address = kLoopback;
    camera.port = peer.port();
    QVERIFY(camera.Connect());
    peer.send(opening);
    for (int elapsed = 0; elapsed < kScriptMs; elapsed += trickleEveryMs) {
        peer.pause(trickleEveryMs);
        peer.send(trickle);
    }
    QTRY_VERIFY_WITH_TIMEOUT(camera.bytesWaiting() >= opening.size(), 10000);

    QElapsedTimer clock;
    clock.start();
    wire::ByteView payload;
    QCOMPARE(camera.ReadSensorResponse(payload), status);
    QVERIFY2(clock.elapsed() >= kLinkReceiveTimeoutMs - 100 && clock.elapsed() < kLongestWaitMs,
             qPrintable(QString::number(clock.elapsed())));
}

// Messages whose payloads take 200 ms each, the next header always in flight:
// the drain would never run dry. (Connect drains the same way, but whether the
// first bytes arrive before its drain starts is up to the scheduler.)
void HostilePeerTest::drainEndsWithinReceiveTimeout()
{
    ScriptedPeer peer;
    const QByteArray message = framedMessage(QByteArray(1000, 'd'));
    const int piece = message.size() / 10 + 1;
    peer.send(message.left(piece));
    for (int elapsed = 0; elapsed < 2 * kScriptMs; elapsed += 200) {
        for (int offset = piece; offset < message.size(); offset += piece) {
            peer.pause(20);
            QByteArray bytes = message.mid(offset, piece);
            if (offset + piece >= message.size())
                bytes += message.left(piece);
            peer.send(bytes);
        }
    }

    CCamera camera;
    camera.address = kLoopback;
    camera.port = peer.port();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(camera.Connect());
    QVERIFY2(clock.elapsed() < kLongestWaitMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(camera.bytesWaiting() >= int(MessageHeader::kSize), 10000);

    clock.restart();
    camera.drainWaiting();
    QVERIFY2(clock.elapsed() >= kConnectDrainMs - 1000 && clock.elapsed() < kLongestWaitMs,
             qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(HostilePeerTest)
#include "tst_hostilepeer.moc"
