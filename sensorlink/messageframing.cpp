/*
 * Wraps a payload in a message header carrying the link's next message count and the payload size,
 * and sends header and payload as one buffer.
 */
#include "messageframing.h"
#include "sensorlink.h"
#include "statuscodes.h"
#include "wire.h"

#include <algorithm>
#include <vector>

int WriteMessage(SensorLink& link, const uint8_t* payload, uint32_t n)
{
    MessageHeader header;
    // The counter advances even when the send then fails.
    header.msgCnt = link.messageCounter++;
    header.size = n;
    std::vector<uint8_t> message(MessageHeader::kSize + n);
    header.encode(message.data());
    if (n > 0)
        std::copy(payload, payload + n, message.begin() + MessageHeader::kSize);
    if (SendBytes(link, message.data(), message.size()) != long(message.size()))
        return LinkStatus::SendIncomplete;
    return int(message.size());
}
