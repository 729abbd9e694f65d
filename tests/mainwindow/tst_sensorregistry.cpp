// The sensor registry in its settings file, and the folder the file lives in.
#include "datadirectory.h"
#include "sensorregistry.h"
#include "testfiles.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fileText(const QString& path)
{
    // The whole file decoded as UTF-8, compared against the exact expected text.
    return QString::fromUtf8(fileBytes(path));
}

NewSensorEntry entry(const QString& name, const QString& address = QStringLiteral("127.0.0.1"), int port = 1096)
{
    NewSensorEntry e;
    e.name = name;
    // The address is split at the dots into four fields; parts.value gives an empty string for a
    // missing field, so "10.0.0." leaves the fourth field empty and "10.0..9" the third.
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        e.addressParts[i] = parts.value(i);
    e.port = port;
    return e;
}

// Makes a file refuse writes the way the operator meets it: read-only
// permissions, or, for root, which permissions do not stop, the immutable
// attribute. Undone when destroyed.
class WriteProtection {
public:
    // Without root, both the file and its folder are made read-only, so creating or renaming files
    // in the folder is refused as well; the protection is active only if both chmod calls succeed.
    explicit WriteProtection(const QString& file) : path(file), folder(QFileInfo(file).absolutePath())
    {
        if (geteuid() != 0) {
            active = ::chmod(QFile::encodeName(path), 0444) == 0 && ::chmod(QFile::encodeName(folder), 0555) == 0;
            // Set even when chmod fails, so the destructor always puts the permissions back.
            byPermissions = true;
        } else {
            // As root, chattr +i must exit with 0 for the protection to count as active.
            active = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        }
    }
    ~WriteProtection()
    {
        if (byPermissions) {
            ::chmod(QFile::encodeName(folder), 0755);
            ::chmod(QFile::encodeName(path), 0644);
        } else if (active) {
            // The attribute is removed only if it was set, so a failed chattr is not undone.
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        }
    }
    bool isActive() const { return active; }

private:
    QString path;
    QString folder;
    bool active = false;
    bool byPermissions = false;
};

// Keys are in the alphabetical order the registry writes them, the same layout the expected texts
// in remove_data use.
const char* const kThreeSensors = "[Sensors]\n"
                                  "NumberOfSensors=3\n"
                                  "SensorIP1=10.0.0.1\n"
                                  "SensorIP2=10.0.0.2\n"
                                  "SensorIP3=10.0.0.3\n"
                                  "SensorName1=A\n"
                                  "SensorName2=B\n"
                                  "SensorName3=C\n"
                                  "SensorPort1=1001\n"
                                  "SensorPort2=1002\n"
                                  "SensorPort3=1003\n";

} // namespace

class SensorRegistryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void noFile();
    void firstAddCreatesTheFile();
    void addRefusals_data();
    void addRefusals();
    void remove_data();
    void remove();
    void removeWithoutEntry_data();
    void removeWithoutEntry();
    void fewerNamesThanCount();
    void ranges();
    void refusedWriteChangesNothing();
    void refusedWriteIsNotKeptForLater();
    void dataDirectory_data();
    void dataDirectory();

private:
    // A fresh temporary folder for each test; init() replaces it, which deletes the previous one.
    std::unique_ptr<QTemporaryDir> dir;
    QString ini;
};

void SensorRegistryTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The settings file is named inside the given folder, and the name is checked here once for
    // every test.
    ini = SensorRegistry::settingsFileIn(dir->path());
    QCOMPARE(ini, dir->path() + "/3DSensor.ini");
}

void SensorRegistryTest::noFile()
{
    SensorRegistry registry(ini);
    registry.load();
    QCOMPARE(registry.sensorCount(), 0);
    QVERIFY(registry.sensorNames().isEmpty());
    // Out-of-range rows, including -1, give empty address and port strings instead of failing.
    QCOMPARE(registry.entryAddress(0).address, QString());
    QCOMPARE(registry.entryAddress(-1).port, QString());
    const ProfileRanges zeros{};
    QCOMPARE(registry.readRanges(), zeros);
    // Loading a missing file does not create it.
    QVERIFY(!QFile::exists(ini));
}

void SensorRegistryTest::firstAddCreatesTheFile()
{
    SensorRegistry registry(ini);
    registry.load();
    const RegistryChange change = registry.addSensor(entry("Simulator", "127.0.0.1", 1096));
    QVERIFY(change.changed);
    QCOMPARE(change.currentRow, 0);
    QCOMPARE(change.message.kind, OperatorMessage::Information);
    QCOMPARE(change.message.title, QStringLiteral("Orvane"));
    QCOMPARE(change.message.text, QStringLiteral("The sensor is successfully added."));
    // Keys are numbered from 1, and the count is written with them.
    QCOMPARE(fileText(ini), QStringLiteral("[Sensors]\nNumberOfSensors=1\nSensorIP1=127.0.0.1\n"
                                           "SensorName1=Simulator\nSensorPort1=1096\n"));

    // The address exactly as typed; the new entry selected and shown.
    const RegistryChange second = registry.addSensor(entry("line_2", "10.007.0.1", 65535));
    QCOMPARE(second.currentRow, 1);
    // The address is stored as typed, leading zeros included, and the port as text.
    QCOMPARE(registry.entryAddress(1).address, QStringLiteral("10.007.0.1"));
    QCOMPARE(registry.entryAddress(1).port, QStringLiteral("65535"));
    QCOMPARE(registry.sensorNames(), QStringList({"Simulator", "line_2"}));

    // A second registry reading the same file sees both entries, so each add is written through at
    // once.
    SensorRegistry reread(ini);
    reread.load();
    QCOMPARE(reread.sensorCount(), 2);
    QCOMPARE(reread.sensorNames(), registry.sensorNames());
}

void SensorRegistryTest::addRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text");   // empty: accepted

    const QString incomplete = QStringLiteral("The data you give is incomplete.\nPlease fill in all the data.");
    const QString exists = QStringLiteral("The name you give is already existing.\nPlease enter another name.");
    const QString port = QStringLiteral("The port you give is out of range.\nPlease enter a port from 1 to 65535.");
    QTest::newRow("no name") << "" << "10.0.0.9" << 1096 << incomplete;
    QTest::newRow("third address field empty") << "New" << "10.0..9" << 1096 << incomplete;
    QTest::newRow("last address field empty") << "New" << "10.0.0." << 1096 << incomplete;
    QTest::newRow("existing name") << "Line_2" << "10.0.0.9" << 1096 << exists;
    // Completeness is checked before the name, so an incomplete entry with a taken name gets the
    // incomplete message.
    QTest::newRow("incomplete before existing") << "Line_2" << "10.0.0." << 1096 << incomplete;
    // Ports 1 to 65535 are accepted; 0, 65536 and 99999 are refused, and port 1 passes in the last
    // row.
    QTest::newRow("port 65536") << "New" << "10.0.0.9" << 65536 << port;
    QTest::newRow("port 99999") << "New" << "10.0.0.9" << 99999 << port;
    QTest::newRow("port 0") << "New" << "10.0.0.9" << 0 << port;
    // The name match is exact and case-sensitive: "line_2" and "Line_22" are both new names next
    // to "Line_2".
    QTest::newRow("name differing in case") << "line_2" << "10.0.0.9" << 1096 << "";
    QTest::newRow("name with a prefix in common") << "Line_22" << "10.0.0.9" << 1 << "";
}

void SensorRegistryTest::addRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, text);

    // Every row starts from a file with the single entry Line_2.
    QVERIFY(putFile(ini, "[Sensors]\nNumberOfSensors=1\nSensorIP1=10.0.0.1\nSensorName1=Line_2\nSensorPort1=1001\n"));
    const QString before = fileText(ini);
    SensorRegistry registry(ini);
    registry.load();
    const RegistryChange change = registry.addSensor(entry(name, address, port));
    if (text.isEmpty()) {
        QVERIFY(change.changed);
        QCOMPARE(registry.sensorNames(), QStringList({"Line_2", name}));
        QCOMPARE(registry.readSetting("Sensors", "NumberOfSensors"), QStringLiteral("2"));
        return;
    }
    QVERIFY(!change.changed);
    QCOMPARE(change.message.kind, OperatorMessage::Critical);
    QCOMPARE(change.message.title, QStringLiteral("Orvane"));
    QCOMPARE(change.message.text, text);
    QCOMPARE(registry.sensorNames(), QStringList({"Line_2"}));
    // A refused add leaves the file byte for byte as it was.
    QCOMPARE(fileText(ini), before);
}

void SensorRegistryTest::remove_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("file");

    // Later entries move down one number, the count drops, and the highest-numbered keys go. The
    // selection moves to the entry before the removed one, or stays on the first: rows 1, 0 and 2
    // give 0, 0 and 1.
    QTest::newRow("middle of three") << 1 << 0 << QStringList({"A", "C"})
                                     << "[Sensors]\nNumberOfSensors=2\nSensorIP1=10.0.0.1\nSensorIP2=10.0.0.3\n"
                                        "SensorName1=A\nSensorName2=C\nSensorPort1=1001\nSensorPort2=1003\n";
    QTest::newRow("first") << 0 << 0 << QStringList({"B", "C"})
                           << "[Sensors]\nNumberOfSensors=2\nSensorIP1=10.0.0.2\nSensorIP2=10.0.0.3\n"
                              "SensorName1=B\nSensorName2=C\nSensorPort1=1002\nSensorPort2=1003\n";
    QTest::newRow("last") << 2 << 1 << QStringList({"A", "B"})
                          << "[Sensors]\nNumberOfSensors=2\nSensorIP1=10.0.0.1\nSensorIP2=10.0.0.2\n"
                             "SensorName1=A\nSensorName2=B\nSensorPort1=1001\nSensorPort2=1002\n";
}

void SensorRegistryTest::remove()
{
    QFETCH(int, row);
    QFETCH(int, currentRow);
    QFETCH(QStringList, names);
    QFETCH(QString, file);

    QVERIFY(putFile(ini, kThreeSensors));
    SensorRegistry registry(ini);
    registry.load();
    const RegistryChange change = registry.removeSensor(row);
    QVERIFY(change.changed);
    QCOMPARE(change.currentRow, currentRow);
    QCOMPARE(change.message.kind, OperatorMessage::Information);
    QCOMPARE(change.message.title, QStringLiteral("Orvane"));
    QCOMPARE(change.message.text, QStringLiteral("The sensor is successfully removed."));
    QCOMPARE(registry.sensorNames(), names);
    QCOMPARE(registry.sensorCount(), 2);
    QCOMPARE(fileText(ini), file);
}

void SensorRegistryTest::removeWithoutEntry_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("row");
    // A missing file, an empty list, a negative row or a row past the end must change nothing and
    // show no message.
    QTest::newRow("no file, no row") << QByteArray() << -1;
    QTest::newRow("no file, row 0") << QByteArray() << 0;
    QTest::newRow("count 0") << QByteArray("[Sensors]\nNumberOfSensors=0\n") << 0;
    QTest::newRow("entries, no row") << QByteArray(kThreeSensors) << -1;
    QTest::newRow("row beyond the list") << QByteArray(kThreeSensors) << 3;
}

void SensorRegistryTest::removeWithoutEntry()
{
    QFETCH(QByteArray, file);
    QFETCH(int, row);
    // An empty file column means no file is written for that row.
    if (!file.isEmpty())
        QVERIFY(putFile(ini, file));
    const QString before = fileText(ini);
    SensorRegistry registry(ini);
    registry.load();
    const QStringList names = registry.sensorNames();
    const RegistryChange change = registry.removeSensor(row);
    QVERIFY(!change.changed);
    QVERIFY(change.message.isNone());
    QCOMPARE(registry.sensorNames(), names);
    QCOMPARE(fileText(ini), before);   // in particular no key numbered 0, no count of -1
}

void SensorRegistryTest::fewerNamesThanCount()
{
    // The count says 3 but names exist only for 1, 3 and 4. Names are read by number up to the
    // count, missing numbers read as empty, and SensorName4 lies beyond the count.
    QVERIFY(putFile(ini, "[Sensors]\nNumberOfSensors=3\nSensorName1=A\nSensorName3=C\nSensorName4=D\n"
                   "SensorIP1=10.0.0.1\nSensorPort1=1001\n"));
    SensorRegistry registry(ini);
    registry.load();
    QCOMPARE(registry.sensorNames(), QStringList({"A", "", "C"}));
    QCOMPARE(registry.entryAddress(0).address, QStringLiteral("10.0.0.1"));
    // There is no SensorIP2, and row 3 is past the count of 3.
    QCOMPARE(registry.entryAddress(1).address, QString());
    QCOMPARE(registry.entryAddress(3).address, QString());

    // Removing the nameless entry moves C up and drops the keys of number 3.
    QVERIFY(registry.removeSensor(1).changed);
    QCOMPARE(registry.sensorNames(), QStringList({"A", "C"}));
    QCOMPARE(registry.readSetting("Sensors", "SensorName2"), QStringLiteral("C"));
    QCOMPARE(registry.readSetting("Sensors", "SensorName3"), QString());
    // A key numbered beyond the count is left in the file, untouched by the renumbering.
    QCOMPARE(registry.readSetting("Sensors", "SensorName4"), QStringLiteral("D"));
    QCOMPARE(registry.readSetting("Sensors", "NumberOfSensors"), QStringLiteral("2"));
}

void SensorRegistryTest::ranges()
{
    // Ranges can be written without load(); the file is created holding only the [Range] group.
    SensorRegistry registry(ini);
    // Values are written with six significant digits: 0.1 + 0.2 becomes 0.3, 1/3 becomes 0.333333
    // and 123456789 becomes 1.23457e+08. The array order runs pixel lower and upper X, pixel lower
    // and upper Y, then the same for millimetres.
    const ProfileRanges written = {0.1 + 0.2, 752.5, 0.0, 1e8, -3.25, 1.0 / 3.0, -0.0001234567, 123456789.0};
    QVERIFY(registry.writeRanges(written));
    QCOMPARE(fileText(ini), QStringLiteral("[Range]\n"
                                           "LastProfileMMLowerX=-3.25\n"
                                           "LastProfileMMLowerY=-0.000123457\n"
                                           "LastProfileMMUpperX=0.333333\n"
                                           "LastProfileMMUpperY=1.23457e+08\n"
                                           "LastProfilePixelLowerX=0.3\n"
                                           "LastProfilePixelLowerY=0\n"
                                           "LastProfilePixelUpperX=752.5\n"
                                           "LastProfilePixelUpperY=1e+08\n"));
    const ProfileRanges read = registry.readRanges();
    QCOMPARE(read[PixelLowerX], 0.3);
    QCOMPARE(read[PixelUpperX], 752.5);
    QCOMPARE(read[PixelUpperZ], 1e8);
    // Reading gives back the rounded text, not the value first written.
    QCOMPARE(read[MillimetreUpperX], 0.333333);
    QCOMPARE(read[MillimetreUpperZ], 1.23457e8);

    // A value that cannot be parsed, or a missing key, reads as 0.
    QVERIFY(putFile(ini, "[Range]\nLastProfileMMLowerX=abc\nLastProfileMMUpperX=12.5\n"));
    const ProfileRanges partial = registry.readRanges();
    QCOMPARE(partial[MillimetreLowerX], 0.0);
    QCOMPARE(partial[MillimetreUpperX], 12.5);
    QCOMPARE(partial[PixelLowerX], 0.0);
}

// A folder where the file should be: every write fails, whoever runs the test.
void SensorRegistryTest::refusedWriteChangesNothing()
{
    QVERIFY(putFile(ini, "[Sensors]\nNumberOfSensors=2\nSensorName1=A\nSensorName2=B\n"));
    SensorRegistry registry(ini);
    registry.load();
    // The file is swapped for a folder after load(), so the registry still holds A and B in memory
    // while every write fails.
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkdir(ini));

    const auto checkRefused = [&](const RegistryChange& change) {
        QVERIFY(!change.changed);
        QCOMPARE(change.message.kind, OperatorMessage::Critical);
        QCOMPARE(change.message.title, QStringLiteral("Orvane"));
        // The message names the file with native separators and then gives the reason.
        QVERIFY2(change.message.text.startsWith("The registry file " + QDir::toNativeSeparators(ini)
                                                + " could not be written:\nA folder has the file's name."),
                 qPrintable(change.message.text));
        // After the refusal the in-memory list and count still match the file as loaded.
        QCOMPARE(registry.sensorNames(), QStringList({"A", "B"}));
        QCOMPARE(registry.sensorCount(), 2);
    };
    checkRefused(registry.addSensor(entry("C")));
    checkRefused(registry.removeSensor(0));
    QString failure;
    // writeRanges reports through its return value and puts the same reason in the optional
    // out-parameter.
    QVERIFY(!registry.writeRanges(ProfileRanges{}, &failure));
    QCOMPARE(failure, QStringLiteral("A folder has the file's name."));
}

// The file the operator cannot write: the reason is the system's, and the
// refused value is not stored later by some other write.
void SensorRegistryTest::refusedWriteIsNotKeptForLater()
{
    QVERIFY(putFile(ini, "[Sensors]\nNumberOfSensors=1\nSensorIP1=10.0.0.1\nSensorName1=A\nSensorPort1=1001\n"));
    SensorRegistry registry(ini);
    registry.load();
    {
        // Scoped so the destructor lifts the protection before the write that follows the block.
        WriteProtection protection(ini);
        if (!protection.isActive())
            QSKIP("cannot make a file read-only here");
        const RegistryChange add = registry.addSensor(entry("Ghost"));
        QVERIFY(!add.changed);
        // The reason is the system's own text; either wording is accepted, since it depends on
        // whether permissions or the immutable attribute refused the write.
        QVERIFY2(add.message.text.contains("Permission denied") || add.message.text.contains("not permitted"),
                 qPrintable(add.message.text));
        QVERIFY(!registry.removeSensor(0).changed);
        QCOMPARE(registry.sensorNames(), QStringList({"A"}));
        // The refused entry is not kept in memory either.
        QCOMPARE(registry.readSetting("Sensors", "SensorName2"), QString());
        QCOMPARE(registry.readSetting("Sensors", "SensorName1"), QStringLiteral("A"));
    }
    // With the file writable again, a later write stores the ranges and leaves [Sensors] with only
    // A, so the refused Ghost entry is not written out by this later call.
    QVERIFY(registry.writeRanges(ProfileRanges{}));
    const QString text = fileText(ini);
    QVERIFY2(text.startsWith("[Range]\n") && text.endsWith("[Sensors]\nNumberOfSensors=1\nSensorIP1=10.0.0.1\n"
                                                           "SensorName1=A\nSensorPort1=1001\n"),
             qPrintable(text));
}

void SensorRegistryTest::dataDirectory_data()
{
    QTest::addColumn<QString>("working");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");

    // In the rows, each "program" in the path, in any case, is dropped, and the result is used
    // only if that folder exists: "/programs/x" becomes "/s/x". The working folder itself is kept
    // when the shorter folder is missing or the word does not occur.
    QTest::newRow("lower case, folder there") << "/programs/x" << QStringList({"/s/x"}) << "/s/x";
    QTest::newRow("any case, twice") << "/ProGram Files/proGRAM/x" << QStringList({"/ Files//x"})
                                     << "/ Files//x";
    QTest::newRow("folder not there") << "/programs/y" << QStringList({"/programs/y"}) << "/programs/y";
    QTest::newRow("no such word") << "/data/run" << QStringList({"/data/run"}) << "/data/run";
}

void SensorRegistryTest::dataDirectory()
{
    QFETCH(QString, working);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    // Every path is put under the temporary folder, so the existence checks use real folders on
    // disk.
    for (const QString& folder : existing)
        QVERIFY(QDir().mkpath(dir->path() + folder));
    QCOMPARE(dataDirectoryFor(dir->path() + working), dir->path() + expected);
}

QTEST_GUILESS_MAIN(SensorRegistryTest)
#include "tst_sensorregistry.moc"
