#include "hdf5recordingwriter.h"

#include "framelayout.h"
#include "hdf5handle.h"
#include "hdf5layout.h"
#include "recordingline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/resource.h>
#include <sys/statvfs.h>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

using hdf5::Handle;

namespace {

// Chunks of about 64 KB wrote fastest (against 128 and 256 KB) and a profile
// of up to 16,000 points reads as one chunk of x and one of z.
constexpr hsize_t kChunkBytes = hsize_t(64) << 10;
// Held back at most per dataset before a block is written.
constexpr hsize_t kBlockBytes = hsize_t(1) << 20;
constexpr hsize_t kScalarChunkRows = 1024;
constexpr hsize_t kResultChunkRows = 32;
// The chunk's columns of a recording whose first profile has no points.
constexpr hsize_t kDefaultColumns = 1024;

QString tr(const char* text)
{
    return QCoreApplication::translate("Recording", text);
}

QString failure(const char* what)
{
    return hdf5::lastError(tr(what));
}

bool writeAttribute(hid_t object, const char* name, hid_t fileType, hid_t memoryType, const void* value)
{
    const Handle space(H5Screate(H5S_SCALAR));
    const Handle attribute(hdf5::kept(H5Acreate2(object, name, fileType, space.get(), H5P_DEFAULT, H5P_DEFAULT)));
    return attribute && hdf5::kept(H5Awrite(attribute.get(), memoryType, value)) >= 0;
}

bool writeInt(hid_t object, const char* name, int value)
{
    return writeAttribute(object, name, H5T_STD_I32LE, H5T_NATIVE_INT, &value);
}

// A variable-length UTF-8 string, which h5py hands out as str.
bool writeText(hid_t object, const char* name, const QByteArray& utf8)
{
    const Handle type(H5Tcopy(H5T_C_S1));
    if (!type || H5Tset_size(type.get(), H5T_VARIABLE) < 0 || H5Tset_cset(type.get(), H5T_CSET_UTF8) < 0)
        return false;
    const char* text = utf8.constData();
    return writeAttribute(object, name, type.get(), type.get(), &text);
}

// An empty dataset of rank 1 or 2 (rows, then columns), both extendible.
Handle createDataset(hid_t file, const char* name, hid_t type, int rank, const hsize_t* chunk, const void* fill,
                     int deflate, bool shuffle)
{
    const hsize_t dims[2] = {0, 0};
    const hsize_t maxDims[2] = {H5S_UNLIMITED, H5S_UNLIMITED};
    const Handle space(H5Screate_simple(rank, dims, maxDims));
    const Handle properties(H5Pcreate(H5P_DATASET_CREATE));
    if (!space || !properties || H5Pset_chunk(properties.get(), rank, chunk) < 0
        || (fill && H5Pset_fill_value(properties.get(), type, fill) < 0)
        || (shuffle && H5Pset_shuffle(properties.get()) < 0)
        || (deflate > 0 && H5Pset_deflate(properties.get(), unsigned(deflate)) < 0))
        return Handle();
    return Handle(hdf5::kept(H5Dcreate2(file, name, type, space.get(), H5P_DEFAULT, properties.get(), H5P_DEFAULT)));
}

// Writes rows [first, first + rows) and columns [0, columns) from data
// through the library.
bool writeSlab(hid_t dataset, hid_t memoryType, hsize_t first, hsize_t rows, hsize_t columns, int rank,
               const void* data)
{
    if (rows == 0 || (rank == 2 && columns == 0))
        return true;
    const Handle fileSpace(H5Dget_space(dataset));
    const hsize_t start[2] = {first, 0};
    const hsize_t count[2] = {rows, columns};
    const Handle memorySpace(H5Screate_simple(rank, count, nullptr));
    return fileSpace && memorySpace
           && H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0
           && hdf5::kept(H5Dwrite(dataset, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, data)) >= 0;
}

// The same, then flushes the dataset, so that what it holds is in the file
// before anything written after it.
bool writeRows(hid_t dataset, hid_t memoryType, hsize_t first, hsize_t rows, hsize_t columns, int rank,
               const void* data)
{
    return writeSlab(dataset, memoryType, first, rows, columns, rank, data) && hdf5::kept(H5Dflush(dataset)) >= 0;
}

// Rows of floats, the whole chunks among them handed to the file as they
// are (a row of the block is a row of a chunk when both are as wide as the
// dataset): the library's copy of them into its chunk cache cost as much as
// the rounding of the values.
bool writeFloatRows(hid_t dataset, hsize_t first, hsize_t rows, hsize_t columns, hsize_t chunkRows,
                    const float* data)
{
    hsize_t head = std::min(rows, (chunkRows - first % chunkRows) % chunkRows);
    const hsize_t whole = (rows - head) / chunkRows * chunkRows;
    if (!writeSlab(dataset, H5T_NATIVE_FLOAT, first, head, columns, 2, data))
        return false;
    for (hsize_t row = head; row < head + whole; row += chunkRows) {
        const hsize_t offset[2] = {first + row, 0};
        if (hdf5::kept(H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, offset, size_t(chunkRows * columns * sizeof(float)),
                                      data + row * columns))
            < 0)
            return false;
    }
    return writeSlab(dataset, H5T_NATIVE_FLOAT, first + head + whole, rows - head - whole, columns, 2,
                     data + (head + whole) * columns)
           && hdf5::kept(H5Dflush(dataset)) >= 0;
}

// HDF5 cut off in the middle of writing (a full disk) leaves a file that
// says it is longer than it is, which no reader opens: a block is begun only
// when it fits, with room to spare for closing the file.
bool roomFor(const QFileInfo& file, qint64 bytes, QString* reason)
{
    constexpr qint64 kSpare = qint64(4) << 20;
    struct statvfs disk;
    if (statvfs(QFile::encodeName(file.absolutePath()).constData(), &disk) == 0
        && qint64(disk.f_bavail) * qint64(disk.f_frsize) < bytes + kSpare) {
        *reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
        return false;
    }
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && file.size() + bytes + kSpare > qint64(limit.rlim_cur)) {
        *reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        return false;
    }
    return true;
}

QByteArray unitOf(int dataMode)
{
    if (dataMode == 0)
        return QByteArray();
    return dataMode == DataMode::PixelProfile ? hdf5layout::kUnitPixel : hdf5layout::kUnitMillimetre;
}

} // namespace

struct Hdf5RecordingWriter::File {
    QString path;
    int compression = 0;
    bool product = false;
    Handle file;
    Handle x, z, points, receiveTime, sequence, result;
    Handle resultType;
    hsize_t rows = 0;    // in the file
    hsize_t columns = 0; // of x and z in the file

    hsize_t chunkRows = 0;
    hsize_t chunkColumns = 0;
    // Held back: rows of width values each, NaN after a profile's points.
    int blockRows = 0;
    int held = 0;
    hsize_t width = 0;
    std::vector<float> x0, z0;
    std::vector<int32_t> points0;
    std::vector<int64_t> receiveTime0, sequence0;
    std::vector<char> result0;
    QElapsedTimer heldSince;

    bool hasDatasets() const { return bool(x); }
    bool createDatasets(hsize_t firstPoints, QString* reason);
    void widen(hsize_t newWidth);
    bool writeHeld(QString* reason);
};

// Made with the first profile, whose points set the chunk's columns, and only
// then is the file switched to single-writer/multiple-reader mode, in which
// no object can be added.
bool Hdf5RecordingWriter::File::createDatasets(hsize_t firstPoints, QString* reason)
{
    chunkColumns = std::min<hsize_t>(std::max<hsize_t>(firstPoints, 1), hsize_t(kMaxProfilePoints));
    chunkRows = std::max<hsize_t>(1, kChunkBytes / (chunkColumns * sizeof(float)));
    const hsize_t chunk2[2] = {chunkRows, chunkColumns};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int32_t unwritten = hdf5layout::kUnwrittenPoints;
    const int64_t zero = 0;
    x = createDataset(file.get(), hdf5layout::kX, H5T_IEEE_F32LE, 2, chunk2, &nan, compression, compression > 0);
    z = createDataset(file.get(), hdf5layout::kZ, H5T_IEEE_F32LE, 2, chunk2, &nan, compression, compression > 0);
    points = createDataset(file.get(), hdf5layout::kPoints, H5T_STD_I32LE, 1, &kScalarChunkRows, &unwritten, 0,
                           false);
    receiveTime = createDataset(file.get(), hdf5layout::kReceiveTime, H5T_STD_I64LE, 1, &kScalarChunkRows, &zero,
                                0, false);
    sequence = createDataset(file.get(), hdf5layout::kSequence, H5T_STD_I64LE, 1, &kScalarChunkRows, &zero, 0,
                             false);
    bool made = x && z && points && receiveTime && sequence;
    if (made && product) {
        resultType = Handle(H5Tcopy(H5T_C_S1));
        made = resultType && H5Tset_size(resultType.get(), size_t(hdf5layout::kResultBytes)) >= 0
               && H5Tset_strpad(resultType.get(), H5T_STR_NULLPAD) >= 0;
        // Texts of some 60 characters in room for 2,000: always compressed.
        if (made)
            result = createDataset(file.get(), hdf5layout::kResult, resultType.get(), 1, &kResultChunkRows, nullptr,
                                   1, false);
        made = made && result;
    }
    if (!made || hdf5::kept(H5Fstart_swmr_write(file.get())) < 0) {
        *reason = failure("The recording's datasets could not be made.");
        return false;
    }
    // Whole chunks per block, about kBlockBytes of each of x and z.
    blockRows = int(std::max<hsize_t>(chunkRows, kBlockBytes / (chunkColumns * sizeof(float)) / chunkRows * chunkRows));
    points0.resize(size_t(blockRows));
    receiveTime0.resize(size_t(blockRows));
    sequence0.resize(size_t(blockRows));
    if (product)
        result0.resize(size_t(blockRows) * size_t(hdf5layout::kResultBytes));
    return true;
}

// Nothing may be held when the width changes.
void Hdf5RecordingWriter::File::widen(hsize_t newWidth)
{
    width = newWidth;
    x0.resize(size_t(blockRows) * width);
    z0.resize(size_t(blockRows) * width);
}

// The rows held, written in an order a killed writer leaves readable: the
// values first, then the receive times and sequence numbers, and the point
// counts last, each dataset flushed before the next is written. A row whose
// points the file does not hold yet reads as unwritten.
bool Hdf5RecordingWriter::File::writeHeld(QString* reason)
{
    if (held == 0)
        return true;
    // Where a removed file can stay open (POSIX), writes to it succeed but
    // reach no file anyone can see.
    const QFileInfo file(path);
    if (!file.exists()) {
        *reason = tr("The file was removed.");
        return false;
    }
    const qint64 bytes = qint64(held) * (qint64(width) * 2 * qint64(sizeof(float)) + 20
                                         + (product ? hdf5layout::kResultBytes : 0));
    if (!roomFor(file, bytes, reason))
        return false;
    const hsize_t newRows = rows + hsize_t(held);
    const hsize_t newColumns = std::max(columns, width);
    const hsize_t extent2[2] = {newRows, newColumns};
    const auto extend = [](const Handle& dataset, const hsize_t* extent) {
        return !dataset || hdf5::kept(H5Dset_extent(dataset.get(), extent)) >= 0;
    };
    bool written = extend(x, extent2) && extend(z, extent2) && extend(points, &newRows)
                   && extend(receiveTime, &newRows) && extend(sequence, &newRows) && extend(result, &newRows);
    const hsize_t count = hsize_t(held);
    // Stored as they are in memory: uncompressed, little-endian floats as
    // wide as the chunk.
    const bool direct = compression == 0 && width == chunkColumns && newColumns == chunkColumns
                        && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const auto floats = [&](const Handle& dataset, const std::vector<float>& values) {
        return direct ? writeFloatRows(dataset.get(), rows, count, width, chunkRows, values.data())
                      : writeRows(dataset.get(), H5T_NATIVE_FLOAT, rows, count, width, 2, values.data());
    };
    written = written && floats(x, x0) && floats(z, z0)
              && (!result || writeRows(result.get(), resultType.get(), rows, count, 0, 1, result0.data()))
              && writeRows(receiveTime.get(), H5T_NATIVE_INT64, rows, count, 0, 1, receiveTime0.data())
              && writeRows(sequence.get(), H5T_NATIVE_INT64, rows, count, 0, 1, sequence0.data())
              && writeRows(points.get(), H5T_NATIVE_INT32, rows, count, 0, 1, points0.data());
    if (!written) {
        *reason = failure("The profiles could not be written.");
        return false;
    }
    rows = newRows;
    columns = newColumns;
    held = 0;
    return true;
}

Hdf5RecordingWriter::Hdf5RecordingWriter() = default;

Hdf5RecordingWriter::~Hdf5RecordingWriter()
{
    stop();
}

bool Hdf5RecordingWriter::openFile(const QString& path, const RecordingInfo& info, QString* reason)
{
    hdf5::quietErrors();
    // HDF5 cannot extend another file; replacing one would lose it. An empty
    // one holds nothing to lose: a name reserved for this recording.
    const QFileInfo existing(path);
    const bool reserved = existing.exists() && existing.isFile() && existing.size() == 0;
    if (existing.exists() && !reserved) {
        *reason = tr("A file of that name exists already.");
        return false;
    }
    auto file = std::make_unique<File>();
    file->path = path;
    file->compression = std::clamp(m_compression, 0, 9);
    file->product = info.dataMode == DataMode::ProductResult;

    // The newest format, which the single-writer/multiple-reader mode needs;
    // file locks where the file system has them.
    const Handle access(H5Pcreate(H5P_FILE_ACCESS));
    if (!access || H5Pset_libver_bounds(access.get(), H5F_LIBVER_LATEST, H5F_LIBVER_LATEST) < 0
        || H5Pset_file_locking(access.get(), true, true) < 0) {
        *reason = failure("The HDF5 library refused the file's settings.");
        return false;
    }
    file->file = Handle(
        hdf5::kept(H5Fcreate(QFile::encodeName(path).constData(), reserved ? H5F_ACC_TRUNC : H5F_ACC_EXCL, H5P_DEFAULT, access.get())));
    if (!file->file) {
        *reason = failure("The file could not be made.");
        return false;
    }

    const hid_t root = file->file.get();
    bool written = writeText(root, hdf5layout::kFormatAttribute, hdf5layout::kFormatName)
                   && writeInt(root, hdf5layout::kVersionAttribute, hdf5layout::kVersion)
                   && writeInt(root, hdf5layout::kDataMode, info.dataMode)
                   && writeText(root, hdf5layout::kUnit, unitOf(info.dataMode))
                   && writeInt(root, hdf5layout::kReceiveTimesKnown, info.receiveTimesKnown ? 1 : 0)
                   && writeText(root, hdf5layout::kProgramVersion, QByteArrayLiteral("Orvane " ORVANE_VERSION));
    if (written && info.roi) {
        written = writeInt(root, hdf5layout::kRoiX, info.roi->x) && writeInt(root, hdf5layout::kRoiZ, info.roi->z)
                  && writeInt(root, hdf5layout::kRoiDx, info.roi->dx)
                  && writeInt(root, hdf5layout::kRoiDz, info.roi->dz);
    }
    const auto textIfKnown = [&](const char* name, const QByteArray& text) {
        return text.isEmpty() || writeText(root, name, text);
    };
    written = written && textIfKnown(hdf5layout::kSensorParameters, info.sensorParameters)
              && textIfKnown(hdf5layout::kProductParameters, info.productParameters)
              && textIfKnown(hdf5layout::kSensorName, info.sensorName.toUtf8())
              && textIfKnown(hdf5layout::kSensorAddress, info.sensorAddress.toUtf8());
    if (written && info.start.isValid())
        written = writeText(root, hdf5layout::kStartTime,
                            info.start.toUTC().toString(Qt::ISODateWithMs).toUtf8());
    if (!written || hdf5::kept(H5Fflush(root, H5F_SCOPE_LOCAL)) < 0) {
        *reason = failure("The recording's attributes could not be written.");
        file->file.reset();
        QFile::remove(path);
        return false;
    }
    m_file = std::move(file);
    return true;
}

bool Hdf5RecordingWriter::appendProfile(const ProfileRecord& record, int, QString* reason)
{
    hdf5::quietErrors();
    File& f = *m_file;
    const int points = std::max(record.points, 0);
    if (points > kMaxProfilePoints) {
        *reason = tr("A profile of %1 points is more than a recording holds (%2).").arg(points).arg(kMaxProfilePoints);
        return false;
    }
    if (!f.hasDatasets() && !f.createDatasets(points > 0 ? hsize_t(points) : kDefaultColumns, reason))
        return false;
    if (hsize_t(points) > f.width) {
        if (!f.writeHeld(reason)) {
            setProfilesInFile(int(f.rows));
            return false;
        }
        f.widen(hsize_t(points));
    }

    if (f.held == 0)
        f.heldSince.start();
    const size_t row = size_t(f.held);
    float* x = f.x0.data() + row * f.width;
    float* z = f.z0.data() + row * f.width;
    recordedFloats(record.x, x, points);
    recordedFloats(record.z, z, points);
    std::fill(x + points, x + f.width, std::numeric_limits<float>::quiet_NaN());
    std::fill(z + points, z + f.width, std::numeric_limits<float>::quiet_NaN());
    f.points0[row] = points;
    f.receiveTime0[row] = record.receivedNs;
    f.sequence0[row] = record.sequence;
    if (f.product) {
        char* text = f.result0.data() + row * size_t(hdf5layout::kResultBytes);
        const int size = record.resultText ? std::min(record.resultText->size(), hdf5layout::kResultBytes) : 0;
        std::memcpy(text, record.resultText ? record.resultText->constData() : "", size_t(size));
        std::memset(text + size, 0, size_t(hdf5layout::kResultBytes - size));
    }
    ++f.held;

    if (f.held < f.blockRows && f.heldSince.elapsed() < kFlushAfterMs)
        return true;
    if (f.writeHeld(reason))
        return true;
    // The profile did not reach the file, nor did those held with it.
    setProfilesInFile(int(f.rows));
    return false;
}

bool Hdf5RecordingWriter::flushHeld(QString* reason)
{
    hdf5::quietErrors();
    if (!m_file || m_file->writeHeld(reason))
        return true;
    setProfilesInFile(int(m_file->rows));
    return false;
}

bool Hdf5RecordingWriter::closeFile(QString* reason)
{
    hdf5::quietErrors();
    if (!m_file)
        return true;
    std::unique_ptr<File> file = std::move(m_file);
    // A recording without profiles still has the layout.
    QString ignored;
    bool closed = file->hasDatasets() || file->createDatasets(kDefaultColumns, &ignored);
    for (Handle* handle : {&file->x, &file->z, &file->points, &file->receiveTime, &file->sequence, &file->result,
                           &file->resultType})
        closed = handle->reset() && closed;
    if (!file->file.reset() || !closed) {
        *reason = failure("The file could not be closed.");
        return false;
    }
    return true;
}
