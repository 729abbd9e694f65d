/*
 * Checks the parameter-file helpers on real files in a fresh temporary folder. Reading turns CRLF
 * into LF and ends the last line, and the text keeps its comments until StripComments removes
 * them, ahead of SensorParameterExchange. Writing replaces the whole file and adds one more line
 * end, and a failed read or write names the path, then a reason, and touches neither the output
 * nor the file. Dock titles and default names are checked as plain string functions, and m_dir,
 * replaced by init, is the only shared state.
 */
#include "filelimit.h"
#include "parametercodec.h"
#include "parameterfile.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestParameterFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readEndsEveryLine_data();
    void readEndsEveryLine();
    void commentsReachStripComments();
    void writeReplacesContent();
    void failuresNameFileAndReason_data();
    void failuresNameFileAndReason();
    void failedWriteKeepsOldFile();
    void dockTitles_data();
    void dockTitles();
    void defaultNames();

private:
    // Resolves a name in the current temporary folder, so it has meaning only after init has
    // created m_dir.
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestParameterFile::init()
{
    // QtTest calls init before every test function and every data row, so each row starts in an
    // empty folder; the mkdir of "folder" in failuresNameFileAndReason succeeds in every row only
    // because of this.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestParameterFile::readEndsEveryLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // For example "GainVal=5\nLaserMode=1" reads as "GainVal=5\nLaserMode=1\n": the read adds the
    // missing final line end.
    QTest::newRow("last line without line end") << QByteArray("GainVal=5\nLaserMode=1") << "GainVal=5\nLaserMode=1\n";
    QTest::newRow("CRLF") << QByteArray("GainVal=5\r\nLaserMode=1\r\n") << "GainVal=5\nLaserMode=1\n";
    QTest::newRow("blank lines kept") << QByteArray("a\n\n\nb\n") << "a\n\n\nb\n";
    QTest::newRow("empty file") << QByteArray() << "";
}

void TestParameterFile::readEndsEveryLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QVERIFY(putFile(pathOf("p.txt"), bytes));
    // The placeholder shows that the read assigns its result: for the empty-file row, a read that
    // left the output alone would fail the compare.
    QString read = "untouched", error;
    QVERIFY2(readParameterFile(pathOf("p.txt"), &read, &error), qPrintable(error));
    QCOMPARE(read, text);
}

// The read text keeps its comments for StripComments; a comment on the last
// line goes too, because the read gives that line its line end.
void TestParameterFile::commentsReachStripComments()
{
    QVERIFY(putFile(pathOf("p.txt"), "GainVal=64 # gain\n# whole line\r\nLaserMode=1 # last"));
    QString text;
    QVERIFY(readParameterFile(pathOf("p.txt"), &text, nullptr));
    QCOMPARE(text, QString("GainVal=64 # gain\n# whole line\nLaserMode=1 # last\n"));
    StripComments(text);
    // Only the text from each '#' to its line end goes; the blank before it and every line end
    // stay, so the whole-line comment becomes an empty line.
    QCOMPARE(text, QString("GainVal=64 \n\nLaserMode=1 \n"));

    SensorParameterSet set;
    // The stripped text, trailing blanks and empty line included, still parses into GainVal 64 and
    // LaserMode 1.
    SensorParameterExchange(set, 3, text, false);
    QCOMPARE(set.GainVal, 64);
    QCOMPARE(set.LaserMode, 1);
}

void TestParameterFile::writeReplacesContent()
{
    // The old content, over 5000 bytes, is longer than the new text, so a write that overwrote in
    // place without truncating would leave old bytes for the compare below to catch.
    QVERIFY(putFile(pathOf("p.txt"), QByteArray(5000, 'x') + "\nOldKey=1\n"));
    QString error;
    QVERIFY2(writeParameterFile(pathOf("p.txt"), "GainVal=7\nLaserMode=0\n", &error), qPrintable(error));
    QCOMPARE(fileBytes(pathOf("p.txt")), QByteArray("GainVal=7\nLaserMode=0\n\n"));

    // What is written reads back as it was, plus the extra line end.
    QString text;
    QVERIFY(readParameterFile(pathOf("p.txt"), &text, nullptr));
    QCOMPARE(text, QString("GainVal=7\nLaserMode=0\n\n"));
}

void TestParameterFile::failuresNameFileAndReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reading");
    QTest::newRow("read missing file") << "missing.txt" << true;
    QTest::newRow("read a folder") << "folder" << true;
    QTest::newRow("write into missing folder") << "nowhere/p.txt" << false;
    QTest::newRow("write over a folder") << "folder" << false;
}

void TestParameterFile::failuresNameFileAndReason()
{
    QFETCH(QString, name);
    QFETCH(bool, reading);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QString path = pathOf(name);
    QString text = "untouched", error;
    const bool ok = reading ? readParameterFile(path, &text, &error) : writeParameterFile(path, "GainVal=1\n", &error);
    QVERIFY(!ok);
    QCOMPARE(text, QString("untouched"));
    QVERIFY2(error.contains(path), qPrintable(error));
    // The reason follows the name.
    QVERIFY2(error.section(path, 1).trimmed().size() > 3, qPrintable(error));
    // A failure creates nothing: the folder stays a folder and a missing path stays missing.
    QVERIFY(QFileInfo(path).isDir() || !QFileInfo::exists(path));
}

void TestParameterFile::failedWriteKeepsOldFile()
{
#ifdef ORVANE_HAVE_FILE_SIZE_LIMIT
    QVERIFY(putFile(pathOf("p.txt"), "GainVal=1\n"));
    QString error;
    bool ok = true;
    {
        // A limit of 4096 bytes against 20000 characters makes the write exceed it; the braces end
        // the FileSizeLimit before the checks run.
        FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        ok = writeParameterFile(pathOf("p.txt"), QString(20000, 'y'), &error);
    }
    QVERIFY(!ok);
    QVERIFY2(error.contains(pathOf("p.txt")), qPrintable(error));
    QCOMPARE(fileBytes(pathOf("p.txt")), QByteArray("GainVal=1\n"));
    // Nothing is left beside it either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"p.txt"});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestParameterFile::dockTitles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sensorTitle");
    QTest::addColumn<QString>("productTitle");
    // The sensor title drops every ".ini" from the file name and the product title every ".txt",
    // leaving the folders alone: "/data/a.ini.txt" gives "a.txt" and "a.ini".
    QTest::newRow("run1.txt") << "/data/run1.txt" << "Sensor Settings: run1.txt" << "Product Parameters: run1";
    QTest::newRow("a.ini.txt") << "/data/a.ini.txt" << "Sensor Settings: a.txt" << "Product Parameters: a.ini";
    QTest::newRow("every occurrence") << "/data/x.ini.ini" << "Sensor Settings: x" << "Product Parameters: x.ini.ini";
    QTest::newRow("only the name counts") << "/set.ini/p.txt/b.txt.txt" << "Sensor Settings: b.txt.txt" << "Product Parameters: b";
}

void TestParameterFile::dockTitles()
{
    QFETCH(QString, path);
    QFETCH(QString, sensorTitle);
    QFETCH(QString, productTitle);
    QCOMPARE(sensorSettingsDockTitle(path), sensorTitle);
    QCOMPARE(productParametersDockTitle(path), productTitle);
}

void TestParameterFile::defaultNames()
{
    QCOMPARE(defaultSensorSettingsFile("/data"), QString("/data/OrvanePar.txt"));
    QCOMPARE(defaultProductParameterFile("/data"), QString("/data/ProdPar.txt"));
}

QTEST_GUILESS_MAIN(TestParameterFile)
#include "tst_parameterfile.moc"
