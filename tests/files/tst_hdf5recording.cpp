// The HDF5 recording's reader: profiles and blocks read as they were written,
// rows a killed writer did not finish left out, files of another kind or
// without the layout refused naming the file; and the conversion between the
// formats, text -> HDF5 -> text giving the same bytes, also through
// orvane-export; the point cloud export of an HDF5 recording the same as of
// its text.

#include "../recording/hdf5readback.h"
#include "hdf5handle.h"
#include "hdf5layout.h"
#include "hdf5recording.h"
#include "hdf5recordingwriter.h"
#include "recordingconversion.h"
#include "recordingexport.h"
#include "recordingline.h"
#include "testfiles.h"
#include "testrecording.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cmath>

using hdf5::Handle;

namespace {

// Profile k of the fixture: k * 3 points (the widths differ), x from -10 in
// steps of 0.1234 (not thousandths), z rising with k; a product text.
struct Written {
    QVector<double> x, z;
    QByteArray text;
};

// Example for k = 2: six points, x = -10, -9.8766, ..., z = 7, 7.0625, ..., and the text "Phi=2
// Error=0 DiffAngle=1". Profile 0 has no points at all.
Written fixtureProfile(int k)
{
    Written p;
    for (int i = 0; i < k * 3; ++i) {
        p.x << -10.0 + 0.1234 * i;
        p.z << 5.0 + k + 0.0625 * i;
    }
    p.text = "Phi=" + QByteArray::number(k) + " Error=0 DiffAngle=" + QByteArray::number(0.5 * k);
    return p;
}

// Writes the fixture profiles with data mode 9 and a millimetre region. The sequence 2k and
// receive time 1000 + k are what the reading tests compare against.
bool writeFixture(const QString& path, int profiles)
{
    Hdf5RecordingWriter writer;
    RecordingInfo info;
    info.dataMode = 9;
    info.roi = MillimetreRoi{-20, 0, 40, 100};
    if (!writer.start(path, 1000, info))
        return false;
    for (int k = 0; k < profiles; ++k) {
        const Written p = fixtureProfile(k);
        ProfileRecord record;
        // The record only points into p, which stays alive until write returns for this profile.
        record.x = p.x.constData();
        record.z = p.z.constData();
        record.points = p.x.size();
        record.resultText = &p.text;
        record.sequence = 2 * k;
        record.receivedNs = 1000 + k;
        if (!writer.write(record))
            return false;
    }
    // The fixture succeeds only if stop succeeds, so a failure at the end of writing is reported
    // as well.
    return writer.stop();
}

// Changes a written recording with the library itself, as another program
// might have.
bool alter(const QString& path, const std::function<bool(hid_t file)>& change)
{
    hdf5::quietErrors();
    const Handle file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDWR, H5P_DEFAULT));
    // A file that failed to open gives a null handle, and the change is then not attempted.
    return file && change(file.get());
}

bool replaceDataset(hid_t file, const char* name, hid_t type, int rank, const hsize_t* dims)
{
    // An existing name is deleted first, because creating a dataset under a name that is taken
    // fails. A name that does not exist goes straight to creation.
    if (H5Lexists(file, name, H5P_DEFAULT) > 0 && H5Ldelete(file, name, H5P_DEFAULT) < 0)
        return false;
    const Handle space(H5Screate_simple(rank, dims, nullptr));
    // The new dataset is closed again at once, with no data written. Readers see only its type and
    // shape.
    return bool(Handle(H5Dcreate2(file, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT)));
}

bool setVersion(hid_t file, int version)
{
    // Writes into the existing version attribute. A file without that attribute makes the open
    // fail, and the function returns false.
    const Handle attribute(H5Aopen(file, hdf5layout::kVersionAttribute, H5P_DEFAULT));
    return attribute && H5Awrite(attribute.get(), H5T_NATIVE_INT, &version) >= 0;
}

// Rows added at the end of every per-profile dataset, as a writer killed
// between extending them and writing leaves them.
bool addUnwrittenRows(hid_t file, hsize_t rows)
{
    // All six per-profile datasets are extended by the same number of rows so they agree on the
    // row count. For example, 5 profiles plus 3 rows gives 8 rows in each.
    for (const char* name : {hdf5layout::kX, hdf5layout::kZ, hdf5layout::kPoints, hdf5layout::kReceiveTime,
                             hdf5layout::kSequence, hdf5layout::kResult}) {
        const Handle dataset(H5Dopen2(file, name, H5P_DEFAULT));
        const Handle space(H5Dget_space(dataset.get()));
        hsize_t dims[2];
        const int rank = H5Sget_simple_extent_dims(space.get(), dims, nullptr);
        // Only the row count grows; a second dimension, where there is one, keeps its width.
        dims[0] += rows;
        if (rank < 1 || H5Dset_extent(dataset.get(), dims) < 0)
            return false;
    }
    return true;
}

// The program runs from the folder, so the bare file names in the arguments resolve there. A
// timeout or crash returns -1, which is kept apart from the program's own exit codes, and stderr
// is read only after a normal exit.
int runExport(const QString& folder, const QStringList& arguments, QString* err)
{
    QProcess program;
    program.setWorkingDirectory(folder);
    program.start(besideProgram(ORVANE_EXPORT), arguments);
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit)
        return -1;
    *err = QString::fromLocal8Bit(program.readAllStandardError());
    return program.exitCode();
}

} // namespace

class Hdf5RecordingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsProfilesAndBlocks();
    void unwrittenRowsAreNotProfiles();
    void refusesWhatIsNoRecording_data();
    void refusesWhatIsNoRecording();
    void textHdf5TextGivesTheSameBytes_data();
    void textHdf5TextGivesTheSameBytes();
    void conversionSaysWhatItCannotKeep();
    void failedConversionLeavesNoFile_data();
    void failedConversionLeavesNoFile();
    void exportProgramConverts_data();
    void exportProgramConverts();
    void exportGivesWhatTheTextGives_data();
    void exportGivesWhatTheTextGives();
    void exportRefusesWhatIsNoRecording_data();
    void exportRefusesWhatIsNoRecording();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Replaced in init before every test function, so each test starts in a fresh folder.
    std::unique_ptr<TestFolder> m_dir;
};

void Hdf5RecordingTest::init()
{
    m_dir = std::make_unique<TestFolder>(QStringLiteral("hdf5"));
    QVERIFY(m_dir->isValid());
}

void Hdf5RecordingTest::readsProfilesAndBlocks()
{
    QVERIFY(writeFixture(path("rec.h5"), 12));
    QString error;
    const std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(path("rec.h5"), &error);
    QVERIFY2(recording, qPrintable(error));
    QCOMPARE(recording->profileCount(), qint64(12));
    // 33 columns comes from the widest profile, k = 11, with 33 points.
    QCOMPARE(recording->columns(), 33);
    const RecordingAttributes& a = recording->attributes();
    QCOMPARE(a.formatVersion, 1);
    QCOMPARE(a.unit, QStringLiteral("mm"));
    QCOMPARE(a.recording.dataMode, 9);
    QVERIFY(a.recording.roi && a.recording.roi->x == -20 && a.recording.roi->dx == 40 && a.recording.roi->dz == 100);
    QVERIFY(a.recording.receiveTimesKnown);

    // Every profile, the last first (no reading up to it).
    for (int k = 11; k >= 0; --k) {
        Hdf5Profile profile;
        QVERIFY2(recording->readProfile(k, profile, &error), qPrintable(error));
        const Written want = fixtureProfile(k);
        QCOMPARE(profile.x.size(), want.x.size());
        for (int i = 0; i < want.x.size(); ++i) {
            // The expected values go through recordedValue and then float, because the stored
            // values are the recorder's rounded numbers kept in single precision.
            QCOMPARE(profile.x[i], double(float(recordedValue(want.x[i]))));
            QCOMPARE(profile.z[i], double(float(recordedValue(want.z[i]))));
        }
        QCOMPARE(profile.result, want.text);
        QCOMPARE(profile.sequence, int64_t(2 * k));
        QCOMPARE(profile.receivedNs, int64_t(1000 + k));
    }

    // Profiles 1, 4, 7, 10, points 5 to 9: NaN past a profile's points.
    Hdf5Block block;
    // Reads profiles 1, 4, 7 and 10 (4 rows, step 3) and points 5 to 9 (5 columns). Profile 1 has
    // only 3 points, so its whole row is NaN. Index 5 is row 1, column 0, which is profile 4 point
    // 5; index 19 is row 3, column 4, which is profile 10 point 9.
    QVERIFY2(recording->readBlock(1, 4, 3, 5, 5, block, &error), qPrintable(error));
    QCOMPARE(block.rows, qint64(4));
    QCOMPARE(block.columns, 5);
    QCOMPARE(block.points, std::vector<int32_t>({3, 12, 21, 30}));
    QCOMPARE(block.sequence, std::vector<int64_t>({2, 8, 14, 20}));
    QCOMPARE(block.receivedNs, std::vector<int64_t>({1001, 1004, 1007, 1010}));
    QCOMPARE(block.results.size(), 4);
    QCOMPARE(block.results[3], fixtureProfile(10).text);
    QVERIFY(std::isnan(block.x[0]) && std::isnan(block.z[4]));
    QCOMPARE(double(block.x[5]), double(float(recordedValue(fixtureProfile(4).x[5]))));
    QCOMPARE(double(block.z[19]), double(float(recordedValue(fixtureProfile(10).z[9]))));
    // Per profile only: no columns.
    QVERIFY(recording->readBlock(0, 12, 1, 0, 0, block, &error));
    QCOMPARE(block.points.size(), size_t(12));
    QVERIFY(block.x.empty());

    // Outside the recording: refused, naming the file.
    Hdf5Profile profile;
    QVERIFY(!recording->readProfile(12, profile, &error));
    QVERIFY2(error.contains(path("rec.h5")) && error.contains("has 12"), qPrintable(error));
    QVERIFY(!recording->readProfile(-1, profile, &error));
    // Profiles 1 + 4 × 3 = 13 lie beyond the last profile, 11.
    QVERIFY(!recording->readBlock(1, 5, 3, 0, 1, block, &error)); // profile 13
    QVERIFY(!recording->readBlock(0, 1, 1, 30, 4, block, &error)); // point 33
    // A step of 0 is refused.
    QVERIFY(!recording->readBlock(0, 1, 0, 0, 1, block, &error));
}

// A killed writer leaves rows it had made room for but not finished: their
// points read -1, and they are not profiles. The same mark inside the file
// (another writer's) reads as a profile without points.
void Hdf5RecordingTest::unwrittenRowsAreNotProfiles()
{
    QVERIFY(writeFixture(path("rec.h5"), 5));
    QVERIFY(alter(path("rec.h5"), [](hid_t file) {
        const Handle points(H5Dopen2(file, hdf5layout::kPoints, H5P_DEFAULT));
        const Handle space(H5Dget_space(points.get()));
        const hsize_t row = 2, one = 1;
        const Handle single(H5Screate_simple(1, &one, nullptr));
        const int32_t unwritten = -1;
        // Three rows are appended, and then profile 2's point count is overwritten with the same
        // -1 mark.
        return addUnwrittenRows(file, 3)
               && H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, &row, nullptr, &one, nullptr) >= 0
               && H5Dwrite(points.get(), H5T_NATIVE_INT32, single.get(), space.get(), H5P_DEFAULT, &unwritten) >= 0;
    }));
    QString error;
    const std::unique_ptr<Hdf5Recording> recording = Hdf5Recording::open(path("rec.h5"), &error);
    QVERIFY2(recording, qPrintable(error));
    // The three appended rows are not counted, while rows 2 and 4 inside the file still are.
    QCOMPARE(recording->profileCount(), qint64(5));
    Hdf5Profile profile;
    QVERIFY(recording->readProfile(2, profile, &error));
    QVERIFY(profile.x.isEmpty());
    QVERIFY(recording->readProfile(4, profile, &error));
    QCOMPARE(profile.x.size(), 12);
}

void Hdf5RecordingTest::refusesWhatIsNoRecording_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << "missing" << "could not be read";
    QTest::newRow("empty") << "empty" << "it is no HDF5 file";
    QTest::newRow("text recording") << "text" << "it is no HDF5 file";
    QTest::newRow("cut short") << "cut" << "could not be opened";
    QTest::newRow("HDF5 of another kind") << "other" << "it has no attribute format = \"orvane-profiles\"";
    QTest::newRow("newer format") << "newer" << "format 2 by a newer program";
    QTest::newRow("no z") << "no z" << "it has no dataset z";
    QTest::newRow("x of one dimension") << "flat x" << "its dataset x is not";
    QTest::newRow("points of floats") << "float points" << "its dataset points is not";
    QTest::newRow("results without length") << "text result" << "its dataset result is not";
    QTest::newRow("too many columns") << "wide" << "room for 10001 points";
}

void Hdf5RecordingTest::refusesWhatIsNoRecording()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    // Every kind except missing, empty, text and other starts from a 40-profile fixture and
    // changes one thing in it. The error must name the file as well as the reason.
    const QString file = path("rec.h5");
    if (kind == "empty") {
        QVERIFY(putFile(file, QByteArray()));
    } else if (kind == "text") {
        QVERIFY(writeGrooveRecording(file, 3, 10));
    } else if (kind == "other") {
        hdf5::quietErrors();
        const Handle made(H5Fcreate(QFile::encodeName(file).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
        const hsize_t dims[2] = {4, 4};
        QVERIFY(made && replaceDataset(made.get(), "data", H5T_NATIVE_FLOAT, 2, dims));
    } else if (kind != "missing") {
        QVERIFY(writeFixture(file, 40));
    }
    // Shapes for the replacement datasets: one dimension of 40 rows, and 40 rows of 10001 columns.
    const hsize_t flat[1] = {40};
    const hsize_t wide[2] = {40, 10001};
    if (kind == "cut") {
        QFile cut(file);
        // Halving the file keeps its start but loses the rest.
        QVERIFY(cut.resize(cut.size() / 2));
    } else if (kind == "newer") {
        QVERIFY(alter(file, [](hid_t f) { return setVersion(f, 2); }));
    } else if (kind == "no z") {
        QVERIFY(alter(file, [](hid_t f) { return H5Ldelete(f, hdf5layout::kZ, H5P_DEFAULT) >= 0; }));
    } else if (kind == "flat x") {
        QVERIFY(alter(file, [&](hid_t f) { return replaceDataset(f, hdf5layout::kX, H5T_NATIVE_FLOAT, 1, flat); }));
    } else if (kind == "float points") {
        QVERIFY(alter(file, [&](hid_t f) {
            return replaceDataset(f, hdf5layout::kPoints, H5T_NATIVE_FLOAT, 1, flat);
        }));
    } else if (kind == "text result") {
        QVERIFY(alter(file, [&](hid_t f) {
            const Handle type(H5Tcopy(H5T_C_S1));
            H5Tset_size(type.get(), H5T_VARIABLE);
            return replaceDataset(f, hdf5layout::kResult, type.get(), 1, flat);
        }));
    } else if (kind == "wide") {
        // Both x and z get the same wide shape, so they still agree with each other and the
        // refusal can name the width.
        QVERIFY(alter(file, [&](hid_t f) { return replaceDataset(f, hdf5layout::kZ, H5T_NATIVE_FLOAT, 2, wide); }));
        QVERIFY(alter(file, [&](hid_t f) { return replaceDataset(f, hdf5layout::kX, H5T_NATIVE_FLOAT, 2, wide); }));
    }
    QString error;
    QVERIFY(!Hdf5Recording::open(file, &error));
    QVERIFY2(error.contains(file) && error.contains(says), qPrintable(error));
}

void Hdf5RecordingTest::textHdf5TextGivesTheSameBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dataMode");
    QTest::newRow("millimetre") << "profile_mm_20240301-101500.txt" << 4;
    QTest::newRow("pixel") << "profile_pixel_20240301-101500.txt" << 2;
    QTest::newRow("product") << "profile_mm_20240301-101501.txt" << 9;
    QTest::newRow("no profiles") << "profile_mm_20240301-101502.txt" << 4;
}

// The recorder's text recordings: to HDF5 and back, byte for byte. The HDF5
// file says its receive times are not known and keeps the text's numbers as
// the sequence.
void Hdf5RecordingTest::textHdf5TextGivesTheSameBytes()
{
    QFETCH(QString, name);
    QFETCH(int, dataMode);
    const QString text = path(name);
    int profiles = 0;
    // The groove writer gives 400 profiles of 300 points. That is 7 whole chunks of 54 (378
    // profiles) and 22 more.
    if (dataMode == 4 && !name.endsWith("502.txt")) {
        // Whole chunks of 54 profiles and a part of one.
        profiles = 400;
        QVERIFY(writeGrooveRecording(text, profiles, 300));
    } else {
        RecordingWriter writer;
        QVERIFY(startRecording(writer, text));
        // Profile k has 2k + 1 points, and every fourth z is 0. In pixel mode x is a whole number
        // and z a multiple of 0.0625.
        profiles = name.endsWith("502.txt") ? 0 : 25;
        for (int k = 0; k < profiles; ++k) {
            QVector<double> x, z;
            for (int i = 0; i < 2 * k + 1; ++i) {
                x << (dataMode == 2 ? 100.0 + i : -12.5 + 0.137 * i - 1e-4);
                z << (i % 4 == 3 ? 0.0 : dataMode == 2 ? (k * 40 + i) * 0.0625 : 30.0 - 0.0001 * k * i);
            }
            QVERIFY(dataMode == 9 ? writer.writeProduct(x, z, "Phi=1.25 Error=0 DiffAngle=" + QByteArray::number(k))
                                  : writer.writeProfile(x, z));
        }
        writer.stop();
    }
    const RecordingConversionResult toHdf5 = convertRecording(text, path("rec.h5"));
    QVERIFY2(toHdf5.converted(), qPrintable(toHdf5.error));
    QCOMPARE(toHdf5.profiles, qint64(profiles));
    // The recorder's own text needs no renumbering, loses no precision and drops no lines.
    QCOMPARE(toHdf5.renumbered + toHdf5.inexactValues + toHdf5.droppedLines, qint64(0));
    const RecordingConversionResult back = convertRecording(path("rec.h5"), path("back.txt"));
    QVERIFY2(back.converted(), qPrintable(back.error));
    QCOMPARE(fileBytes(path("back.txt")), fileBytes(text));

    const Hdf5Readback h5py = readHdf5Back(path("rec.h5"));
    QVERIFY2(h5py.ok, qPrintable(h5py.error));
    // A text recording carries no receive times, so the converted file must say they are unknown.
    QCOMPARE(h5py.attrs["receive_times_known"].toInt(), 0);
    QCOMPARE(h5py.attrs["data_mode"].toInt(), dataMode);
    QCOMPARE(h5py.attrs["unit"].toString(), dataMode == 2 ? QStringLiteral("pixel") : QStringLiteral("mm"));
    QVERIFY(!h5py.attrs.contains("start_time") && !h5py.attrs.contains("roi_x_mm"));
    QCOMPARE(h5py.rows.size(), profiles);
    for (int k = 0; k < profiles; ++k)
        QCOMPARE(h5py.rows[k].toObject()["sequence"].toInt(), k);
    // Only the three expected files are in the folder: no temporary files are left from either
    // conversion.
    QCOMPARE(filesIn(m_dir->path()), QStringList({"back.txt", name, "rec.h5"}));
}

// What a hand-made text holds that HDF5 cannot keep as it was is counted.
void Hdf5RecordingTest::conversionSaysWhatItCannotKeep()
{
    QVERIFY(putFile(path("rec.txt"), "1.000; 0; 2.000;\n"
                                        "1.23456; 0; 2.000;\n"    // more decimals
                                        "1.000; 2; 20000.001;\n"  // numbered 2 at place 1; too large for a float
                                        "1.000; 3; 2.000;\n"
                                        "a text after a profile without one\n"));
    const RecordingConversionResult result = convertRecording(path("rec.txt"), path("rec.h5"));
    QVERIFY2(result.converted(), qPrintable(result.error));
    // The losses are only counted: the conversion still succeeds with 3 profiles.
    QCOMPARE(result.profiles, qint64(3));
    QCOMPARE(result.renumbered, qint64(2));
    QCOMPARE(result.inexactValues, qint64(2));
    QCOMPARE(result.droppedLines, qint64(1));
}

void Hdf5RecordingTest::failedConversionLeavesNoFile_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("no recording") << "OrvanePar.txt" << "out.h5" << int(RecordingConversionResult::InputUnreadable)
                                   << "its first line is not the point";
    QTest::newRow("missing") << "gone.h5" << "out.txt" << int(RecordingConversionResult::InputUnreadable)
                             << "gone.h5";
    QTest::newRow("no folder") << "rec.txt" << "gone/out.h5" << int(RecordingConversionResult::OutputFailed)
                               << "gone";
    // An output ending other than .h5 is refused before anything is read, and the message names
    // .h5.
    QTest::newRow("ending") << "rec.txt" << "out.hdf" << int(RecordingConversionResult::BadRequest) << ".h5";
    // Writing onto the input itself is refused.
    QTest::newRow("itself") << "rec.txt" << "rec.txt" << int(RecordingConversionResult::BadRequest) << "replaced";
    QTest::newRow("cancelled") << "rec.txt" << "out.h5" << int(RecordingConversionResult::Cancelled) << "cancelled";
    QTest::newRow("cancelled from HDF5") << "rec.h5" << "out.txt" << int(RecordingConversionResult::Cancelled)
                                         << "cancelled";
}

// Nothing is left but what was there, an older output as it was.
void Hdf5RecordingTest::failedConversionLeavesNoFile()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, status);
    QFETCH(QString, says);
    QVERIFY(writeGrooveRecording(path("rec.txt"), 300, 200));
    QVERIFY(convertRecording(path("rec.txt"), path("rec.h5")).converted());
    // A parameter-like text that is not a recording, and older outputs whose bytes must survive
    // any failure.
    QVERIFY(putFile(path("OrvanePar.txt"), "ShutterTime=100\n"));
    QVERIFY(putFile(path("out.h5"), "older"));
    QVERIFY(putFile(path("out.txt"), "older"));
    const QStringList before = filesIn(m_dir->path());
    const RecordingConversionResult result =
        convertRecording(path(from), path(to), [](qint64 done, qint64) { return done < 100; });
    QCOMPARE(int(result.status), status);
    QVERIFY2(result.error.contains(says), qPrintable(result.error));
    QCOMPARE(filesIn(m_dir->path()), before);
    QCOMPARE(fileBytes(path("out.h5")), QByteArray("older"));
    QCOMPARE(fileBytes(path("out.txt")), QByteArray("older"));
}

void Hdf5RecordingTest::exportProgramConverts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // The recording has 20 profiles of 50 points, so the cloud row expects 1000 points.
    QTest::newRow("to HDF5") << QStringList{"rec.txt", "out.h5"} << 0 << "20 profiles written to out.h5";
    QTest::newRow("to text") << QStringList{"rec.h5", "out.txt"} << 0 << "20 profiles written to out.txt";
    // Asking for a pitch when the output is a recording ends with status 2, and the message names
    // the option.
    QTest::newRow("pitch is for clouds") << QStringList{"rec.txt", "out.h5", "--pitch", "2"} << 2 << "--pitch";
    QTest::newRow("HDF5 to a cloud") << QStringList{"rec.h5", "out.ply"} << 0
                                     << "1000 points of profiles 0 to 19 written to out.ply";
    QTest::newRow("not a recording") << QStringList{"out.ply", "out.h5"} << 3 << "not a recording";
}

void Hdf5RecordingTest::exportProgramConverts()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    QVERIFY(writeGrooveRecording(path("rec.txt"), 20, 50));
    QVERIFY(convertRecording(path("rec.txt"), path("rec.h5")).converted());
    // A file holding only "ply\n" is the input of the "not a recording" row, which ends with
    // status 3.
    QVERIFY(putFile(path("out.ply"), "ply\n"));
    QString err;
    QCOMPARE(runExport(m_dir->path(), arguments, &err), status);
    QVERIFY2(err.startsWith("orvane-export: ") && err.contains(says), qPrintable(err));
    // Converting to text must give back the original text exactly.
    if (arguments.last() == "out.txt")
        QCOMPARE(fileBytes(path("out.txt")), fileBytes(path("rec.txt")));
    if (arguments.last() == "out.h5" && status == 0) {
        QString error;
        const std::unique_ptr<Hdf5Recording> made = Hdf5Recording::open(path("out.h5"), &error);
        QVERIFY2(made && made->profileCount() == 20, qPrintable(error));
    }
}

void Hdf5RecordingTest::exportGivesWhatTheTextGives_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<qint64>("firstProfile");
    QTest::addColumn<qint64>("lastProfile");
    QTest::addColumn<int>("firstPoint");
    QTest::addColumn<int>("lastPoint");
    // A last profile or last point of -1 means up to the end.
    QTest::newRow("whole, CSV") << "csv" << qint64(0) << qint64(-1) << 0 << -1;
    QTest::newRow("a window, PLY") << "ply" << qint64(7) << qint64(23) << 5 << 40;
    QTest::newRow("to the end, PCD") << "pcd" << qint64(25) << qint64(-1) << 0 << -1;
    QTest::newRow("the last profile") << "csv" << qint64(29) << qint64(29) << 0 << -1;
    // The recording has profiles 0 to 29, so asking for profile 30 goes past the end and must be
    // refused in the same way from both formats.
    QTest::newRow("past the end") << "csv" << qint64(20) << qint64(30) << 0 << -1;
}

// The same profiles, points left out (z 0, x 0 beyond the region), range and
// refusal from either format; the output names its recording, which differs.
void Hdf5RecordingTest::exportGivesWhatTheTextGives()
{
    QFETCH(QString, ending);
    QFETCH(qint64, firstProfile);
    QFETCH(qint64, lastProfile);
    QFETCH(int, firstPoint);
    QFETCH(int, lastPoint);
    const QString text = path("profile_mm_20240301-101500.txt");
    {
        RecordingWriter recorder;
        QVERIFY(startRecording(recorder, text));
        QVector<double> x(60), z(60);
        for (int k = 0; k < 30; ++k) {
            for (int i = 0; i < 60; ++i) {
                // The first three x of every fourth profile and every eleventh z are 0, which
                // gives the points the export leaves out.
                x[i] = i < 3 && k % 4 == 0 ? 0.0 : -15.0 + 0.5 * i + 0.001 * k;
                z[i] = i % 11 == 10 ? 0.0 : 30.0 + 0.25 * k - 0.125 * i;
            }
            QVERIFY(recorder.writeProfile(x, z));
        }
        recorder.stop();
    }
    const QString hdf5 = path("profile_mm_20240301-101500.h5");
    QVERIFY(convertRecording(text, hdf5).converted());

    RecordingExportResult results[2];
    QByteArray clouds[2];
    const QString recordings[2] = {text, hdf5};
    for (int f = 0; f < 2; ++f) {
        RecordingExport request;
        request.recording = recordings[f];
        request.target = path(QStringLiteral("cloud%1.%2").arg(f).arg(ending));
        request.pitch = 0.5;
        request.firstProfile = firstProfile;
        request.lastProfile = lastProfile;
        request.firstPoint = firstPoint;
        request.lastPoint = lastPoint;
        results[f] = exportRecording(request);
        // The cloud names its recording, and the names differ between .txt and .h5. Replacing the
        // name with REC lets the rest be compared byte for byte.
        clouds[f] = fileBytes(request.target).replace(QFileInfo(recordings[f]).fileName().toUtf8(), "REC");
    }
    QCOMPARE(results[1].status, results[0].status);
    // The error messages must be the same once the recording's ending is swapped.
    QCOMPARE(results[1].error, results[0].error.replace(".txt", ".h5"));
    QCOMPARE(results[1].points, results[0].points);
    QCOMPARE(results[1].zeroPoints, results[0].zeroPoints);
    QCOMPARE(results[1].profiles, results[0].profiles);
    QCOMPARE(results[1].lastProfile, results[0].lastProfile);
    QCOMPARE(clouds[1], clouds[0]);
    // Every row except the one past the end must export and must have left out some points.
    if (lastProfile != 30) {
        QVERIFY(results[0].exported());
        QVERIFY(results[0].zeroPoints > 0);
    }
}

void Hdf5RecordingTest::exportRefusesWhatIsNoRecording_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("HDF5 of another kind") << "other" << "it has no attribute format = \"orvane-profiles\"";
    QTest::newRow("no z") << "no z" << "it has no dataset z";
    QTest::newRow("cut short") << "cut" << "could not be opened";
}

// As the reader refuses them, naming the file; no cloud is left.
void Hdf5RecordingTest::exportRefusesWhatIsNoRecording()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    const QString file = path("rec.h5");
    if (kind == "other") {
        hdf5::quietErrors();
        const Handle made(H5Fcreate(QFile::encodeName(file).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
        const hsize_t dims[2] = {4, 4};
        QVERIFY(made && replaceDataset(made.get(), "data", H5T_NATIVE_FLOAT, 2, dims));
    } else {
        QVERIFY(writeFixture(file, 40));
    }
    if (kind == "no z")
        QVERIFY(alter(file, [](hid_t f) { return H5Ldelete(f, hdf5layout::kZ, H5P_DEFAULT) >= 0; }));
    if (kind == "cut") {
        QFile cut(file);
        QVERIFY(cut.resize(cut.size() / 2));
    }
    RecordingExport request;
    request.recording = file;
    request.target = path("cloud.ply");
    // Export refuses these inputs with the same reasons as the reader.
    const RecordingExportResult result = exportRecording(request);
    QCOMPARE(result.status, RecordingExportResult::InputUnreadable);
    QVERIFY2(result.error.contains(file) && result.error.contains(says), qPrintable(result.error));
    // A refused export must not leave a cloud file behind.
    QVERIFY(!QFileInfo::exists(request.target));
}

QTEST_GUILESS_MAIN(Hdf5RecordingTest)
#include "tst_hdf5recording.moc"
