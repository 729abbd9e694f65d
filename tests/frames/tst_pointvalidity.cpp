// Which points of a profile count as measured: the one rule the export, the
// 3D view and the measurement share.
#include "pointvalidity.h"

#include <QtTest>

namespace {

QVector<double> numbers(const QString& text)
{
    QVector<double> values;
    for (const QString& piece : text.split(' ', Qt::SkipEmptyParts))
        values << piece.toDouble();
    return values;
}

} // namespace

class PointValidityTest : public QObject {
    Q_OBJECT
private slots:
    void rule_data()
    {
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("z");
        QTest::addColumn<bool>("millimetres");
        // One digit per point, the value markValidPoints leaves for it; for example "1011" means
        // only the second point is rejected.
        QTest::addColumn<QString>("expected");

        QTest::newRow("all measured") << "-1 -0.5 0.5 1" << "3 3 3 3" << true << "1111";
        QTest::newRow("z clipped") << "-1 -0.5 0.5 1" << "3 0 3 3" << true << "1011";
        QTest::newRow("x through 0") << "-0.1 0 0.1" << "3 3 3" << true << "111";
        QTest::newRow("x through 0, falling") << "0.1 0 -0.1" << "3 3 3" << true << "111";
        // In these rows, zero x values at the start or end of a millimetre profile are marked 0,
        // while zeros between nonzero points are kept.
        QTest::newRow("x clipped at both ends") << "0 0 -40 40 0" << "3 3 3 3 3" << true << "00110";
        QTest::newRow("x clipped, region all positive") << "0 10 20 0 0" << "3 3 3 3 3" << true << "01100";
        QTest::newRow("x clipped, region all negative") << "-20 -10 0" << "3 3 3" << true << "110";
        QTest::newRow("a zero after a clipped run") << "0 0 5 0 -5" << "3 3 3 3 3" << true << "00111";
        QTest::newRow("a run of zeros between signs") << "-1 0 0 1" << "3 3 3 3" << true << "1111";
        QTest::newRow("a crossing point with no height") << "-1 0 1" << "3 0 3" << true << "101";
        QTest::newRow("only zeros") << "0 0 0" << "3 3 3" << true << "000";
        QTest::newRow("one point at 0") << "0" << "3" << true << "0";
        QTest::newRow("negative zero") << "-1 -0 1" << "3 3 3" << true << "111";
        QTest::newRow("empty") << "" << "" << true << "";
        // In pixel units an x of 0 is an ordinary column, so only a z of 0 rejects a point.
        QTest::newRow("pixel x 0 is a column") << "0 1 2" << "3 3 3" << false << "111";
        QTest::newRow("pixel z 0 is not measured") << "0 1 2" << "0 3 0" << false << "010";
    }

    void rule()
    {
        QFETCH(QString, x);
        QFETCH(QString, z);
        QFETCH(bool, millimetres);
        QFETCH(QString, expected);
        const QVector<double> xs = numbers(x);
        const QVector<double> zs = numbers(z);
        // Both strings must give the same count, because one count is passed for both arrays.
        QCOMPARE(xs.size(), zs.size());
        // Seven 9s go in first, so a wrong length or any entry left unwritten would show up in
        // got.
        std::vector<unsigned char> valid(7, 9);   // whatever it held before
        markValidPoints(xs.constData(), zs.constData(), size_t(xs.size()),
                        millimetres ? ProfileUnit::Millimetre : ProfileUnit::Pixel, valid);
        QString got;
        for (unsigned char v : valid)
            got += QString::number(v);
        QCOMPARE(got, expected);
    }
};

QTEST_APPLESS_MAIN(PointValidityTest)
#include "tst_pointvalidity.moc"
