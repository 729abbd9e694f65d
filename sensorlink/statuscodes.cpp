/*
 * Turns a LinkStatus code into a translated message for the user. The texts sit in a table, marked
 * with QT_TRANSLATE_NOOP so translation tools collect them without translating them at start-up;
 * statusCodeMeaning searches the table and translates the text it finds, or formats a generic text
 * with the number.
 */
#include "statuscodes.h"

#include <QCoreApplication>

namespace {

// Pairs a code with its untranslated source text.
struct Meaning {
    int code;
    const char* text;
};

// One line per code of LinkStatus.
constexpr Meaning kMeanings[] = {
    {LinkStatus::Ok, QT_TRANSLATE_NOOP("SensorLink", "No error.")},
    {LinkStatus::ReplyParIdDiffers,
     QT_TRANSLATE_NOOP("SensorLink", "The sensor answered a different command.")},
    {LinkStatus::ReplyHostCntDiffers,
     QT_TRANSLATE_NOOP("SensorLink", "The sensor's answer belongs to an earlier request, not to this one.")},
    {LinkStatus::ReplyBothDiffer,
     QT_TRANSLATE_NOOP("SensorLink", "The sensor did not answer within about one second, or its answer matched no request.")},
    {LinkStatus::ProfileModeUnknown,
     QT_TRANSLATE_NOOP("SensorLink", "The sensor sent a frame of a data mode this program does not know.")},
    {LinkStatus::FrameUnexpected,
     QT_TRANSLATE_NOOP("SensorLink", "The sensor sent other data than the data mode asked for.")},
    {LinkStatus::FrameRefused,
     QT_TRANSLATE_NOOP("SensorLink", "The sensor sent a frame that is incomplete or too large.")},
    {LinkStatus::NoMessageWaiting, QT_TRANSLATE_NOOP("SensorLink", "Nothing has arrived from the sensor yet.")},
    {LinkStatus::SendIncomplete,
     QT_TRANSLATE_NOOP("SensorLink", "The command could not be sent: the connection is closed or broken.")},
    {LinkStatus::MarkerNotFound,
     QT_TRANSLATE_NOOP("SensorLink", "The connection to the sensor ended, or nothing readable came within 10 seconds.")},
    {LinkStatus::NoMemory,
     QT_TRANSLATE_NOOP("SensorLink",
                       "The sensor announced more data than any frame holds, or the connection ended at the "
                       "start of a message.")},
    {LinkStatus::ConnectFailed,
     QT_TRANSLATE_NOOP("SensorLink", "The sensor could not be reached: it refused the connection or did not answer.")},
    {LinkStatus::HostNotFound, QT_TRANSLATE_NOOP("SensorLink", "The sensor's address could not be resolved.")},
    {LinkStatus::HeaderIncomplete,
     QT_TRANSLATE_NOOP("SensorLink", "The connection to the sensor broke off inside a message header.")},
    {LinkStatus::PayloadInterrupted,
     QT_TRANSLATE_NOOP("SensorLink", "The connection to the sensor broke off, or stalled for 10 seconds, inside a message.")},
};

} // namespace

QString statusCodeMeaning(int code)
{
    // A linear search: with duplicate codes the first entry wins.
    for (const Meaning& meaning : kMeanings) {
        if (meaning.code == code)
            return QCoreApplication::translate("SensorLink", meaning.text);
    }
    // Example: code -9999 yields the text with %1 replaced by -9999.
    return QCoreApplication::translate("SensorLink", "The sensor link reported the unknown code %1.").arg(code);
}
