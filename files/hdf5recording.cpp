/*
 * Opens a recording kept in HDF5 and reads its profiles from it, one at a time or as strided
 * blocks of rows and columns. open() checks the file's format attribute and version, then opens
 * five per-profile datasets (x and z as 2-D float tables, point counts, receive times and sequence
 * numbers as 1-D integer lists) and an optional dataset of fixed-length result texts. The file and
 * dataset handles are kept together in Datasets and shared by every later read. count() sets the
 * profile and column counts that all reads are checked against; it runs at the end of open() and
 * again after each refresh(), which in follow mode takes in rows a writer has added since. Each
 * read is a hyperslab selection converted by the library into native numbers.
 */
#include "hdf5recording.h"

#include "hdf5handle.h"
#include "hdf5layout.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>

using hdf5::Handle;

namespace {

// The longest text taken from an attribute or a result; the recorder's are
// far shorter, and an altered file must not make the reader allocate more.
constexpr size_t kMaxText = size_t(1) << 20;
// A killed writer leaves at most one block unwritten; a longer tail of
// unwritten rows is the file's own and stays.
constexpr hsize_t kMaxUnwrittenRows = hsize_t(1) << 16;
// The largest block read at once (values of x, and as many of z).
constexpr qint64 kMaxBlockValues = qint64(1) << 28;

// All messages of this file share the translation context "Files".
QString tr(const char* text)
{
    return QCoreApplication::translate("Files", text);
}

// H5T_NO_CLASS when the type cannot be had, so a caller's test for the class it wants fails.
H5T_class_t classOf(hid_t dataset)
{
    const Handle type(H5Dget_type(dataset));
    return type ? H5Tget_class(type.get()) : H5T_NO_CLASS;
}

// The dataset's dimensions when it has the rank wanted.
bool dimensionsOf(hid_t dataset, int rank, hsize_t* dims)
{
    // dims needs room for rank values; every caller here passes an array of two.
    const Handle space(H5Dget_space(dataset));
    return space && H5Sget_simple_extent_ndims(space.get()) == rank
           && H5Sget_simple_extent_dims(space.get(), dims, nullptr) == rank;
}

// Reads the hyperslab start / stride / count of a dataset of rank 1 or 2.
bool readSlab(hid_t dataset, hid_t memoryType, int rank, const hsize_t* start, const hsize_t* stride,
              const hsize_t* count, void* out)
{
    // A zero count in any dimension reads nothing, so return true before any dataspace is made;
    // out may then be the data of an empty vector and is never touched.
    for (int i = 0; i < rank; ++i) {
        if (count[i] == 0)
            return true;
    }
    const Handle fileSpace(H5Dget_space(dataset));
    // The memory space has the shape of count, so out must hold the product of the counts, packed
    // row after row.
    const Handle memorySpace(H5Screate_simple(rank, count, nullptr));
    return fileSpace && memorySpace
           && H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, stride, count, nullptr) >= 0
           && hdf5::kept(H5Dread(dataset, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, out)) >= 0;
}

bool readValues(hid_t dataset, hid_t memoryType, qint64 first, qint64 rows, void* out)
{
    // rows consecutive values of a 1-D dataset from index first on, with stride 1.
    const hsize_t start = hsize_t(first);
    const hsize_t count = hsize_t(rows);
    return readSlab(dataset, memoryType, 1, &start, nullptr, &count, out);
}

// An attribute of one value, when it has the class wanted.
Handle scalarAttribute(hid_t object, const char* name, H5T_class_t wanted)
{
    // A negative result (an error) is refused just as an absent attribute is.
    if (H5Aexists(object, name) <= 0)
        return Handle();
    Handle attribute(H5Aopen(object, name, H5P_DEFAULT));
    const Handle type(attribute ? H5Aget_type(attribute.get()) : H5I_INVALID_HID);
    const Handle space(attribute ? H5Aget_space(attribute.get()) : H5I_INVALID_HID);
    // Only a single value is taken: a scalar, or an array with exactly one element.
    if (!type || !space || H5Tget_class(type.get()) != wanted || H5Sget_simple_extent_npoints(space.get()) != 1)
        return Handle();
    return attribute;
}

std::optional<int64_t> intAttribute(hid_t object, const char* name)
{
    const Handle attribute = scalarAttribute(object, name, H5T_INTEGER);
    // The library converts an integer of any stored width to int64 on reading.
    int64_t value = 0;
    if (!attribute || H5Aread(attribute.get(), H5T_NATIVE_INT64, &value) < 0)
        return std::nullopt;
    return value;
}

// A text of fixed or variable length, up to its first zero byte.
std::optional<QByteArray> textAttribute(hid_t object, const char* name)
{
    const Handle attribute = scalarAttribute(object, name, H5T_STRING);
    if (!attribute)
        return std::nullopt;
    const Handle type(H5Aget_type(attribute.get()));
    // The library allocates a variable-length text; it is read in the attribute's own character
    // set, copied, then freed with H5free_memory.
    if (H5Tis_variable_str(type.get()) > 0) {
        const Handle memoryType(H5Tcopy(H5T_C_S1));
        char* text = nullptr;
        if (!memoryType || H5Tset_size(memoryType.get(), H5T_VARIABLE) < 0
            || H5Tset_cset(memoryType.get(), H5Tget_cset(type.get())) < 0
            || H5Aread(attribute.get(), memoryType.get(), &text) < 0)
            return std::nullopt;
        // strnlen caps the copy at kMaxText, so a longer text is cut to 1 MiB.
        const QByteArray value = text ? QByteArray(text, int(strnlen(text, kMaxText))) : QByteArray();
        H5free_memory(text);
        return value;
    }
    // A fixed-length text is read in its stored type into a buffer of its size; without a zero
    // byte the whole size is kept.
    const size_t size = H5Tget_size(type.get());
    if (size == 0 || size > kMaxText)
        return std::nullopt;
    std::vector<char> buffer(size);
    if (H5Aread(attribute.get(), type.get(), buffer.data()) < 0)
        return std::nullopt;
    return QByteArray(buffer.data(), int(strnlen(buffer.data(), size)));
}

RecordingAttributes readAttributes(hid_t root, int version)
{
    RecordingAttributes a;
    a.formatVersion = version;
    // An absent or unreadable text becomes empty; a number outside int's range counts as absent.
    const auto text = [&](const char* name) { return textAttribute(root, name).value_or(QByteArray()); };
    const auto number = [&](const char* name) {
        const std::optional<int64_t> value = intAttribute(root, name);
        return value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max()
                   ? std::optional<int>(int(*value))
                   : std::nullopt;
    };
    a.unit = QString::fromUtf8(text(hdf5layout::kUnit));
    a.programVersion = QString::fromUtf8(text(hdf5layout::kProgramVersion));
    RecordingInfo& r = a.recording;
    // The data mode is 0 when the file does not state it.
    r.dataMode = number(hdf5layout::kDataMode).value_or(0);
    const std::optional<int> x = number(hdf5layout::kRoiX), z = number(hdf5layout::kRoiZ),
                             dx = number(hdf5layout::kRoiDx), dz = number(hdf5layout::kRoiDz);
    // The region of interest is set only when all four of its numbers are present.
    if (x && z && dx && dz)
        r.roi = MillimetreRoi{*x, *z, *dx, *dz};
    r.sensorParameters = text(hdf5layout::kSensorParameters);
    r.productParameters = text(hdf5layout::kProductParameters);
    r.sensorName = QString::fromUtf8(text(hdf5layout::kSensorName));
    r.sensorAddress = QString::fromUtf8(text(hdf5layout::kSensorAddress));
    // An ISO 8601 time with milliseconds, converted to UTC.
    r.start = QDateTime::fromString(QString::fromUtf8(text(hdf5layout::kStartTime)), Qt::ISODateWithMs).toUTC();
    // Only an attribute equal to exactly 1 marks the receive times as known.
    r.receiveTimesKnown = number(hdf5layout::kReceiveTimesKnown).value_or(0) == 1;
    return a;
}

} // namespace

// Open handles shared by count(), refresh() and the reads; result and resultType stay empty when
// the file has no result dataset.
struct Hdf5Recording::Datasets {
    Handle file;
    bool following = false; // opened for reading while a writer may go on
    Handle x, z, points, receiveTime, sequence, result;
    Handle resultType;      // in memory: zero-padded text of resultBytes
    size_t resultBytes = 0;

    // The datasets whose first dimension counts profiles: count() takes the smallest of their
    // lengths, and refresh() refreshes each one.
    std::vector<hid_t> perProfile() const
    {
        std::vector<hid_t> all = {x.get(), z.get(), points.get(), receiveTime.get(), sequence.get()};
        if (result)
            all.push_back(result.get());
        return all;
    }
};

Hdf5Recording::Hdf5Recording() : m_datasets(std::make_unique<Datasets>()) {}

Hdf5Recording::~Hdf5Recording()
{
    // The body runs before the members are destroyed, and so before the handles in m_datasets are
    // let go.
    hdf5::quietErrors();
}

bool Hdf5Recording::isHdf5File(const QString& path)
{
    // The library (1.10) loses the names it copied when it cannot open the
    // file at all; a file that cannot be read is no HDF5 file to us either.
    QFile probe(path);
    // A path that is no regular file, or that cannot be opened, is reported as no HDF5 file before
    // the library is asked.
    if (!QFileInfo(path).isFile() || !probe.open(QIODevice::ReadOnly))
        return false;
    probe.close();
    hdf5::quietErrors();
    return H5Fis_hdf5(QFile::encodeName(path).constData()) > 0;
}

std::unique_ptr<Hdf5Recording> Hdf5Recording::open(const QString& path, QString* error)
{
    hdf5::quietErrors();
    // Builds the message for a file without a recording's layout and gives null back.
    const auto refuse = [&](const QString& reason) {
        if (error)
            *error = tr("The file %1 is not an HDF5 recording of profiles:\n%2").arg(path, reason);
        return nullptr;
    };
    // The toolkit's words for a missing or unreadable file, as for text.
    QFile probe(path);
    // Telling an unreadable file apart from a file that is not HDF5 gives the user Qt's reason in
    // the first case.
    if (!probe.open(QIODevice::ReadOnly)) {
        if (error)
            *error = tr("The file %1 could not be read:\n%2").arg(path, probe.errorString());
        return nullptr;
    }
    probe.close();
    if (!isHdf5File(path))
        return refuse(tr("it is no HDF5 file."));

    std::unique_ptr<Hdf5Recording> recording(new Hdf5Recording);
    recording->m_path = path;
    Datasets& d = *recording->m_datasets;
    // For reading while a writer goes on, which a file left by a killed
    // writer also needs; files of other writers may not allow it.
    const Handle access(H5Pcreate(H5P_FILE_ACCESS));
    // File locking is on, but ignored where the file system has locking disabled.
    H5Pset_file_locking(access.get(), true, true);
    const QByteArray name = QFile::encodeName(path);
    // Single-writer/multiple-reader mode is tried first; following is true only when it opened,
    // and the plain read-only fallback leaves refresh() doing nothing.
    d.file = Handle(H5Fopen(name.constData(), H5F_ACC_RDONLY | H5F_ACC_SWMR_READ, access.get()));
    d.following = bool(d.file);
    if (!d.file)
        d.file = Handle(hdf5::kept(H5Fopen(name.constData(), H5F_ACC_RDONLY, access.get())));
    if (!d.file) {
        if (error)
            *error = tr("The file %1 could not be opened:\n%2")
                         .arg(path, hdf5::lastError(tr("The HDF5 library refused it.")));
        return nullptr;
    }

    const hid_t root = d.file.get();
    // An absent format attribute yields nullopt, which compares unequal, so it is refused too.
    if (textAttribute(root, hdf5layout::kFormatAttribute) != QByteArray(hdf5layout::kFormatName))
        return refuse(tr("it has no attribute %1 = \"%2\".")
                          .arg(QLatin1String(hdf5layout::kFormatAttribute), QLatin1String(hdf5layout::kFormatName)));
    const std::optional<int64_t> version = intAttribute(root, hdf5layout::kVersionAttribute);
    // Versions from 1 up to kVersion are accepted.
    if (!version || *version < 1)
        return refuse(tr("it has no format version (attribute %1).").arg(QLatin1String(hdf5layout::kVersionAttribute)));
    if (*version > hdf5layout::kVersion)
        return refuse(tr("it was written in format %1 by a newer program; this one reads format %2.")
                          .arg(*version)
                          .arg(hdf5layout::kVersion));

    // Each dataset there, of its class and rank.
    const auto openDataset = [&](const char* dataset, H5T_class_t wanted, int rank, const QString& kind,
                                 QString* reason) {
        // Checking the link first gives the reason "no dataset"; the class and the rank are
        // checked on the opened dataset. Through the chain of || below, the reason reported is
        // that of the first dataset to fail.
        if (H5Lexists(root, dataset, H5P_DEFAULT) <= 0) {
            *reason = tr("it has no dataset %1.").arg(QLatin1String(dataset));
            return Handle();
        }
        Handle handle(H5Dopen2(root, dataset, H5P_DEFAULT));
        hsize_t dims[2];
        if (!handle || classOf(handle.get()) != wanted || !dimensionsOf(handle.get(), rank, dims)) {
            *reason = tr("its dataset %1 is not %2.").arg(QLatin1String(dataset), kind);
            return Handle();
        }
        return handle;
    };
    const QString table = tr("a table of numbers with a point per column");
    const QString list = tr("a list of whole numbers, one per profile");
    QString reason;
    if (!(d.x = openDataset(hdf5layout::kX, H5T_FLOAT, 2, table, &reason))
        || !(d.z = openDataset(hdf5layout::kZ, H5T_FLOAT, 2, table, &reason))
        || !(d.points = openDataset(hdf5layout::kPoints, H5T_INTEGER, 1, list, &reason))
        || !(d.receiveTime = openDataset(hdf5layout::kReceiveTime, H5T_INTEGER, 1, list, &reason))
        || !(d.sequence = openDataset(hdf5layout::kSequence, H5T_INTEGER, 1, list, &reason)))
        return refuse(reason);
    // A result dataset is optional, but when present it must be fixed-length text of at most
    // kMaxText bytes; one that fails openDataset has no type and ends in the same refusal.
    if (H5Lexists(root, hdf5layout::kResult, H5P_DEFAULT) > 0) {
        d.result = openDataset(hdf5layout::kResult, H5T_STRING, 1, tr("a list of texts, one per profile"), &reason);
        const Handle type(d.result ? H5Dget_type(d.result.get()) : H5I_INVALID_HID);
        if (!type || H5Tis_variable_str(type.get()) != 0 || H5Tget_size(type.get()) > kMaxText)
            return refuse(tr("its dataset %1 is not a list of texts of a fixed length.")
                              .arg(QLatin1String(hdf5layout::kResult)));
        // Texts are read into a null-padded C string type of the stored size, so each row fills
        // resultBytes bytes and the text ends at its first zero byte.
        d.resultBytes = H5Tget_size(type.get());
        d.resultType = Handle(H5Tcopy(H5T_C_S1));
        H5Tset_size(d.resultType.get(), d.resultBytes);
        H5Tset_strpad(d.resultType.get(), H5T_STR_NULLPAD);
    }

    // Attributes are read only once the layout has passed; a count() failure drops the half-built
    // recording.
    recording->m_attributes = readAttributes(root, int(*version));
    if (!recording->count(error))
        return nullptr;
    return recording;
}

// The profiles every per-profile dataset holds, without the rows at the end
// that a killed writer did not finish.
bool Hdf5Recording::count(QString* error)
{
    // Starting from the largest value lets the first dataset set rows; for example x with 1000
    // rows and points with 998 give 998.
    const Datasets& d = *m_datasets;
    hsize_t rows = std::numeric_limits<hsize_t>::max();
    for (hid_t dataset : d.perProfile()) {
        hsize_t dims[2] = {0, 0};
        if (!dimensionsOf(dataset, dataset == d.x.get() || dataset == d.z.get() ? 2 : 1, dims)) {
            if (error)
                *error = readError(hdf5::lastError(tr("A dataset changed its shape.")));
            return false;
        }
        rows = std::min(rows, dims[0]);
    }
    hsize_t x[2], z[2];
    dimensionsOf(d.x.get(), 2, x);
    dimensionsOf(d.z.get(), 2, z);
    // The narrower of x and z bounds the columns any read may ask for.
    const hsize_t columns = std::min(x[1], z[1]);
    if (columns > hsize_t(kMaxColumns)) {
        if (error)
            *error = tr("The file %1 is not an HDF5 recording of profiles:\n%2")
                         .arg(m_path, tr("its profiles have room for %1 points, more than a profile has (%2).")
                                          .arg(columns)
                                          .arg(kMaxColumns));
        return false;
    }

    std::vector<int32_t> tail;
    // Trailing rows whose point count is kUnwrittenPoints are dropped, reading back in blocks of
    // 1024 and stopping at the first block that holds a written row. For example, with 3000 rows
    // and the last 200 unwritten, the block 1976..2999 keeps 824 rows and rows becomes 2800. At
    // most kMaxUnwrittenRows rows are dropped.
    const hsize_t lowest = rows > kMaxUnwrittenRows ? rows - kMaxUnwrittenRows : 0;
    while (rows > lowest) {
        const hsize_t block = std::min<hsize_t>(rows - lowest, 1024);
        tail.resize(block);
        if (!readValues(d.points.get(), H5T_NATIVE_INT32, qint64(rows - block), qint64(block), tail.data())) {
            if (error)
                *error = readError(hdf5::lastError(tr("The point counts could not be read.")));
            return false;
        }
        hsize_t written = block;
        while (written > 0 && tail[written - 1] == hdf5layout::kUnwrittenPoints)
            --written;
        rows -= block - written;
        if (written > 0)
            break;
    }
    // Capped at qint64's largest value so that the cast cannot wrap.
    m_profiles = qint64(std::min<hsize_t>(rows, hsize_t(std::numeric_limits<qint64>::max())));
    m_columns = int(columns);
    return true;
}

// Only a file opened in follow mode changes; for one opened plainly, the recording stays as it was
// opened.
bool Hdf5Recording::refresh(QString* error)
{
    hdf5::quietErrors();
    if (!m_datasets->following)
        return true;
    for (hid_t dataset : m_datasets->perProfile()) {
        if (hdf5::kept(H5Drefresh(dataset)) < 0) {
            if (error)
                *error = readError(hdf5::lastError(tr("The file could not be read again.")));
            return false;
        }
    }
    // Counting again takes in the new rows, and also tail rows that a writer has since filled.
    return count(error);
}

QString Hdf5Recording::readError(const QString& reason) const
{
    return tr("The file %1 could not be read:\n%2").arg(m_path, reason);
}

bool Hdf5Recording::readProfile(qint64 k, Hdf5Profile& out, QString* error) const
{
    hdf5::quietErrors();
    // Checked against the counted profiles, so trimmed tail rows cannot be read.
    if (k < 0 || k >= m_profiles) {
        if (error)
            *error = tr("The recording %1 has no profile %2; it has %3.").arg(m_path).arg(k).arg(m_profiles);
        return false;
    }
    const Datasets& d = *m_datasets;
    int32_t points = 0;
    // Each read in the chain runs only if the one before it succeeded; the receive time and
    // sequence go straight into out.
    bool read = readValues(d.points.get(), H5T_NATIVE_INT32, k, 1, &points)
                && readValues(d.receiveTime.get(), H5T_NATIVE_INT64, k, 1, &out.receivedNs)
                && readValues(d.sequence.get(), H5T_NATIVE_INT64, k, 1, &out.sequence);
    // A count that does not fit the columns is the file's; what the columns
    // hold is read.
    points = std::clamp(points, 0, m_columns);
    out.x.resize(points);
    out.z.resize(points);
    // Row k, columns 0 to points - 1, read as doubles; with no points, readSlab reads nothing and
    // succeeds.
    const hsize_t start[2] = {hsize_t(k), 0};
    const hsize_t count[2] = {1, hsize_t(points)};
    read = read && readSlab(d.x.get(), H5T_NATIVE_DOUBLE, 2, start, nullptr, count, out.x.data())
           && readSlab(d.z.get(), H5T_NATIVE_DOUBLE, 2, start, nullptr, count, out.z.data());
    out.result.clear();
    if (read && d.result) {
        // The text ends at its first zero byte within resultBytes.
        std::vector<char> text(d.resultBytes);
        read = readValues(d.result.get(), d.resultType.get(), k, 1, text.data());
        out.result = QByteArray(text.data(), int(strnlen(text.data(), text.size())));
    }
    if (!read && error)
        *error = readError(hdf5::lastError(tr("Profile %1 could not be read.").arg(k)));
    return read;
}

bool Hdf5Recording::readBlock(qint64 first, qint64 rows, qint64 stride, int firstColumn, int columns,
                              Hdf5Block& out, QString* error) const
{
    hdf5::quietErrors();
    // The last row, first + (rows - 1) * stride, must be below m_profiles; the division avoids an
    // overflow. With 100 profiles, first 10 and stride 30, rows 3 (10, 40, 70) pass, since (99 -
    // 10) / 30 = 2 >= 2, but rows 4 do not. The last test keeps rows * columns at or below
    // kMaxBlockValues.
    const bool inside = first >= 0 && rows >= 0 && stride >= 1 && firstColumn >= 0 && columns >= 0
                        && (rows == 0 || (first < m_profiles && (m_profiles - 1 - first) / stride >= rows - 1))
                        && qint64(firstColumn) + columns <= m_columns
                        && (columns == 0 || rows <= kMaxBlockValues / columns);
    if (!inside) {
        if (error)
            *error = tr("The recording %1 has no profiles %2 to %3 with points %4 to %5; it has %6 profiles of up "
                        "to %7 points.")
                         .arg(m_path)
                         .arg(first)
                         .arg(first + (rows - 1) * stride)
                         .arg(firstColumn)
                         .arg(firstColumn + columns - 1)
                         .arg(m_profiles)
                         .arg(m_columns);
        return false;
    }
    const Datasets& d = *m_datasets;
    out.rows = rows;
    out.columns = columns;
    out.x.resize(size_t(rows) * size_t(columns));
    out.z.resize(out.x.size());
    out.points.resize(size_t(rows));
    out.receivedNs.resize(size_t(rows));
    out.sequence.resize(size_t(rows));
    // The 1-D datasets below use the same arrays with rank 1, so only the first entries (first,
    // stride, rows) apply to them.
    const hsize_t start[2] = {hsize_t(first), hsize_t(firstColumn)};
    const hsize_t step[2] = {hsize_t(stride), 1};
    const hsize_t count[2] = {hsize_t(rows), hsize_t(columns)};
    bool read = readSlab(d.x.get(), H5T_NATIVE_FLOAT, 2, start, step, count, out.x.data())
                && readSlab(d.z.get(), H5T_NATIVE_FLOAT, 2, start, step, count, out.z.data())
                && readSlab(d.points.get(), H5T_NATIVE_INT32, 1, start, step, count, out.points.data())
                && readSlab(d.receiveTime.get(), H5T_NATIVE_INT64, 1, start, step, count, out.receivedNs.data())
                && readSlab(d.sequence.get(), H5T_NATIVE_INT64, 1, start, step, count, out.sequence.data());
    out.results.clear();
    if (read && d.result) {
        // In parts, so that the texts' room stays small however many rows.
        const qint64 partRows = std::max<qint64>(1, qint64(kMaxText) * 16 / qint64(std::max<size_t>(d.resultBytes, 1)));
        std::vector<char> texts;
        for (qint64 done = 0; read && done < rows;) {
            const qint64 part = std::min(rows - done, partRows);
            texts.resize(size_t(part) * d.resultBytes);
            // A part starts done * stride rows on, so the stride carries across parts.
            const hsize_t partStart = hsize_t(first + done * stride);
            const hsize_t partCount = hsize_t(part);
            read = readSlab(d.result.get(), d.resultType.get(), 1, &partStart, step, &partCount, texts.data());
            for (qint64 i = 0; read && i < part; ++i) {
                const char* text = texts.data() + size_t(i) * d.resultBytes;
                // One entry per row, empty where the row has no text, so results lines up with the
                // rows.
                out.results.append(QByteArray(text, int(strnlen(text, d.resultBytes))));
            }
            done += part;
        }
    }
    if (!read && error)
        *error = readError(hdf5::lastError(tr("The profiles could not be read.")));
    return read;
}
