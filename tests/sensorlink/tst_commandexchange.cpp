// String commands: reply matching, the two counters, the status codes.
#include "ccamera.h"
#include "commandpayload.h"
#include "framecodec.h"
#include "scriptedpeer.h"
#include "statuscodes.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Tests CCamera's string commands against a ScriptedPeer on the loopback address. Each test
// connects a camera and queues how the peer treats each coming command: a plain reply, a built
// answer, silence or a closed connection. It then sends with SendStringCommand or SendFlashCommand
// and checks the LinkStatus, the reply text and the messages the peer recorded. Queued peer
// actions are used one per command, in order. HostCnt is read through the static
// CCamera::hostCounter(), so it carries over between camera objects, and tests set it with a reset
// before relying on its value.
QByteArray replyFrame(uint32_t parId, uint32_t hostCnt, const QByteArray& text = {})
{
    return framedMessage(toBytes(CommandPayload::buildReply(parId, hostCnt, text.toStdString())));
}

// A framed millimetre profile of two points, a data frame rather than a reply, used to sit in the
// stream ahead of a reply.
QByteArray dataFrame()
{
    const float x[2] = {1, 2};
    const float z[2] = {3, 4};
    return framedMessage(toBytes(FrameEncoder::millimetreProfile(7, 2, x, z)));
}

void connectTo(CCamera& camera, const ScriptedPeer& peer)
{
    camera.address = (127u << 24) | 1u;
    camera.port = peer.port();
    // A failing QVERIFY returns only from this helper; the failure is recorded, but the calling
    // test body keeps running.
    QVERIFY(camera.Connect());
}

} // namespace

class CommandExchangeTest : public QObject {
    Q_OBJECT
private slots:
    void matchingReplyCarriesText();
    void replyMismatch_data();
    void replyMismatch();
    void unansweredWithHostCntZero();
    void resetRestartsBothCounters();
    void dataFrameInFlightIsDiscarded();
    void replyTextStopsAtZeroAndPayloadEnd();
    void flashSendsBothCommandsEvenAfterFailure();
    void notConnected();
    void closedBySensor();
};

void CommandExchangeTest::matchingReplyCarriesText()
{
    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    peer.replyToNextCommand("GainVal=64\n");

    // Seeded with a sentinel so the comparison below proves the reply text was written.
    QString reply = "unchanged";
    QCOMPARE(camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA, QString(), reply), LinkStatus::Ok);
    QCOMPARE(reply, QString("GainVal=64\n"));

    peer.answerNextCommand([](const ScriptedPeer::Message& m) {
        // Keeps only the first 20 bytes of the reply payload, so no text is left; ParID and
        // HostCnt still match, as the Ok status below shows.
        return framedMessage(toBytes(CommandPayload::buildReply(m.parId(), m.hostCnt(), "")).left(20));
    });
    QCOMPARE(camera.SendStringCommand(CAM_CMD_SET_SENSOR_DATA, "LaserMode=1\n", reply), LinkStatus::Ok);
    QCOMPARE(reply, QString("GainVal=64\n")); // a reply without text leaves it alone

    QVERIFY(peer.waitForMessages(2));
    const auto sent = peer.messages();
    QCOMPARE(sent[1].parId(), uint32_t(CAM_CMD_SET_SENSOR_DATA));
    // Each command advances HostCnt by one, so the second message carries the first one's value
    // plus one.
    QCOMPARE(sent[1].hostCnt(), sent[0].hostCnt() + 1);
    CommandPayload::Request request;
    const auto& payload = sent[1].payload;
    QVERIFY(CommandPayload::parseRequest({reinterpret_cast<const uint8_t*>(payload.constData()),
                                          size_t(payload.size())}, request));
    QCOMPARE(QByteArray::fromStdString(request.text), QByteArray("LaserMode=1\n"));
    // LaserMode=1 and the newline are 12 characters, plus the zero gives 13, after the 16 bytes
    // ahead of the text.
    QCOMPARE(payload.size(), 16 + 13); // SendLen counts the terminating zero
}

void CommandExchangeTest::replyMismatch_data()
{
    // Each row gives the command, how far the peer shifts ParID and HostCnt in its reply, and the
    // status expected back.
    QTest::addColumn<int>("parId");
    QTest::addColumn<int>("replyParIdDelta"); // -1: no reply at all
    QTest::addColumn<int>("replyCntDelta");
    QTest::addColumn<int>("status");

    QTest::newRow("matching") << 44 << 0 << 0 << LinkStatus::Ok;
    QTest::newRow("ParID differs") << 44 << 1 << 0 << LinkStatus::ReplyParIdDiffers;
    QTest::newRow("HostCnt differs") << 44 << 0 << 1 << LinkStatus::ReplyHostCntDiffers;
    QTest::newRow("both differ") << 44 << 1 << 1 << LinkStatus::ReplyBothDiffer;
    // With no reply the compared words read as 0; against ParID 44 and HostCnt 1, both differ.
    QTest::newRow("no reply") << 44 << -1 << 0 << LinkStatus::ReplyBothDiffer;
    // Command 0 goes out with HostCnt 0, so the zero words match both and the unanswered command
    // reports Ok.
    QTest::newRow("no reply to command 0") << 0 << -1 << 0 << LinkStatus::Ok;
}

void CommandExchangeTest::replyMismatch()
{
    QFETCH(int, parId);
    QFETCH(int, replyParIdDelta);
    QFETCH(int, replyCntDelta);
    QFETCH(int, status);

    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    // Start from a known HostCnt above 0, so "no reply" cannot match by accident.
    peer.replyToNextCommand();
    // The reset is sent with HostCnt 0 and leaves the counter at 1, so the command under test goes
    // out with HostCnt 1.
    camera.SendStringCommand(CAM_CMD_RESET);
    QCOMPARE(CCamera::hostCounter(), 1u);

    if (replyParIdDelta < 0) {
        peer.swallowNextCommand();
    } else {
        peer.answerNextCommand([=](const ScriptedPeer::Message& m) {
            return replyFrame(m.parId() + uint32_t(replyParIdDelta), m.hostCnt() + uint32_t(replyCntDelta));
        });
    }
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(camera.SendStringCommand(parId), status);
    // Command 0 restarts the counter, which ends at 1 again; any other command advances it from 1
    // to 2.
    QCOMPARE(CCamera::hostCounter(), parId == 0 ? 1u : 2u);
    if (replyParIdDelta < 0) // about a second of polling
        QVERIFY(clock.elapsed() >= 900 && clock.elapsed() < 5000);
}

void CommandExchangeTest::unansweredWithHostCntZero()
{
    // A reset that could not be sent still restarts HostCnt, without advancing it.
    CCamera offline;
    // Nothing can be sent without a connection, yet the counter is reset to 0, and the next camera
    // object starts from that value.
    QCOMPARE(offline.SendStringCommand(CAM_CMD_RESET), LinkStatus::SendIncomplete);
    QCOMPARE(CCamera::hostCounter(), 0u);

    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    peer.swallowNextCommand();
    // Nothing came back: the compared words are 0, so only ParID differs.
    QCOMPARE(camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), LinkStatus::ReplyParIdDiffers);
    // The unanswered command still advanced HostCnt from 0 to 1.
    QCOMPARE(CCamera::hostCounter(), 1u);
    QVERIFY(!camera.lastCommandAnswered());

    // An unanswered reset even looks like success: ParID and HostCnt are 0.
    peer.swallowNextCommand();
    QCOMPARE(camera.SendStringCommand(CAM_CMD_RESET), LinkStatus::Ok);
    QVERIFY(!camera.lastCommandAnswered());
    peer.replyToNextCommand();
    // An answered reset gives the same status, so only lastCommandAnswered() tells the two cases
    // apart.
    QCOMPARE(camera.SendStringCommand(CAM_CMD_RESET), LinkStatus::Ok);
    QVERIFY(camera.lastCommandAnswered());
}

void CommandExchangeTest::resetRestartsBothCounters()
{
    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    for (int i = 0; i < 3; ++i)
        peer.replyToNextCommand();
    QCOMPARE(camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), LinkStatus::Ok);
    QCOMPARE(camera.SendStringCommand(CAM_CMD_RESET), LinkStatus::Ok);
    // Reset restarts this camera's message counter as well as the shared HostCnt.
    QCOMPARE(camera.messageCounter(), 0u);
    QCOMPARE(CCamera::hostCounter(), 1u);
    QCOMPARE(camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), LinkStatus::Ok);

    QVERIFY(peer.waitForMessages(3));
    const auto sent = peer.messages();
    // The reset itself still carries msgCnt 1; the counter drops to 0 only after it is sent, so
    // the next message has msgCnt 0.
    QCOMPARE(sent[0].msgCnt, 0u);
    QCOMPARE(sent[1].msgCnt, 1u);
    QCOMPARE(sent[1].hostCnt(), 0u); // command 0 always carries HostCnt 0
    QCOMPARE(sent[2].msgCnt, 0u);
    QCOMPARE(sent[2].hostCnt(), 1u);
}

void CommandExchangeTest::dataFrameInFlightIsDiscarded()
{
    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    peer.answerNextCommand([](const ScriptedPeer::Message& m) {
        // Two profile frames arrive ahead of the reply; the command must pass over them, and the
        // text shows the reply frame was the one taken.
        return dataFrame() + dataFrame() + replyFrame(m.parId(), m.hostCnt(), "ok");
    });
    QString reply;
    QCOMPARE(camera.SendStringCommand(CAM_CMD_GET_PRODUCT_DATA, QString(), reply), LinkStatus::Ok);
    QCOMPARE(reply, QString("ok"));
}

void CommandExchangeTest::replyTextStopsAtZeroAndPayloadEnd()
{
    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    peer.answerNextCommand([](const ScriptedPeer::Message& m) {
        QByteArray payload = toBytes(CommandPayload::buildReply(m.parId(), m.hostCnt(), "first"));
        // Bytes after the reply's terminating zero, which the reply text must not include.
        payload += "second";
        return framedMessage(payload);
    });
    peer.answerNextCommand([](const ScriptedPeer::Message& m) {
        QByteArray payload = toBytes(CommandPayload::buildReply(m.parId(), m.hostCnt(), "unterminated"));
        // Drops the last byte, the zero, so the text runs to the end of the payload; the full word
        // expected below shows that byte was the zero.
        payload.chop(1);
        return framedMessage(payload);
    });
    QString reply;
    QCOMPARE(camera.SendStringCommand(44, QString(), reply), LinkStatus::Ok);
    QCOMPARE(reply, QString("first"));
    QCOMPARE(camera.SendStringCommand(44, QString(), reply), LinkStatus::Ok);
    QCOMPARE(reply, QString("unterminated"));
}

void CommandExchangeTest::flashSendsBothCommandsEvenAfterFailure()
{
    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    // Prepare goes unanswered and store is answered, so the flash as a whole fails.
    peer.swallowNextCommand();
    peer.replyToNextCommand();
    QVERIFY(!camera.SendFlashCommand());
    QVERIFY(peer.waitForMessages(2));
    QCOMPARE(peer.messages()[0].parId(), uint32_t(CAM_CMD_FLASH_PREPARE));
    // The store command is still sent after prepare failed.
    QCOMPARE(peer.messages()[1].parId(), uint32_t(CAM_CMD_FLASH_STORE));

    peer.replyToNextCommand();
    peer.replyToNextCommand();
    QVERIFY(camera.SendFlashCommand());
}

void CommandExchangeTest::notConnected()
{
    CCamera camera;
    QVERIFY(!camera.isConnected());
    QCOMPARE(camera.SendStringCommand(44), LinkStatus::SendIncomplete);
    // Disconnect on a camera that never connected still returns true.
    QVERIFY(camera.Disconnect());

    ScriptedPeer peer;
    connectTo(camera, peer);
    QVERIFY(camera.isConnected());
    QVERIFY(camera.Disconnect());
    QVERIFY(!camera.isConnected());
    QCOMPARE(camera.SendStringCommand(44), LinkStatus::SendIncomplete);
}

// A sensor that has closed the connection answers no more: the command fails
// at once rather than after its second of polling, and the camera knows it.
void CommandExchangeTest::closedBySensor()
{
    ScriptedPeer peer;
    CCamera camera;
    connectTo(camera, peer);
    peer.closeConnection();
    // Ensures the close has happened before the command is sent.
    QVERIFY(peer.waitScriptDone());

    QElapsedTimer clock;
    clock.start();
    // The closed link reports MarkerNotFound, not one of the Reply statuses.
    QCOMPARE(camera.SendStringCommand(CAM_CMD_GET_SENSOR_DATA), LinkStatus::MarkerNotFound);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(camera.connectionLost());
    QVERIFY(camera.isConnected()); // until the caller disconnects
    QVERIFY(camera.Disconnect());
    // Disconnect also clears the lost flag.
    QVERIFY(!camera.connectionLost());
}

QTEST_GUILESS_MAIN(CommandExchangeTest)
#include "tst_commandexchange.moc"
