/*
 * Converts a recording to the format its target's ending picks. convertRecording checks the
 * request, reserves a hidden part file beside the target and, choosing by content, reads the
 * source as HDF5 or as text. Each profile goes through Output to a ProfileWriter, and Output
 * writes every failure into the one result the call returns. A text source starts the writer only
 * when its first profile is complete, since that profile decides the data mode. The part file
 * takes the target's name only after the writer stopped and the result still says converted;
 * otherwise PartFile's destructor removes it.
 */
#include "recordingconversion.h"

#include "framelayout.h"
#include "hdf5layout.h"
#include "hdf5recording.h"
#include "profilewriter.h"
#include "recordingexport.h"
#include "recordingformat.h"
#include "recordingline.h"
#include "recordingunit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Uses the "Files" context, the same one recordingexport.cpp translates its messages under.
QString tr(const char* text)
{
    return QCoreApplication::translate("Files", text);
}

// The output under a name of its own beside the target until it is
// complete; removed unless it took the target's name.
class PartFile {
public:
    explicit PartFile(const QString& target) : m_target(target)
    {
        const QFileInfo info(target);
        // The reserved name sits in the target's own folder, so the later std::rename stays on one
        // filesystem. The leading dot hides it from ordinary listings.
        QTemporaryFile reserved(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        reserved.setAutoRemove(false);
        // On failure m_path stays empty, which convertRecording checks before it reports m_error
        // as OutputFailed.
        if (!reserved.open()) {
            m_error = reserved.errorString();
            return;
        }
        // The writers make the file themselves (an HDF5 one never opens one
        // that exists).
        m_path = reserved.fileName();
        // Only the unique name is kept: the empty file is closed and removed here, and the writer
        // later creates the file at m_path itself.
        reserved.close();
        QFile::remove(m_path);
    }
    // The part lives on convertRecording's stack, so every early return there leaves no part file
    // behind unless finish succeeded.
    ~PartFile()
    {
        if (!m_path.isEmpty() && !m_done)
            QFile::remove(m_path);
    }
    // Copies are barred so that one object alone decides whether the part file is removed.
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    QString path() const { return m_path; }
    QString error() const { return m_error; }
    // Takes the target's name, replacing any file of that name at once.
    bool finish(QString* error)
    {
        // On POSIX, rename swaps in the new file in one step, so the target is always either the
        // older file or the complete new one. On failure m_done stays false and the destructor
        // removes the part.
        if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_done = true;
        return true;
    }

private:
    QString m_target;
    QString m_path;
    QString m_error;
    bool m_done = false;
};

// The writer of the output, started with what the input says of itself.
struct Output {
    // References into convertRecording's frame: an Output must not outlive that call. started
    // means start was tried, whatever its outcome, so no caller tries it a second time.
    ProfileWriter& writer;
    const PartFile& part;
    const QString& target;
    RecordingConversionResult& result;
    bool started = false;
    bool product = false;

    // Returns false so a caller can write "return fail(...)" and stop in one step.
    bool fail(RecordingConversionResult::Status status, const QString& error)
    {
        result.status = status;
        result.error = error;
        return false;
    }
    bool writerFailed()
    {
        // Named by the name it is meant to have.
        return fail(RecordingConversionResult::OutputFailed, writer.errorString().replace(part.path(), target));
    }
    bool start(const RecordingInfo& info)
    {
        started = true;
        // Set before the call: a failed start must not be retried by fromText's final check.
        product = info.dataMode == DataMode::ProductResult;
        return writer.start(part.path(), INT_MAX, info) || writerFailed();
    }
    bool write(const ProfileRecord& record)
    {
        // result.profiles counts only the profiles the writer accepted.
        if (!writer.write(record))
            return writerFailed();
        ++result.profiles;
        return true;
    }
};

// The data mode a text recording's name and first profile tell.
int textDataMode(const QString& path, bool firstHasText)
{
    if (firstHasText)
        return DataMode::ProductResult;
    const std::optional<ProfileUnit> unit = recordingUnitByName(path);
    if (!unit)
        return 0;
    return *unit == ProfileUnit::Pixel ? DataMode::PixelProfile : DataMode::MillimetreProfile;
}

// Whether the output holds value as the text did: to three decimals (its
// own), and a float near enough to give them back.
bool heldExactly(double value)
{
    // Both tests must hold: value already has the recorded form, and narrowing it to float and
    // rounding it again gives the same value back.
    return recordedValue(value) == value && recordedValue(double(float(value))) == value;
}

// Profiles of a text recording, each handed on when the next begins (or the
// file ends). A file whose first line is no point is no recording.
struct TextProfiles {
    TextProfiles(Output& output, const QString& path) : output(output), path(path) {}

    Output& output;
    const QString& path;
    std::vector<double> x, z;
    QByteArray text; // its other lines, '\n' between them
    int textLines = 0;
    double number = 0;
    qint64 place = 0;
    bool open = false;
    bool failed = false;

    bool profileBegins(const LineScanner::Line& first)
    {
        // The previous profile is written first; returning false ends the scan.
        if (open && !handOn())
            return false;
        x.clear();
        z.clear();
        text.clear();
        textLines = 0;
        number = first.point.profile;
        open = true;
        return true;
    }
    void point(const LineScanner::Line& line)
    {
        x.push_back(line.point.x);
        z.push_back(line.point.z);
    }
    void otherLine(const LineScanner::Line& line)
    {
        // Lines before the first point belong to no profile and are dropped.
        if (!open)
            return; // not after a first line that is a point
        // The newline goes before every line but the first, so three lines become "a\nb\nc".
        if (textLines++ > 0)
            text.append('\n');
        text.append(line.begin, int(line.end - line.begin));
    }
    bool handOn()
    {
        RecordingConversionResult& result = output.result;
        // The writer starts at the first complete profile, because textDataMode needs to know
        // whether that profile had text lines.
        if (!output.started) {
            RecordingInfo info;
            info.dataMode = textDataMode(path, textLines > 0);
            info.receiveTimesKnown = false;
            if (!output.start(info))
                return !(failed = true);
        }
        ProfileRecord record;
        // The record points into the vectors, which stay unchanged until profileBegins clears them
        // after this write.
        record.x = x.data();
        record.z = z.data();
        record.points = int(x.size());
        record.sequence = int64_t(number);
        // A product keeps its text, and a text longer than kResultBytes counts as one dropped
        // line. Any other mode loses every text line.
        if (output.product) {
            record.resultText = &text;
            if (text.size() > hdf5layout::kResultBytes)
                ++result.droppedLines;
        } else {
            result.droppedLines += textLines;
        }
        // Profiles numbered 1, 2, 3 all count here, because their places are 0, 1, 2.
        result.renumbered += number != double(place);
        for (size_t i = 0; i < x.size(); ++i)
            result.inexactValues += !heldExactly(x[i]) + !heldExactly(z[i]);
        ++place;
        if (!output.write(record))
            return !(failed = true);
        return true;
    }
};

void fromText(const QString& from, Output& output, const ScanProgress& progress)
{
    QString error;
    const std::shared_ptr<const RecordingFile> file = RecordingFile::open(from, &error);
    if (!file) {
        output.fail(RecordingConversionResult::InputUnreadable,
                    tr("The file %1 could not be read:\n%2").arg(from, error));
        return;
    }
    // A recording begins with the first point of its first profile; anything
    // else is none, whatever its later lines hold.
    LineScanner head(*file, PointRule::Strict, 0, kMaxPointLineSize);
    const LineScanner::Line* first = head.next();
    if (first && !first->isPoint) {
        output.fail(RecordingConversionResult::InputUnreadable,
                    tr("The file %1 is not a recording: its first line is not the point of a profile "
                       "(x; profile; z;).")
                        .arg(from));
        return;
    }
    ProfileScanner scanner(*file, PointRule::Strict, 0, LineScanner::kMaxBlock);
    // The total is at least 1, so an empty file still gives a valid progress total.
    scanner.lines().setProgress(progress, 0, qMax<qint64>(1, file->size()));
    TextProfiles profiles(output, from);
    const ScanEnd end = scanner.run(profiles);
    // The last profile is handed on only at the end of the file; after a cancel or a read failure
    // the conversion fails anyway.
    if (end == ScanEnd::EndOfFile && profiles.open && !profiles.handOn())
        return;
    // failed means result already holds the writer's error, which the cases below must not
    // replace.
    if (profiles.failed)
        return;
    if (end == ScanEnd::Cancelled) {
        output.fail(RecordingConversionResult::Cancelled, tr("The conversion was cancelled; no file was written."));
        return;
    }
    if (end == ScanEnd::ReadFailed) {
        output.fail(RecordingConversionResult::InputUnreadable,
                    tr("The file %1 could not be read:\n%2").arg(from, tr("the file could not be read to its end")));
        return;
    }
    // An empty text is a recording without profiles.
    if (!output.started) {
        RecordingInfo info;
        info.dataMode = textDataMode(from, false);
        info.receiveTimesKnown = false;
        // A failed start is already recorded in the result by writerFailed, so its return value
        // needs no check.
        output.start(info);
    }
}

// Starts the writer with the recording's own attributes, then copies profiles in blocks of 256
// rows, checking progress after each block.
void fromHdf5(const QString& from, Output& output, const ScanProgress& progress)
{
    QString error;
    const std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(from, &error);
    if (!recording) {
        output.fail(RecordingConversionResult::InputUnreadable, error);
        return;
    }
    if (!output.start(recording->attributes().recording))
        return;

    const qint64 profiles = recording->profileCount();
    constexpr qint64 kBlockRows = 256;
    Hdf5Block block;
    std::vector<double> x, z;
    for (qint64 first = 0; first < profiles; first += kBlockRows) {
        const qint64 rows = std::min(kBlockRows, profiles - first);
        if (!recording->readBlock(first, rows, 1, 0, recording->columns(), block, &error)) {
            output.fail(RecordingConversionResult::InputUnreadable, error);
            return;
        }
        for (qint64 row = 0; row < rows; ++row) {
            // Clamped to 0..columns so the copy never leaves its row: a stored -1 gives no points,
            // and a count above columns gives the whole row.
            const int points = std::clamp(block.points[size_t(row)], 0, block.columns);
            // Rows lie one after another, columns floats apart, so row r begins at r × columns.
            const float* rowX = block.x.data() + size_t(row) * size_t(block.columns);
            const float* rowZ = block.z.data() + size_t(row) * size_t(block.columns);
            // The floats are widened into double vectors, which the record points into.
            x.assign(rowX, rowX + points);
            z.assign(rowZ, rowZ + points);
            ProfileRecord record;
            record.x = x.data();
            record.z = z.data();
            record.points = points;
            record.sequence = block.sequence[size_t(row)];
            record.receivedNs = block.receivedNs[size_t(row)];
            if (!block.results.isEmpty())
                record.resultText = &block.results[int(row)];
            if (!output.write(record))
                return;
        }
        // Progress counts profiles: for 600 profiles it reports 256, 512 and 600 of 600. A cancel
        // still discards the blocks already written, since the part file is removed.
        if (progress && !progress(first + rows, qMax<qint64>(1, profiles))) {
            output.fail(RecordingConversionResult::Cancelled, tr("The conversion was cancelled; no file was written."));
            return;
        }
    }
}

} // namespace

RecordingConversionResult convertRecording(const QString& from, const QString& to, const ScanProgress& progress)
{
    // Checks run in order: the target's ending, the two paths being one file, the part file. Only
    // then are the writer and the input touched.
    RecordingConversionResult result;
    RecordingFormat format;
    if (!recordingFormatFor(to, &format)) {
        result.status = RecordingConversionResult::BadRequest;
        result.error = tr("The recording's format follows the file name's ending: .txt for text, .h5 for HDF5, "
                          "which %1 does not have.")
                           .arg(to);
        return result;
    }
    if (samePath(from, to)) {
        result.status = RecordingConversionResult::BadRequest;
        result.error = tr("The recording %1 would be replaced by what is made from it.").arg(from);
        return result;
    }
    PartFile part(to);
    if (part.path().isEmpty()) {
        result.status = RecordingConversionResult::OutputFailed;
        result.error = tr("The file %1 could not be written:\n%2").arg(to, part.error());
        return result;
    }
    const std::unique_ptr<ProfileWriter> writer = ProfileWriter::create(format);
    // Output writes into result, so a failure anywhere below is what this call returns.
    Output output{*writer, part, to, result, false, false};
    // The input's kind is told by its content, not by its ending.
    if (Hdf5Recording::isHdf5File(from))
        fromHdf5(from, output, progress);
    else
        fromText(from, output, progress);

    // The writer is stopped in every case, so it is done with the part file before anything
    // removes it. An earlier failure's message is kept over a failed stop.
    const bool closed = writer->stop();
    if (!result.converted())
        return result;
    if (!closed) {
        output.writerFailed();
        return result;
    }
    QString error;
    // If the rename fails, the destructor removes the part and any older target stays as it was.
    if (!part.finish(&error)) {
        result.status = RecordingConversionResult::OutputFailed;
        result.error = tr("The file %1 could not be written:\n%2").arg(to, error);
    }
    return result;
}
