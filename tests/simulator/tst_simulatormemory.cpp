// orvane-sensor-sim as a child process under clients that try to make it hold
// their input: its resident memory must stay flat. Measured from outside, so
// that nothing the test itself allocates counts.

#include "commandpayload.h"
#include "messageshaping.h"
#include "processusage.h"
#include "simtestsupport.h"
#include "simulatorserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Far above what the simulator needs (a few megabytes) and well below what
// unbounded buffering reaches in these runs (tens of megabytes in seconds,
// a gigabyte of kept commands).
constexpr qint64 kAllowedGrowthKiB = 24 * 1024;

class SimulatorProcess {
public:
    ~SimulatorProcess()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A sanitizer build keeps freed memory in quarantine (256 MB by
        // default), which would read as growth.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=4:thread_local_quarantine_size_kb=256");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(simtest::sensorSimulatorProgram(), {QStringLiteral("--port"), QStringLiteral("0")});
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (!timer.hasExpired(10000) && !out.contains('\n') && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)\\n"))
                               .match(QString::fromLatin1(out));
        port = match.hasMatch() ? uint16_t(match.captured(1).toUInt()) : 0;
        return port != 0;
    }

    // VmRSS in KiB; -1 when it cannot be read.
    qint64 rssKiB() const { return processMemoryKiB(process.processId(), "VmRSS"); }

    QProcess process;
    uint16_t port = 0;
};

// Highest RSS seen and whether it stayed within the allowance of base.
struct RssWatch {
    const SimulatorProcess& simulator;
    qint64 base = simulator.rssKiB();
    qint64 peak = base;

    bool withinBounds()
    {
        peak = std::max(peak, simulator.rssKiB());
        return peak - base <= kAllowedGrowthKiB;
    }
    QByteArray describe() const
    {
        return QStringLiteral("VmRSS %1 KiB at the start, at most %2 KiB").arg(base).arg(peak).toLatin1();
    }
};

// Buffer sizes of 0 keep the system's.
int connectTo(uint16_t port, int receiveBuffer = 0, int sendBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (sendBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<uint8_t> requestMessage(uint32_t parId, uint32_t hostCnt, const std::string& text = {})
{
    const std::vector<uint8_t> payload = CommandPayload::buildRequest(parId, hostCnt, text);
    std::vector<uint8_t> message;
    appendMessage(message, payload.data(), payload.size(), hostCnt, 1000);
    return message;
}

bool sendAll(int fd, const std::vector<uint8_t>& bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

} // namespace

class TestSimulatorMemory : public QObject {
    Q_OBJECT

private slots:
    void aSlowReaderIsNotBuffered_data();
    void aSlowReaderIsNotBuffered();
    void maximalCommandsAreNotKept();
};

void TestSimulatorMemory::aSlowReaderIsNotBuffered_data()
{
    QTest::addColumn<bool>("othersKnock");
    QTest::newRow("alone") << false;
    QTest::newRow("while other clients are turned away") << true;
}

// A client that sends commands as fast as TCP lets it but reads the replies
// only a little at a time.
void TestSimulatorMemory::aSlowReaderIsNotBuffered()
{
    QFETCH(bool, othersKnock);
    SimulatorProcess simulator;
    QVERIFY(simulator.start());
    const int fd = connectTo(simulator.port, 16 * 1024, 4 << 20);
    QVERIFY(fd >= 0);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);

    std::vector<uint8_t> burst;
    for (uint32_t i = 0; i < 4096; ++i) {
        const std::vector<uint8_t> one = requestMessage(44, i);
        burst.insert(burst.end(), one.begin(), one.end());
    }
    RssWatch watch{simulator};
    QVERIFY(watch.base > 0);

    size_t burstAt = 0;
    qint64 repliesRead = 0;
    QElapsedTimer clock, sampled;
    clock.start();
    sampled.start();
    uint8_t sink[16 * 1024];
    while (clock.elapsed() < 5000) {
        // As much input as the simulator takes.
        for (;;) {
            const ssize_t n = ::send(fd, burst.data() + burstAt, burst.size() - burstAt, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                break;
            burstAt = (burstAt + size_t(n)) % burst.size();
        }
        const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got > 0)
            repliesRead += got;
        if (othersKnock) {
            const int other = connectTo(simulator.port);
            if (other >= 0)
                ::close(other);
        }
        QTest::qSleep(2);
        if (sampled.elapsed() >= 100) {
            sampled.restart();
            QVERIFY2(watch.withinBounds(), watch.describe().constData());
        }
    }
    QVERIFY2(watch.withinBounds(), watch.describe().constData());
    qInfo("%s", watch.describe().constData());
    QVERIFY(repliesRead > 0);
    ::close(fd);
}

// 1000 commands of the largest size taken, every one answered.
void TestSimulatorMemory::maximalCommandsAreNotKept()
{
    SimulatorProcess simulator;
    QVERIFY(simulator.start());
    const int fd = connectTo(simulator.port);
    QVERIFY(fd >= 0);
    RssWatch watch{simulator};
    QVERIFY(watch.base > 0);

    const std::string text(kMaxRequestBytes - CommandPayload::kRequestText - 1, 'x');
    std::vector<uint8_t> message = requestMessage(0, 0, text);
    QCOMPARE(message.size(), MessageHeader::kSize + kMaxRequestBytes);
    constexpr uint32_t kCommands = 1000;
    for (uint32_t i = 0; i < kCommands; ++i) {
        wire::putU32(message.data() + MessageHeader::kSize + 8, i); // HostCnt
        QVERIFY(sendAll(fd, message));
        if (i % 20 == 0)
            QVERIFY2(watch.withinBounds(), watch.describe().constData());
    }

    // Every command is answered, in order.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    for (uint32_t i = 0; i < kCommands; ++i) {
        uint8_t header[MessageHeader::kSize];
        QCOMPARE(::recv(fd, header, sizeof header, MSG_WAITALL), ssize_t(sizeof header));
        std::vector<uint8_t> payload(MessageHeader::decodeAfterMarker(header + 4).size);
        QCOMPARE(::recv(fd, payload.data(), payload.size(), MSG_WAITALL), ssize_t(payload.size()));
        QCOMPARE(wire::getU32(payload.data() + PayloadWord::Cnt), i);
    }
    QVERIFY2(watch.withinBounds(), watch.describe().constData());
    qInfo("%s", watch.describe().constData());
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestSimulatorMemory)
#include "tst_simulatormemory.moc"
