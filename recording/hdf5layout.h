#pragma once

// The HDF5 recording, shared by its writer (Hdf5RecordingWriter) and its
// reader (Hdf5Recording). Row k of every per-profile dataset is profile k,
// the k-th profile recorded:
//
//   x, z             float32 [profiles x columns], chunked by profiles, both
//                    dimensions extendible; row k holds profile k's values
//                    exactly as a text recording holds them (three decimals),
//                    NaN after its points. columns = the longest profile.
//   points           int32 [profiles]: the points of each profile; -1 marks
//                    a row whose writing a killed writer did not finish.
//   receive_time_ns  int64 [profiles]: the host's receive time, ns since the
//                    epoch (UTC); 0 where not known (see receive_times_known).
//   sequence         int64 [profiles]: the frame's number in the run; a gap
//                    is a frame received but not recorded.
//   result           fixed-length string [profiles] (kResultBytes, zero
//                    padded): a product result's text; product recordings only.
//
// Root attributes: format ("orvane-profiles"), format_version, data_mode,
// unit ("mm", "pixel", "" not known), receive_times_known (0 or 1),
// program_version; in recordings made by the recorder also roi_x_mm,
// roi_z_mm, roi_dx_mm, roi_dz_mm, sensor_parameters, product_parameters,
// sensor_name, sensor_address and start_time (ISO 8601, UTC).
//
// The file is written in single-writer/multiple-reader mode: it can be read
// while it is recorded, and a file whose writer was killed holds every
// profile up to the writer's last flush. Such a file still carries the
// writer's mark: open it for reading in that mode (h5py: swmr=True).

#include "producttext.h"

namespace hdf5layout {

constexpr char kFormatAttribute[] = "format";
constexpr char kFormatName[] = "orvane-profiles";
constexpr char kVersionAttribute[] = "format_version";
constexpr int kVersion = 1;

constexpr char kX[] = "x";
constexpr char kZ[] = "z";
constexpr char kPoints[] = "points";
constexpr char kReceiveTime[] = "receive_time_ns";
constexpr char kSequence[] = "sequence";
constexpr char kResult[] = "result";

constexpr char kDataMode[] = "data_mode";
constexpr char kUnit[] = "unit";
constexpr char kReceiveTimesKnown[] = "receive_times_known";
constexpr char kProgramVersion[] = "program_version";
constexpr char kRoiX[] = "roi_x_mm";
constexpr char kRoiZ[] = "roi_z_mm";
constexpr char kRoiDx[] = "roi_dx_mm";
constexpr char kRoiDz[] = "roi_dz_mm";
constexpr char kSensorParameters[] = "sensor_parameters";
constexpr char kProductParameters[] = "product_parameters";
constexpr char kSensorName[] = "sensor_name";
constexpr char kSensorAddress[] = "sensor_address";
constexpr char kStartTime[] = "start_time";

constexpr char kUnitMillimetre[] = "mm";
constexpr char kUnitPixel[] = "pixel";

// The points of a row a killed writer did not finish.
constexpr int kUnwrittenPoints = -1;
// Room for a product result's text, as it is shown and recorded.
constexpr int kResultBytes = kProductTextMaxChars;

} // namespace hdf5layout
