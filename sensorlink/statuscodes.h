#pragma once

#include <QString>

// Results of the sensor link: 0 for success, a negative code for each failure.
namespace LinkStatus {
constexpr int Ok = 0;

constexpr int ReplyParIdDiffers = -1122;   // reply ParID differs, HostCnt equal
constexpr int ReplyHostCntDiffers = -1123; // reply HostCnt differs, ParID equal
constexpr int ReplyBothDiffer = -1124;     // both differ, or no reply at all

constexpr int ProfileModeUnknown = -1221;  // profile frame of another DataMode; failed product read
constexpr int FrameUnexpected = -1222;     // not a data frame, or a DataMode the receiver does not take
constexpr int FrameRefused = -1223;        // counts exceed a buffer or the payload is shorter than announced

constexpr int NoMessageWaiting = -1227;    // fewer than 32 bytes waiting

constexpr int SendIncomplete = -5002;      // the socket took less than the whole message
constexpr int MarkerNotFound = -5007;      // stream ended or failed while searching the marker
constexpr int NoMemory = -5009;            // payload refused or not allocatable; header receive got nothing
constexpr int ConnectFailed = -5011;
constexpr int HostNotFound = -5012;
constexpr int HeaderIncomplete = -6001;    // stream ended or failed inside the header
constexpr int PayloadInterrupted = -6003;  // stream ended or failed inside the payload
} // namespace LinkStatus

// What a status code means, in a short sentence an operator can act on; a
// generic sentence with the number for codes the link does not produce.
// Translated in the window's context.
QString statusCodeMeaning(int code);
