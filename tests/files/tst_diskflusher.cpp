// The flusher the point cloud writer syncs with on the way: what it reports
// decides whether a file whose flush failed may take its name.
#include "diskflusher.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class DiskFlusherTest : public QObject {
    Q_OBJECT
private slots:
    void flushesWhileWritten();
    void reportsTheFirstError_data();
    void reportsTheFirstError();
};

// Flushes asked for between writes, many while one runs: the bytes are all
// there, in order, and nothing failed.
void DiskFlusherTest::flushesWhileWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("flushed.bin")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QByteArray expected;
    {
        DiskFlusher flusher(fd);
        for (int i = 0; i < 200; ++i) {
            const QByteArray piece = QByteArray(4096, char('a' + i % 26));
            QCOMPARE(::write(fd, piece.constData(), size_t(piece.size())), ssize_t(piece.size()));
            expected += piece;
            flusher.request();
        }
        QCOMPARE(flusher.stop(), 0);
        flusher.request(); // after the stop: nothing
    }
    ::close(fd);
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == expected);
}

void DiskFlusherTest::reportsTheFirstError_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("error");
    QTest::newRow("no file") << "closed" << EBADF;
    // A pipe cannot be synced, which the final sync reports again by itself.
    QTest::newRow("cannot be synced") << "pipe" << 0;
    QTest::newRow("never asked") << "none" << 0;
}

void DiskFlusherTest::reportsTheFirstError()
{
    QFETCH(QString, target);
    QFETCH(int, error);
    int fds[2] = {-1, -1};
    QCOMPARE(::pipe(fds), 0);
    int fd = fds[1];
    if (target == QLatin1String("closed")) {
        ::close(fds[1]);
        fds[1] = -1;
    }
    DiskFlusher flusher(fd);
    if (target != QLatin1String("none")) {
        flusher.request();
        flusher.request();
    }
    QCOMPARE(flusher.stop(), error);
    QCOMPARE(flusher.stop(), error); // and again
    for (int end : fds)
        if (end >= 0)
            ::close(end);
}

QTEST_GUILESS_MAIN(DiskFlusherTest)
#include "tst_diskflusher.moc"
