// HDF5 recordings as the reader meets them: one written by the recorder's
// writer, then altered as the input says (attributes and datasets removed
// or of another type, shape or size; rows a killed writer left; odd point
// counts; bytes of the stored chunks changed; the file cut short), then read
// every way the reader offers. Unaltered, the file reads back as written.
//
// Input bytes, missing ones read as 0:
//   0  profiles (mod 25)        1  bit 0 product, 1 compressed, 2 first profile empty
//   2  points of the first profile - 1
//   3  alterations, each bit taking its bytes after the ones before, in order:
//      bit 0 format attribute: 1 byte (0 removed, 1 another name, 2 a number)
//      bit 1 format version: 1 byte (signed)
//      bit 2 a dataset removed: 1 byte (which)
//      bit 3 a dataset replaced: which, type, rank - 1, then a size per rank (255: 10001)
//      bit 4 unwritten rows added: 1 byte (how many)
//      bit 5 point counts set: count, then per count a row and 3 bytes of value
//      bit 6 chunk bytes changed: count, then per count dataset, offset (2 bytes), xor mask
//      bit 7 the file cut: 2 bytes, the part kept in 65536ths
#include "fuzzcheck.h"

#include "hdf5handle.h"
#include "hdf5layout.h"
#include "hdf5recording.h"
#include "hdf5recordingwriter.h"
#include "recordingline.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using hdf5::Handle;

namespace {

struct Input {
    const uint8_t* data;
    size_t left;
    uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *data++;
    }
};

const char* const kDatasets[] = {hdf5layout::kX,           hdf5layout::kZ,        hdf5layout::kPoints,
                                 hdf5layout::kReceiveTime, hdf5layout::kSequence, hdf5layout::kResult};

int pointsOf(int k, int first, bool firstEmpty)
{
    return k == 0 && firstEmpty ? 0 : (first + 37 * k) % 300;
}

double xOf(int k, int i)
{
    return -20.0 + 0.0137 * i + k;
}

double zOf(int k, int i)
{
    return 0.5 * i + 0.00049 * k;
}

QByteArray textOf(int k)
{
    return "Phi=" + QByteArray::number(k) + " Error=0";
}

Handle typeFor(uint8_t choice)
{
    switch (choice % 8) {
    case 0:
        return Handle(H5Tcopy(H5T_NATIVE_FLOAT));
    case 1:
        return Handle(H5Tcopy(H5T_NATIVE_DOUBLE));
    case 2:
        return Handle(H5Tcopy(H5T_NATIVE_INT16));
    case 3:
        return Handle(H5Tcopy(H5T_NATIVE_INT32));
    case 4:
        return Handle(H5Tcopy(H5T_NATIVE_INT64));
    case 5:
        return Handle(H5Tcopy(H5T_NATIVE_UINT8));
    default: {
        Handle text(H5Tcopy(H5T_C_S1));
        H5Tset_size(text.get(), choice % 8 == 6 ? 16 : H5T_VARIABLE);
        return text;
    }
    }
}

// The alterations made with the library; the chunk bytes and the cut
// afterwards on the file itself.
void alter(const QString& path, Input& in, uint8_t alterations)
{
    Handle file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDWR, H5P_DEFAULT));
    FUZZ_CHECK(file);
    const hid_t root = file.get();
    const Handle scalar(H5Screate(H5S_SCALAR));
    if (alterations & 1) {
        const uint8_t how = in.byte() % 3;
        H5Adelete(root, hdf5layout::kFormatAttribute);
        if (how > 0) {
            const Handle type(how == 1 ? H5Tcopy(H5T_C_S1) : H5Tcopy(H5T_NATIVE_INT));
            if (how == 1)
                H5Tset_size(type.get(), 8);
            const Handle attribute(
                H5Acreate2(root, hdf5layout::kFormatAttribute, type.get(), scalar.get(), H5P_DEFAULT, H5P_DEFAULT));
            const char value[8] = {'o', 'r', 'v', 'a', 'n', 'e', 0, 0};
            H5Awrite(attribute.get(), type.get(), value);
        }
    }
    if (alterations & 2) {
        const int version = int8_t(in.byte());
        const Handle attribute(H5Aopen(root, hdf5layout::kVersionAttribute, H5P_DEFAULT));
        H5Awrite(attribute.get(), H5T_NATIVE_INT, &version);
    }
    if (alterations & 4)
        H5Ldelete(root, kDatasets[in.byte() % 6], H5P_DEFAULT);
    if (alterations & 8) {
        const char* name = kDatasets[in.byte() % 6];
        const Handle type = typeFor(in.byte());
        const int rank = 1 + in.byte() % 3;
        hsize_t dims[3];
        for (int i = 0; i < rank; ++i) {
            const uint8_t size = in.byte();
            dims[i] = size == 255 ? 10001 : size;
        }
        H5Ldelete(root, name, H5P_DEFAULT);
        const Handle space(H5Screate_simple(rank, dims, nullptr));
        Handle(H5Dcreate2(root, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    }
    if (alterations & 16) {
        const hsize_t added = in.byte();
        for (const char* name : kDatasets) {
            const Handle dataset(H5Dopen2(root, name, H5P_DEFAULT));
            const Handle space(dataset ? H5Dget_space(dataset.get()) : H5I_INVALID_HID);
            hsize_t dims[3] = {0, 0, 0};
            if (space && H5Sget_simple_extent_dims(space.get(), dims, nullptr) > 0) {
                dims[0] += added;
                H5Dset_extent(dataset.get(), dims);
            }
        }
    }
    if (alterations & 32) {
        const Handle points(H5Dopen2(root, hdf5layout::kPoints, H5P_DEFAULT));
        for (int count = in.byte() % 8; count > 0; --count) {
            const hsize_t row = in.byte();
            const int32_t value = int32_t(uint32_t(in.byte()) << 24 | uint32_t(in.byte()) << 16 | in.byte());
            const Handle space(points ? H5Dget_space(points.get()) : H5I_INVALID_HID);
            const hsize_t one = 1;
            const Handle single(H5Screate_simple(1, &one, nullptr));
            if (space && H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, &row, nullptr, &one, nullptr) >= 0
                && H5Sselect_valid(space.get()) > 0)
                H5Dwrite(points.get(), H5T_NATIVE_INT32, single.get(), space.get(), H5P_DEFAULT, &value);
        }
    }
    // Where the chunks lie, to change their bytes once the file is closed.
    struct Change {
        haddr_t address;
        uint8_t mask;
    };
    std::vector<Change> changes;
    if (alterations & 64) {
        for (int count = in.byte() % 8; count > 0; --count) {
            const Handle dataset(H5Dopen2(root, kDatasets[in.byte() % 6], H5P_DEFAULT));
            const unsigned offset = unsigned(in.byte()) << 8 | in.byte();
            const uint8_t mask = in.byte();
            hsize_t chunks = 0;
            const Handle space(dataset ? H5Dget_space(dataset.get()) : H5I_INVALID_HID);
            if (!space || H5Dget_num_chunks(dataset.get(), space.get(), &chunks) < 0 || chunks == 0)
                continue;
            hsize_t origin[3];
            unsigned filters;
            haddr_t address;
            hsize_t size;
            if (H5Dget_chunk_info(dataset.get(), space.get(), offset % chunks, origin, &filters, &address, &size) >= 0
                && size > 0)
                changes.push_back({address + offset % size, mask});
        }
    }
    file.reset();

    QFile bytes(path);
    FUZZ_CHECK(bytes.open(QIODevice::ReadWrite));
    for (const Change& change : changes) {
        char byte;
        if (bytes.seek(qint64(change.address)) && bytes.getChar(&byte) && bytes.seek(qint64(change.address)))
            bytes.putChar(char(byte ^ char(change.mask)));
    }
    if (alterations & 128) {
        const qint64 kept = (uint32_t(in.byte()) << 8 | in.byte());
        bytes.resize(bytes.size() * kept / 65536);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir);
    const QString path = folder->filePath(QStringLiteral("recording.h5"));
    QFile::remove(path);
    hdf5::quietErrors();

    Input in{data, size};
    const int profiles = in.byte() % 25;
    const uint8_t flags = in.byte();
    const bool product = flags & 1;
    const bool firstEmpty = flags & 4;
    const int firstPoints = 1 + in.byte();
    const uint8_t alterations = in.byte();
    {
        Hdf5RecordingWriter writer;
        writer.setCompression(flags & 2 ? 1 : 0);
        RecordingInfo info;
        info.dataMode = product ? 9 : 4;
        FUZZ_CHECK(writer.start(path, 1000, info));
        for (int k = 0; k < profiles; ++k) {
            std::vector<double> x, z;
            for (int i = 0; i < pointsOf(k, firstPoints, firstEmpty); ++i) {
                x.push_back(xOf(k, i));
                z.push_back(zOf(k, i));
            }
            const QByteArray text = textOf(k);
            ProfileRecord record;
            record.x = x.data();
            record.z = z.data();
            record.points = int(x.size());
            record.resultText = product ? &text : nullptr;
            record.sequence = k;
            FUZZ_CHECK(writer.write(record));
        }
        FUZZ_CHECK(writer.stop());
    }
    if (alterations != 0)
        alter(path, in, alterations);

    QString error;
    std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(path, &error);
    if (alterations == 0)
        FUZZ_CHECK(recording && recording->profileCount() == profiles);
    if (!recording) {
        FUZZ_CHECK(error.contains(path));
        return 0;
    }
    const qint64 count = recording->profileCount();
    const int columns = recording->columns();
    FUZZ_CHECK(count >= 0 && columns >= 0 && columns <= Hdf5Recording::kMaxColumns);

    for (qint64 k = 0; k < std::min<qint64>(count, 40); ++k) {
        Hdf5Profile profile;
        if (!recording->readProfile(k, profile, &error)) {
            FUZZ_CHECK(alterations != 0 && error.contains(path));
            continue;
        }
        FUZZ_CHECK(profile.x.size() == profile.z.size() && profile.x.size() <= columns);
        if (alterations != 0)
            continue;
        // As written, to three decimals.
        const int points = pointsOf(int(k), firstPoints, firstEmpty);
        FUZZ_CHECK(profile.x.size() == points && profile.sequence == k);
        for (int i = 0; i < points; ++i) {
            FUZZ_CHECK(profile.x[i] == double(float(recordedValue(xOf(int(k), i)))));
            FUZZ_CHECK(profile.z[i] == double(float(recordedValue(zOf(int(k), i)))));
        }
        FUZZ_CHECK(profile.result == (product ? textOf(int(k)) : QByteArray()));
    }
    Hdf5Block block;
    const qint64 rows = std::min<qint64>(count, 16);
    for (qint64 stride : {1, 3}) {
        const qint64 strided = rows == 0 ? 0 : std::min<qint64>(rows, (count - 1) / stride + 1);
        if (recording->readBlock(0, strided, stride, 0, columns, block, &error)) {
            FUZZ_CHECK(block.rows == strided && block.columns == columns);
            FUZZ_CHECK(block.x.size() == size_t(strided) * size_t(columns) && block.z.size() == block.x.size());
            FUZZ_CHECK(block.points.size() == size_t(strided) && block.sequence.size() == size_t(strided));
            FUZZ_CHECK(block.results.isEmpty() || block.results.size() == strided);
        } else {
            FUZZ_CHECK(alterations != 0 && error.contains(path));
        }
    }
    FUZZ_CHECK(!recording->readBlock(count, 1, 1, 0, 0, block, &error));
    if (recording->refresh(&error))
        FUZZ_CHECK(recording->profileCount() == count);
    return 0;
}
