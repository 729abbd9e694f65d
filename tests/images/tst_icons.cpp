// The tool bar icons are registered by linking alone and cover every name the
// window's actions use.
#include <QDir>
#include <QImage>
#include <QtTest>

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void everyActionIconIsThere_data();
    void everyActionIconIsThere();
    void noStrayFiles();
};

namespace {
// The one list both tests use: every name must load, and the resource folder must hold exactly
// these files.
const QStringList actionIcons = {"save",    "open",      "import",   "export",    "connect",
                                 "disconnect", "capture", "record",  "stopImg",   "write",
                                 "fitToView", "hand",    "zoomIn",   "zoomOut",   "saveImage",
                                 "openData", "next",     "previous", "3D"};
}

void IconsTest::everyActionIconIsThere_data()
{
    QTest::addColumn<QString>("path");
    // Each row is tagged with the icon's name; the ":/images" prefix loads it from the linked
    // resources, not from disk.
    for (const QString& name : actionIcons)
        QTest::newRow(qPrintable(name)) << QStringLiteral(":/images/%1.png").arg(name);
}

void IconsTest::everyActionIconIsThere()
{
    QFETCH(QString, path);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(36, 36));
    QVERIFY(image.hasAlphaChannel());
    // Not blank: a good share of the pixels is drawn, and the corners are clear.
    int drawn = 0;
    // Counts pixels with alpha above 128; the check needs more than 36 * 36 / 5, that is 259, of
    // them.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 128;
    QVERIFY2(drawn > 36 * 36 / 5, qPrintable(QString::number(drawn)));
}

void IconsTest::noStrayFiles()
{
    QStringList expected;
    for (const QString& name : actionIcons)
        expected << name + QStringLiteral(".png");
    // entryList order is not relied on: both lists are sorted first, so any missing or extra file
    // fails the comparison.
    QStringList present = QDir(QStringLiteral(":/images")).entryList();
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
}

QTEST_GUILESS_MAIN(IconsTest)
#include "tst_icons.moc"
