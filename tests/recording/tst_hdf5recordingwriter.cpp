// The HDF5 recording as the recorder writes it, read back by h5py: the same
// values as the text recording of the same frames, each profile's receive
// time and sequence number, the attributes; a file whose recorder is killed
// still opens and holds what was written up to about a second before.
#include "../files/filelimit.h"
#include "frame.h"
#include "hdf5readback.h"
#include "hdf5recording.h"
#include "recorder.h"
#include "testfiles.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstring>

namespace {

// The region written into every recording's info; the attribute checks expect its four values back
// as roi_x_mm, roi_z_mm, roi_dx_mm and roi_dz_mm.
const MillimetreRoi kRoi{-20, 0, 40, 100};

struct TextProfile {
    // Kept as the text recording's strings, so the HDF5 floats can be compared both by formatting
    // and by value.
    QStringList x, z; // as written
    // The whole result line of a product recording; it is empty for other modes, as is a row's
    // missing result.
    QString result;
};

// The text recording's profiles, count of them: a profile's points are the
// lines of its number (none for a profile without points), and a product
// recording's result lines belong to its profiles in order.
QVector<TextProfile> textProfiles(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Returning an empty vector for any line that does not fit makes the caller's size check fail.
    QVector<TextProfile> profiles(count);
    int results = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(';');
        // A point line splits on ';' into four fields with the last one empty. Point then becomes
        // whether field 1, the profile number, parses as an int.
        bool point = fields.size() == 4 && fields[3].isEmpty();
        const int number = point ? fields[1].trimmed().toInt(&point) : -1;
        // Any other line is the next profile's result, and more results than profiles rejects the
        // file.
        if (!point) {
            if (results >= count)
                return {};
            profiles[results++].result = QString::fromLatin1(line);
            continue;
        }
        // A profile number outside 0..count-1 also rejects the file.
        if (number < 0 || number >= count)
            return {};
        profiles[number].x << QString::fromLatin1(fields[0].trimmed());
        profiles[number].z << QString::fromLatin1(fields[2].trimmed());
    }
    return profiles;
}

QString threeDecimals(const QJsonValue& value)
{
    // Formats a double read back from HDF5 with the three decimals the text recording uses.
    return QString::asprintf("%.3f", value.toDouble());
}

struct Frames {
    // Millimetre profiles unless makeFrames picks pixel (2) or product (9).
    int dataMode = 4;
    std::vector<FramePtr> frames;
};

// Frames of each kind with what the conversion has to get right: points
// outside the region, negative pixel heights, values between thousandths,
// profiles growing wider and one without points, and a gap in the sequence
// where frames were received but never handed over.
Frames makeFrames(const QString& kind)
{
    Frames made;
    FramePool profiles(Frame::Kind::Profile);
    FramePool products(Frame::Kind::Product);
    // Six frames of 3 to 2048 points, one with none; the widest, 2048, sets the column count.
    const int counts[] = {3, 5, 200, 0, 7, 2048};
    // Sequence numbers jump 2→5 and 6→9, and the recording must keep them as given.
    const uint64_t sequence[] = {0, 1, 2, 5, 6, 9};
    int64_t time = hostTimeNs();
    for (int k = 0; k < 6; ++k) {
        const int points = counts[k];
        std::shared_ptr<Frame> frame;
        if (kind == QLatin1String("pixel")) {
            made.dataMode = 2;
            frame = profiles.take();
            frame->isInteger = true;
            for (int i = 0; i < points; ++i) {
                frame->intX[i] = 100 + i;
                // Every third point from i = 1 has height -1. The others stay below 30000 so they
                // fit a short.
                frame->intZ[i] = short(i % 3 == 1 ? -1 : (40 * i + k) % 30000);
            }
        } else {
            made.dataMode = kind == QLatin1String("product") ? 9 : 4;
            frame = made.dataMode == 9 ? products.take() : profiles.take();
            frame->isInteger = false;
            for (int i = 0; i < points; ++i) {
                // x starts at -21.0, left of the region's -20, in steps of 0.0217, so values fall
                // between thousandths. Every fifth z is 150, above the region's 0 + 100.
                frame->floatX[i] = -21.0f + 0.0217f * float(i) + 0.001f * float(k);
                frame->floatZ[i] = i % 5 == 4 ? 150.0f : 3.14159f * float(i % 7) + 0.0005f;
            }
            if (made.dataMode == 9) {
                const QByteArray text = "Phi=" + QByteArray::number(k) + " Cx=1.5 Cy=-2 B=5 Error=0 DiffAngle=90.25";
                // The result text is copied with its terminating NUL into the point buffer.
                std::memcpy(frame->pointBytes.get(), text.constData(), size_t(text.size()) + 1);
            }
        }
        frame->dataMode = made.dataMode;
        frame->points = points;
        frame->sequence = sequence[k];
        // Receive times rise by 2500000 ns plus k µs, e.g. +2500000 for k = 0 and +2501000 for k =
        // 1, so they strictly increase.
        time += 2500000 + k * 1000;
        frame->receivedNs = time;
        made.frames.push_back(frame);
    }
    return made;
}

RecordingInfo infoFor(int dataMode)
{
    RecordingInfo info;
    info.dataMode = dataMode;
    info.roi = kRoi;
    // Parameter text the attributes must return unchanged; it includes the data mode, so each kind
    // has its own.
    info.sensorParameters = "ShutterTime=100\nDataMode=" + QByteArray::number(dataMode) + "\n";
    info.productParameters = "J00_TargetAngle=90\n";
    // A non-ASCII name, to check that text attributes come back as the same Unicode string.
    info.sensorName = QStringLiteral("Line 1 \u00fcber");
    info.sensorAddress = QStringLiteral("127.0.0.1:1096");
    // A start time with 250 ms, which start_time must keep in its ISO text ending in Z.
    info.start = QDateTime(QDate(2024, 3, 1), QTime(10, 15, 0, 250), Qt::UTC);
    return info;
}

} // namespace

class Hdf5RecordingWriterTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sameValuesAsTheTextRecording_data();
    void sameValuesAsTheTextRecording();
    void startRefuses_data();
    void startRefuses();
    void failureIsToldOnce_data();
    void failureIsToldOnce();
    void killedRecorderLeavesAReadableFile();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Recreated by init before each test function.
    std::unique_ptr<TestFolder> m_dir;
};

void Hdf5RecordingWriterTest::init()
{
    // Qt Test runs init before every test function, so each gets a new folder and names like
    // rec.h5 never collide.
    m_dir = std::make_unique<TestFolder>(QStringLiteral("hdf5"));
    QVERIFY(m_dir->isValid());
}

void Hdf5RecordingWriterTest::sameValuesAsTheTextRecording_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("frames");
    QTest::newRow("millimetre") << "mm" << 100 << 6;
    QTest::newRow("pixel") << "pixel" << 100 << 6;
    QTest::newRow("product") << "product" << 100 << 6;
    // A limit of 4 with 6 frames: only the first 4 are saved, while all 6 count as received.
    QTest::newRow("limit") << "mm" << 4 << 6;
    // No frames at all: the file must still open with its attributes and zero rows.
    QTest::newRow("no profiles") << "mm" << 100 << 0;
}

// The same frames through the recorder into a text and an HDF5 recording.
void Hdf5RecordingWriterTest::sameValuesAsTheTextRecording()
{
    QFETCH(QString, kind);
    QFETCH(int, limit);
    QFETCH(int, frames);
    const Frames made = makeFrames(kind);
    const RecordingInfo info = infoFor(made.dataMode);
    Recorder text;
    Recorder hdf5;
    QVERIFY2(text.start(path("rec.txt"), RecordingFormat::Text, limit, info), qPrintable(text.errorString()));
    QVERIFY2(hdf5.start(path("rec.h5"), RecordingFormat::Hdf5, limit, info), qPrintable(hdf5.errorString()));
    QCOMPARE(hdf5.format(), RecordingFormat::Hdf5);
    for (int k = 0; k < frames; ++k) {
        // The same shared frames go to both recorders, so the text file is the reference for every
        // value.
        text.takeFrame(made.frames[size_t(k)]);
        hdf5.takeFrame(made.frames[size_t(k)]);
    }
    // Both recorders stop before either file is read, so everything handed over is in the files.
    text.stop();
    hdf5.stop();
    QVERIFY(!hdf5.hasFailed());
    // Rows saved are min(limit, frames), e.g. min(4, 6) = 4 for the limit row.
    const int expected = std::min(limit, frames);
    QCOMPARE(hdf5.savedProfileCount(), expected);
    QCOMPARE(hdf5.framesReceived(), qint64(frames));

    QCOMPARE(text.savedProfileCount(), expected);
    // An empty result from textProfiles fails here.
    const QVector<TextProfile> textual = textProfiles(path("rec.txt"), expected);
    QCOMPARE(textual.size(), expected);
    const Hdf5Readback back = readHdf5Back(path("rec.h5"));
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.rows.size(), expected);
    int64_t lastTime = 0;
    for (int k = 0; k < expected; ++k) {
        const QJsonObject row = back.rows[k].toObject();
        const TextProfile& want = textual[k];
        QCOMPARE(row["points"].toInt(), want.x.size());
        const QJsonArray x = row["x"].toArray();
        const QJsonArray z = row["z"].toArray();
        // The text's number itself (as a float), not only one that formats
        // to it.
        for (int i = 0; i < want.x.size(); ++i) {
            QCOMPARE(threeDecimals(x[i]), want.x[i]);
            QCOMPARE(threeDecimals(z[i]), want.z[i]);
            // The HDF5 value must be exactly the float nearest the text's decimal number.
            QCOMPARE(x[i].toDouble(), double(float(want.x[i].toDouble())));
            QCOMPARE(z[i].toDouble(), double(float(want.z[i].toDouble())));
        }
        QVERIFY(row["padded"].toBool());
        // For the non-product kinds, both sides are empty strings.
        QCOMPARE(row["result"].toString(), want.result);
        // What the worker stamped and numbered, gap included.
        const Frame& frame = *made.frames[size_t(k)];
        // The sequence is stored as given, so the 2→5 gap appears unchanged.
        QCOMPARE(row["sequence"].toVariant().toLongLong(), qint64(frame.sequence));
        const int64_t time = row["time"].toVariant().toLongLong();
        // The time is the frame's receivedNs to the nanosecond.
        QCOMPARE(time, frame.receivedNs);
        QVERIFY(time > lastTime);
        lastTime = time;
    }

    const QJsonObject& a = back.attrs;
    QCOMPARE(a["format"].toString(), QStringLiteral("orvane-profiles"));
    QCOMPARE(a["format_version"].toInt(), 1);
    QCOMPARE(a["data_mode"].toInt(), made.dataMode);
    // Data mode 2 is the only kind recorded in pixels.
    QCOMPARE(a["unit"].toString(), made.dataMode == 2 ? QStringLiteral("pixel") : QStringLiteral("mm"));
    QCOMPARE(a["roi_x_mm"].toInt(), kRoi.x);
    QCOMPARE(a["roi_z_mm"].toInt(), kRoi.z);
    QCOMPARE(a["roi_dx_mm"].toInt(), kRoi.dx);
    QCOMPARE(a["roi_dz_mm"].toInt(), kRoi.dz);
    QCOMPARE(a["sensor_parameters"].toString(), QString::fromUtf8(info.sensorParameters));
    QCOMPARE(a["product_parameters"].toString(), QString::fromUtf8(info.productParameters));
    QCOMPARE(a["sensor_name"].toString(), info.sensorName);
    QCOMPARE(a["sensor_address"].toString(), info.sensorAddress);
    QVERIFY2(a["program_version"].toString().startsWith("Orvane "), qPrintable(a["program_version"].toString()));
    QCOMPARE(a["start_time"].toString(), QStringLiteral("2024-03-01T10:15:00.250Z"));
    QCOMPARE(a["receive_times_known"].toInt(), 1);
    // Types and shapes readers rely on; columns for the widest profile.
    const QJsonObject xs = back.datasets["x"].toObject();
    // numpy dtype strings: <f4 is a little-endian 32-bit float, <i4 a 32-bit int and <i8 a 64-bit
    // int.
    QCOMPARE(xs["dtype"].toString(), QStringLiteral("<f4"));
    // One row per saved profile.
    QCOMPARE(xs["shape"].toArray()[0].toInt(), expected);
    QCOMPARE(back.datasets["points"].toObject()["dtype"].toString(), QStringLiteral("<i4"));
    QCOMPARE(back.datasets["receive_time_ns"].toObject()["dtype"].toString(), QStringLiteral("<i8"));
    QCOMPARE(back.datasets["sequence"].toObject()["dtype"].toString(), QStringLiteral("<i8"));
    // Only product recordings (mode 9) carry a result dataset.
    QCOMPARE(back.datasets.contains("result"), made.dataMode == 9);
}

void Hdf5RecordingWriterTest::startRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // Names the file created below: starting must fail with "exists already" and leave that file
    // untouched.
    QTest::newRow("a file of that name") << "taken.h5" << "exists already";
    // Only the path is required in the message, since an empty reason matches any text.
    QTest::newRow("missing folder") << "nowhere/rec.h5" << "";
}

// Nothing is recording then, and a file of that name is left as it was.
void Hdf5RecordingWriterTest::startRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFile taken(path("taken.h5"));
    // Created in every row, so both can check that nothing touched it.
    QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("an earlier recording") > 0);
    taken.close();
    Recorder recorder;
    QVERIFY(!recorder.start(path(name), RecordingFormat::Hdf5, 10, infoFor(4)));
    QVERIFY(!recorder.isRecording());
    QVERIFY2(recorder.errorString().contains(path(name)) && recorder.errorString().contains(reason),
             qPrintable(recorder.errorString()));
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("an earlier recording"));
}

void Hdf5RecordingWriterTest::failureIsToldOnce_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("disk full") << true;
    QTest::newRow("file removed") << false;
}

// The failure is told once, naming the file; on a full disk the profiles
// counted are in the file, which still opens.
void Hdf5RecordingWriterTest::failureIsToldOnce()
{
    QFETCH(bool, diskFull);
#ifndef ORVANE_HAVE_FILE_SIZE_LIMIT
    // Without a settable file size limit, a full disk cannot be simulated, so that row is skipped.
    if (diskFull)
        QSKIP("needs a file size limit");
#endif
    Recorder recorder;
    QStringList told;
    QObject receiver;
    // Queued onto the receiver, so messages are counted only as the event loop runs, which the
    // QTRY macros do; a second emission would still be counted later.
    connect(&recorder, &Recorder::writeFailed, &receiver, [&](const QString& message) { told << message; },
            Qt::QueuedConnection);
    QVERIFY(recorder.start(path("rec.h5"), RecordingFormat::Hdf5, 100000, infoFor(4)));
    const Frames made = makeFrames("mm");
    // 2048 points × 2 coordinates × 4 bytes = 16384 bytes.
    recorder.takeFrame(made.frames[5]); // 2,048 points: 16 KB a profile
    // Waits until this first profile is on disk before the file is broken.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path("rec.h5")).size() > 16000, 5000);
    {
#ifdef ORVANE_HAVE_FILE_SIZE_LIMIT
        std::unique_ptr<FileSizeLimit> limit;
        if (diskFull)
            limit = std::make_unique<FileSizeLimit>(rlim_t(QFileInfo(path("rec.h5")).size()) + 200000);
#endif
        if (!diskFull)
            QVERIFY(QFile::remove(path("rec.h5")));
        // At most 100 more frames, stopping as soon as the failure shows.
        for (int i = 0; i < 100 && !recorder.hasFailed(); ++i)
            recorder.takeFrame(made.frames[5]);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.hasFailed(), 5000);
        // Stopped inside the block, so the limit object still exists during the final writes and
        // is destroyed at the block's end.
        recorder.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 5000);
    QVERIFY2(told[0].contains(path("rec.h5")), qPrintable(told[0]));
    // The one message told and errorString must be the same text.
    QCOMPARE(recorder.errorString(), told[0]);
    if (diskFull) {
        QVERIFY2(told[0].contains("File too large"), qPrintable(told[0]));
        QString error;
        const std::unique_ptr<Hdf5Recording> file = Hdf5Recording::open(path("rec.h5"), &error);
        QVERIFY2(file, qPrintable(error));
        QVERIFY(recorder.savedProfileCount() > 0);
        // Every profile counted as saved must be in the file, no more and no fewer.
        QCOMPARE(file->profileCount(), qint64(recorder.savedProfileCount()));
    }
    // Gives a late second message time to arrive before checking that there is still only one.
    QTest::qWait(50);
    QCOMPARE(told.size(), 1);
}

// A recorder in a process of its own, killed with SIGKILL while it records:
// the file opens (for reading beside a writer, as the file keeps the
// writer's mark) and holds every profile handed over up to about a second
// before, each intact. While it ran, the file could be read as it grew.
void Hdf5RecordingWriterTest::killedRecorderLeavesAReadableFile()
{
    const QString file = path("killed.h5");
    QProcess child;
    // The child prints the running count of profiles handed over, about 500 a second.
    child.start(besideProgram("orvane-recordingchild"), {file});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QElapsedTimer clock;
    clock.start();
    // A count the child printed, and the elapsed ms at which it was read.
    struct Handed {
        qint64 atMs;
        qint64 count;
    };
    QVector<Handed> handed;
    QByteArray pending;
    // Takes only complete lines, keeping a partial one in pending for next time, and records the
    // last count with the time it was seen.
    const auto readCounts = [&] {
        pending += child.readAllStandardOutput();
        const int end = pending.lastIndexOf('\n');
        if (end < 0)
            return;
        const QList<QByteArray> lines = pending.left(end).split('\n');
        pending.remove(0, end + 1);
        handed.append({clock.elapsed(), lines.last().toLongLong()});
    };
    // The latest count seen at or before ms, or 0 if none; handed is in time order, so the last
    // match wins.
    const auto handedBy = [&](qint64 ms) {
        qint64 count = 0;
        for (const Handed& h : handed)
            count = h.atMs <= ms ? h.count : count;
        return count;
    };
    std::unique_ptr<Hdf5Recording> live;
    qint64 seenLive = 0;
    // Runs at least 3 s, and until 300 or more profiles had been handed over 1.5 s earlier; at 500
    // a second, that is about 750 by the 3 s mark.
    while (clock.elapsed() < 3000 || handedBy(clock.elapsed() - 1500) < 300) {
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        child.waitForReadyRead(50);
        readCounts();
        QString error;
        // After 1.2 s, the growing file is opened once for reading alongside the writer, and its
        // profile count is noted.
        if (!live && clock.elapsed() > 1200) {
            live = Hdf5Recording::open(file, &error);
            QVERIFY2(live, qPrintable(error));
            seenLive = live->profileCount();
        }
        QVERIFY2(clock.elapsed() < 60000, "the recorder hands over too slowly");
    }
    QString error;
    // Refreshing the same reader must show more profiles than it first saw, so the file is
    // readable as it grows.
    QVERIFY2(live->refresh(&error), qPrintable(error));
    QVERIFY2(live->profileCount() > seenLive, qPrintable(QString::number(live->profileCount())));
    // The reader is closed before the kill.
    live.reset();

    readCounts();
    const qint64 killedAt = clock.elapsed();
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    // Collects counts printed just before the kill.
    readCounts();
    // What had been handed over 1.5 s before the kill; atKill below is the last count the child
    // printed.
    const qint64 before = handedBy(killedAt - 1500);
    const qint64 atKill = handed.last().count;

    // h5py opens it in its mode for reading beside a writer.
    const Hdf5Readback back = readHdf5Back(file, true);
    QVERIFY2(back.ok, qPrintable(back.error));
    const std::unique_ptr<Hdf5Recording> left = Hdf5Recording::open(file, &error);
    QVERIFY2(left, qPrintable(error));
    const qint64 profiles = left->profileCount();
    // The file must hold at least what was handed over 1.5 s before the kill, and never more than
    // was handed over.
    QVERIFY2(profiles >= before && profiles <= atKill,
             qPrintable(QStringLiteral("%1 profiles in the file; %2 handed over 1.5 s before the kill, %3 at it")
                            .arg(profiles)
                            .arg(before)
                            .arg(atKill)));
    // Rows past the count are ones the writer did not finish.
    QVERIFY(back.rows.size() >= profiles);
    // Each such row reports -1 points.
    for (qint64 k = profiles; k < back.rows.size(); ++k)
        QCOMPARE(back.rows[int(k)].toObject()["points"].toInt(), -1);
    int64_t lastTime = 0;
    for (int k = 0; k < profiles; ++k) {
        const QJsonObject row = back.rows[k].toObject();
        // Row k must be the child's profile k: 100 points, numbered k.
        QCOMPARE(row["points"].toInt(), 100);
        QCOMPARE(row["sequence"].toInt(), k);
        // The first x and z identify the frame: k mod 20, and (k mod 1000) / 8.
        QCOMPARE(row["x"].toArray()[0].toDouble(), double(k % 20));
        QCOMPARE(row["z"].toArray()[0].toDouble(), double(k % 1000) / 8.0);
        // The child's last z is 10 + 0.25 × 99 = 34.75.
        QCOMPARE(row["z"].toArray()[99].toDouble(), 34.75);
        const int64_t time = row["time"].toVariant().toLongLong();
        // Receive times must strictly increase across the rows.
        QVERIFY(time > lastTime);
        lastTime = time;
    }
}

QTEST_GUILESS_MAIN(Hdf5RecordingWriterTest)
#include "tst_hdf5recordingwriter.moc"
