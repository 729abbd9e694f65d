// The client's message reader on a real socket, read as the camera reads it:
// take what is waiting, then read a message, until the stream ends.
#include "fuzzcheck.h"

#include "framelayout.h"
#include "messagereader.h"
#include "messagestreamparser.h"
#include "sensorlink.h"
#include "statuscodes.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// Up to this much goes into the socket before the reader starts, so the
// reader sees the whole stream at once and must split it as the
// simulator's parser does. Longer streams are written while it reads.
constexpr size_t kWrittenFirst = 48 * 1024;

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fds[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    SensorLink link;
    link.socket = fds[0];

    std::thread writer;
    const bool writtenFirst = size <= kWrittenFirst;
    if (writtenFirst) {
        FUZZ_CHECK(writeAll(fds[1], data, size));
        ::close(fds[1]);
    } else {
        writer = std::thread([&] {
            writeAll(fds[1], data, size);
            ::close(fds[1]);
        });
    }

    MessageReader reader;
    std::vector<std::vector<uint8_t>> payloads;
    size_t received = 0;
    for (;;) {
        reader.takeWaiting(link);
        wire::ByteView payload;
        const int status = reader.ReadMessage(link, payload, LinkClock::now() + std::chrono::seconds(5));
        FUZZ_CHECK(reader.buffered() <= reader.capacity());
        if (status == LinkStatus::Ok) {
            FUZZ_CHECK(payload.size <= kMaxPayloadBytes);
            received += MessageHeader::kSize + payload.size;
            FUZZ_CHECK(received <= size);
            payloads.emplace_back(payload.data, payload.data + payload.size);
            continue;
        }
        FUZZ_CHECK(payload.size == 0);
        if (status == LinkStatus::NoMemory)
            continue; // a header announcing too much: the search goes on behind it
        FUZZ_CHECK(status == LinkStatus::MarkerNotFound || status == LinkStatus::HeaderIncomplete
                   || status == LinkStatus::PayloadInterrupted);
        break;
    }
    if (writer.joinable())
        writer.join();
    // Never more than one largest message and one read held.
    FUZZ_CHECK(reader.capacity() <= kMaxPayloadBytes + 2 * MessageReader::kReadBytes);

    if (writtenFirst) {
        MessageStreamParser parser(kMaxPayloadBytes);
        parser.feed(data, size);
        MessageStreamParser::Message message;
        size_t i = 0;
        while (parser.next(message)) {
            FUZZ_CHECK(i < payloads.size());
            FUZZ_CHECK(payloads[i] == message.payload);
            ++i;
        }
        FUZZ_CHECK(i == payloads.size());
    }
    return 0;
}
