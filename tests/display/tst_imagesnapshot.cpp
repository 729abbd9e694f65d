/*
 * Checks saveImageAsBmp and suggestedImageFileName. A gray image, passed either as a QImage or as
 * a QPixmap, is expected to be written as an 8-bit indexed BMP whatever suffix the name has, to
 * replace any longer file already at that path, and to read back pixel for pixel. Saving a null
 * image, saving into a missing folder, or saving onto a full device must fail, and the error must
 * name the path. init runs before every test function, so each one gets a fresh temporary
 * directory.
 */
#include "imagesnapshot.h"

#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

class TestImageSnapshot : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writesIndexedBmp_data();
    void writesIndexedBmp();
    void failures_data();
    void failures();
    void suggestedName();

private:
    // Held by pointer so that init can replace it. The replaced directory is destroyed along with
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// A sensor image: every gray level, odd width so BMP rows need padding.
QImage grayImage()
{
    // 37 bytes of pixels per row. BMP rows are padded to a multiple of 4 bytes, so each row
    // carries 3 padding bytes.
    QImage image(37, 23, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar((y * image.width() + x) * 7 % 256);
    image.scanLine(0)[0] = 0;
    image.scanLine(0)[1] = 255;
    return image;
}

quint16 littleEndian16(const QByteArray& bytes, int at)
{
    // Reads a little-endian 16-bit field, low byte first.
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

} // namespace

void TestImageSnapshot::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestImageSnapshot::writesIndexedBmp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asPixmap");
    QTest::newRow("image, .bmp") << "shot.bmp" << false;
    QTest::newRow("pixmap, .png name") << "shot.png" << true;
}

void TestImageSnapshot::writesIndexedBmp()
{
    QFETCH(QString, name);
    QFETCH(bool, asPixmap);
    const QString path = m_dir->filePath(name);
    const QImage image = grayImage();
    // Something longer in the way is replaced.
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    QString error;
    const bool saved = asPixmap ? saveImageAsBmp(QPixmap::fromImage(image), path, &error)
                                : saveImageAsBmp(image, path, &error);
    QVERIFY2(saved, qPrintable(error));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("BM"));
    // Offset 28 is the bit-count field of the info header: 14 file-header bytes plus 14 bytes into
    // the info header.
    QCOMPARE(littleEndian16(bytes, 28), quint16(8)); // bits per pixel
    // The pixels begin after a colour table (14 + 40 header bytes before it).
    QVERIFY(littleEndian16(bytes, 10) >= 54 + 4 * 2);

    const QImage back(path, "BMP");
    // Read back as indexed, pixel() returns the palette colour. That must equal the gray image's
    // pixel, so the palette has to map each index to its own gray.
    QCOMPARE(back.format(), QImage::Format_Indexed8);
    QCOMPARE(back.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (back.pixel(x, y) != image.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1,%2 differs").arg(x).arg(y)));
}

void TestImageSnapshot::failures_data()
{
    QTest::addColumn<bool>("nullImage");
    QTest::addColumn<QString>("name");
    QTest::newRow("no image yet") << true << "shot.bmp";
    QTest::newRow("missing folder") << false << "nowhere/shot.bmp";
    // Writes to /dev/full fail for lack of space. The row is skipped on systems without it.
    QTest::newRow("full disk") << false << "/dev/full";
}

void TestImageSnapshot::failures()
{
    QFETCH(bool, nullImage);
    QFETCH(QString, name);
    if (name.startsWith("/dev/") && !QFile::exists(name))
        QSKIP("no /dev/full here");
    // Absolute names are used as given. Others go into the temporary directory.
    const QString path = name.startsWith('/') ? name : m_dir->filePath(name);
    QString error;
    QVERIFY(!saveImageAsBmp(nullImage ? QImage() : grayImage(), path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // A failed save into the directory must leave no file behind. /dev/full is not checked,
    // because it exists anyway.
    if (!name.startsWith('/'))
        QVERIFY(!QFile::exists(path));
}

void TestImageSnapshot::suggestedName()
{
    const QDateTime now(QDate(2025, 12, 31), QTime(23, 59, 58));
    // The name is the folder, then "image_", the local time as yyyyMMdd-hhmmss, and ".bmp".
    QCOMPARE(suggestedImageFileName("/data", now), QString("/data/image_20251231-235958.bmp"));
}

QTEST_MAIN(TestImageSnapshot)
#include "tst_imagesnapshot.moc"
