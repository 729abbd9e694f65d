// Product measurement on the real window: regions trained with real mouse
// events on the window's plot, product frames ending a training, and product
// captures and recordings against a simulated or scripted sensor on loopback.
#include "framecodec.h"
#include "parametercodec.h"
#include "productresult.h"
#include "scriptedpeer.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "testframes.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace WindowTest;

namespace {

constexpr int kProfileTab = 1;          // in tWDisplay

const QString kGreen = "background-color: rgb(90, 255, 90);";
const QString kRed = "background-color: rgb(255, 90, 90);";
const Qt::Orientations kBothDrags = Qt::Horizontal | Qt::Vertical;

QCustomPlot* plot(const WindowFixture& t)
{
    return t.ui()->customPlot;
}

// The profile plot in view, as the regions are trained on it.
void showProfileTab(WindowFixture& t)
{
    t.ui()->tWDisplay->setCurrentIndex(kProfileTab);
    QTest::qWait(50);
}

// One plot unit per pixel from whole numbers, so that whole coordinates
// are whole pixels; fixed margins keep the tick labels from moving the
// axis rectangle.
void unitPerPixel(const WindowFixture& t)
{
    plot(t)->axisRect()->setAutoMargins(QCP::msNone);
    plot(t)->axisRect()->setMargins(QMargins(60, 20, 20, 50));
    plot(t)->replot();
    const QRect r = plot(t)->axisRect()->rect();
    plot(t)->xAxis->setRange(-100, -100 + r.width());
    plot(t)->yAxis->setRange(-50, -50 + r.height());
    plot(t)->replot();
}

// ProductType, PolygonNr and the two corners of a group.
QVector<double> groupValues(const WindowFixture& t, int g)
{
    const ProductParameterSet& p = t.w().productParameters;
    return {double(p.ProductType[g]), double(p.PolygonNr[g]), p.PolygonPointX[g][0], p.PolygonPointZ[g][0],
            p.PolygonPointX[g][1], p.PolygonPointZ[g][1]};
}

QPair<QPointF, QPointF> rect(const WindowFixture& t, int g)
{
    return {t.w().profilePlot->roiRect[g]->topLeft->coords(), t.w().profilePlot->roiRect[g]->bottomRight->coords()};
}

QPair<QPointF, QPointF> line(const WindowFixture& t, int g)
{
    return {t.w().profilePlot->fitLine[g]->point1->coords(), t.w().profilePlot->fitLine[g]->point2->coords()};
}

Qt::Orientations rangeDrag(const WindowFixture& t)
{
    return plot(t)->axisRect()->rangeDrag();
}

// A frame handed to a slot the way the session hands it.
void deliverProfile(WindowFixture& t, const QVector<float>& x, const QVector<float>& z)
{
    t.window().loadProfile(floatProfileFrame(x, z), 10);
}

void deliverProduct(WindowFixture& t, const QVector<float>& x, const QVector<float>& z, const QByteArray& text)
{
    t.window().loadProduct(productFrame(x, z, text), 10);
}

using Segment = QPair<QPointF, QPointF>;

const QByteArray kExampleResult = "Phi=10 Cx=0 Cy=1 B=5 Error=0 Phi=20 Cx=1 Cy=0 B=3 Error=0 DiffAngle=90.0 ";

} // namespace

class TavilonProductTest : public QObject {
    Q_OBJECT
private slots:
    void trainingOnThePlot_data();
    void trainingOnThePlot();
    void liveProfileWhileDrawing();
    void endingAnArmedTraining_data();
    void endingAnArmedTraining();
    void recordKnownProductFrames();
    void trainCaptureAndRecordAgainstTheSimulator();
};

void TavilonProductTest::trainingOnThePlot_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("rightButtonFirst");
    QTest::newRow("Train ROI 2") << 1 << QPointF(-5, 12) << QPointF(8, 30) << false;
    QTest::newRow("Train ROI 1, right to left and top to bottom") << 0 << QPointF(40, 80) << QPointF(-10, 20)
                                                                  << false;
    QTest::newRow("a right button press first is ignored") << 1 << QPointF(-5, 12) << QPointF(8, 30) << true;
}

void TavilonProductTest::trainingOnThePlot()
{
    QFETCH(int, group);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, rightButtonFirst);
    WindowFixture t(registryFor(1));
    showProfileTab(t);
    QVERIFY(t.exposed());
    unitPerPixel(t);
    const QVector<double> otherGroup = groupValues(t, 1 - group);

    t.clickVisible(group == 0 ? t.ui()->pBACTrainROI1 : t.ui()->pBACTrainROI2);
    QCOMPARE(t.window().roiTrainState(), 1);
    QCOMPARE(t.window().roiIndex(), group);
    QCOMPARE(rangeDrag(t), Qt::Orientations());
    const QCPRange xBefore = plot(t)->xAxis->range();

    if (rightButtonFirst) {
        t.plotPress(QPointF(60, 60), Qt::RightButton);
        t.plotMove(QPointF(70, 70));
        t.plotRelease(QPointF(70, 70), Qt::RightButton);
        QCOMPARE(t.window().roiTrainState(), 1);
        QCOMPARE(rect(t, group), Segment());
    }
    t.plotPress(from);
    QCOMPARE(t.window().roiTrainState(), 2);
    const QPointF via = to + QPointF(3, -2);
    t.plotMove(via);
    QCOMPARE(rect(t, group), Segment(from, via));
    t.plotRelease(to);

    QCOMPARE(t.window().roiTrainState(), 3);
    QCOMPARE(rangeDrag(t), kBothDrags);
    QCOMPARE(plot(t)->xAxis->range(), xBefore);   // the drag drew, it did not move the plot
    QCOMPARE(rect(t, group), Segment(from, to));
    QCOMPARE(groupValues(t, group), (QVector<double>{1, 2, from.x(), from.y(), to.x(), to.y()}));
    QCOMPARE(groupValues(t, 1 - group), otherGroup);
    QVERIFY(t.boxes().isEmpty());
}

// A live profile between press and release collapses the rectangle on the
// screen; the region stored is still the one drawn.
void TavilonProductTest::liveProfileWhileDrawing()
{
    WindowFixture t(registryFor(1));
    showProfileTab(t);
    QVERIFY(t.exposed());
    TavilonTestAccess& w = t.w();
    w.sensorParameters.DataMode = 4;
    w.sensorParameters.ROI_X_MM = -100;
    w.sensorParameters.ROI_DX_MM = 200;
    w.sensorParameters.ROI_Z_MM = -100;
    w.sensorParameters.ROI_DZ_MM = 200;
    w.profilePlot->fitFirstProfile = false;
    unitPerPixel(t);

    t.clickVisible(t.ui()->pBACTrainROI1);
    t.plotPress(QPointF(-5, 12));
    deliverProfile(t, {1, 2, 3}, {4, 5, 6});
    QCOMPARE(rect(t, 0), Segment());
    t.plotMove(QPointF(0, 20));
    t.plotRelease(QPointF(8, 30));
    QCOMPARE(t.window().roiTrainState(), 3);
    QCOMPARE(groupValues(t, 0), (QVector<double>{1, 2, -5, 12, 8, 30}));
    QCOMPARE(rect(t, 0), Segment(QPointF(-5, 12), QPointF(8, 30)));
}

void TavilonProductTest::endingAnArmedTraining_data()
{
    QTest::addColumn<bool>("pressedFirst");   // drawing (state 2) rather than armed (state 1)
    QTest::addColumn<bool>("byFile");         // a product file rather than a product frame
    QTest::newRow("armed, ended by a product frame") << false << false;
    QTest::newRow("drawing, ended by a product frame") << true << false;
    QTest::newRow("armed, ended by a product file") << false << true;
}

// A training ended by anything but its release leaves the plot draggable, and
// the next press on the plot starts no region.
void TavilonProductTest::endingAnArmedTraining()
{
    QFETCH(bool, pressedFirst);
    QFETCH(bool, byFile);
    WindowFixture t(registryFor(1));
    showProfileTab(t);
    QVERIFY(t.exposed());
    TavilonTestAccess& w = t.w();
    w.sensorParameters.DataMode = 9;
    w.profilePlot->fitFirstProfile = false;
    unitPerPixel(t);

    t.clickVisible(t.ui()->pBACTrainROI2);
    if (pressedFirst)
        t.plotPress(QPointF(-5, 12));
    if (byFile) {
        ProductParameterSet file;
        file.setDefaults();
        file.PolygonPointX[1][0] = 11;
        QString text;
        ProductParameterExchange(file, 1, text, false);
        const QString path = t.path("ProdPar.txt");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toLatin1());
        out.close();
        t.answers() << path;
        w.importProductAction->trigger();
        QCOMPARE(w.productParameters.PolygonPointX[1][0], 11.0f);
    } else {
        deliverProduct(t, {1, 2}, {3, 4}, kExampleResult);
        QCOMPARE(line(t, 0), Segment(QPointF(-10, 5), QPointF(10, 5)));
    }
    QCOMPARE(t.window().roiTrainState(), 3);
    QCOMPARE(rangeDrag(t), kBothDrags);
    if (pressedFirst)
        t.plotRelease(QPointF(8, 30));

    unitPerPixel(t);
    const QVector<double> stored = groupValues(t, 1);
    const double lower = plot(t)->xAxis->range().lower;
    t.plotDrag(QPointF(0, 100), QPointF(40, 100));
    QCOMPARE(t.window().roiTrainState(), 3);
    QCOMPARE(groupValues(t, 1), stored);
    QVERIFY2(plot(t)->xAxis->range().lower < lower - 30, "the left drag did not move the plot");
    QVERIFY(t.boxes().isEmpty());
}

// A scripted sensor sends a known product frame again and again; the
// recording limit is two results. The file holds, per result, the point lines
// as the plot shows them and then the text as sent; the plot shows both
// fitted lines and the angle judged against the dock.
void TavilonProductTest::recordKnownProductFrames()
{
    SensorParameterSet sensor;
    sensor.setDefaults();
    sensor.ROI_X_MM = -20;
    sensor.ROI_DX_MM = 40;
    sensor.ROI_Z_MM = 0;
    sensor.ROI_DZ_MM = 100;
    QString sensorText;
    SensorParameterExchange(sensor, 1, sensorText, false);
    const float x[] = {-20, 20.5f, 3};
    const float z[] = {5, 7, 150};
    const QByteArray frame =
        toBytes(FrameEncoder::product(1, 3, x, z, kExampleResult.toStdString()));

    ScriptedPeer peer;
    peer.replyToNextCommand();                      // 0
    peer.replyToNextCommand(sensorText.toLatin1()); // 44
    peer.replyToNextCommand();                      // 41
    peer.replyToNextCommand();                      // 43
    peer.replyToNextCommand();                      // 40
    for (int i = 0; i < 5; ++i) {
        peer.send(framedMessage(frame, 1000));
        peer.pause(120);
    }
    peer.replyToNextCommand();                      // 0 at stop

    WindowFixture t(registryFor(peer.port()));
    showProfileTab(t);
    QVERIFY(t.exposed());
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    t.click(w.connectAction);
    QCOMPARE(w.statusLineEdit->text(), QStringLiteral("Connected"));
    t.chooseMode(ProductAngle);
    ui->sBMaxNoProfileSave->setValue(2);
    ui->dsBNominalValue->setValue(90);
    ui->dsBPosTolerance->setValue(0);
    ui->dsBNegTolerance->setValue(0);

    t.click(w.recordAction);
    QCOMPARE(w.statusLineEdit->text(), QStringLiteral("Recording..."));
    QVERIFY(t.waitDrawn(3));
    QCOMPARE(t.window().savedProfileCount(), 2);
    QCOMPARE(t.window().roiTrainState(), 3);
    QCOMPARE(line(t, 0), Segment(QPointF(-10, 5), QPointF(10, 5)));
    QCOMPARE(line(t, 1), Segment(QPointF(3, -10), QPointF(3, 10)));
    QCOMPARE(ui->lineEdit->text(), QStringLiteral(" 90.00"));
    QCOMPARE(ui->lineEdit->styleSheet(), kGreen);
    QCOMPARE(ui->customPlot->graph(0)->dataCount(), 3);

    const QStringList files = recordings(t.folder());
    QCOMPARE(files.size(), 1);
    QVERIFY(files[0].startsWith("profile_mm_"));
    const QByteArray result = "-20.000; %1; 5.000;\n0.000; %1; 7.000;\n3.000; %1; 0.000;\n" + kExampleResult + "\n";
    const QString expected = QString::fromLatin1(result).arg(0) + QString::fromLatin1(result).arg(1);
    QCOMPARE(QString::fromLatin1(fileBytes(t.path(files[0]))), expected);

    t.click(w.stopAction);
    QCOMPARE(QString::fromLatin1(fileBytes(t.path(files[0]))), expected);
    QVERIFY(t.boxes().isEmpty());
}

// As an operator works: a profile of the simulated groove is captured and
// frozen, both regions are drawn on its faces, then the product angle is
// recorded. The sensor fits its lines in the trained regions; the verdict
// follows the nominal value of the dock from frame to frame.
void TavilonProductTest::trainCaptureAndRecordAgainstTheSimulator()
{
    WindowFixture t(simulatedSensor(20));
    QVERIFY(t.sensor()->port() != 0);
    showProfileTab(t);
    QVERIFY(t.exposed());
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    t.click(w.connectAction);
    QCOMPARE(w.statusLineEdit->text(), QStringLiteral("Connected"));

    // A profile in millimetres, frozen by the stop.
    QTest::keyClick(ui->cBSensorMode, Qt::Key_Home);
    QTest::keyClick(ui->cBSensorMode, Qt::Key_Down);
    QCOMPARE(ui->cBSensorMode->currentText(), QStringLiteral("Profile (mm)"));
    t.click(w.captureAction);
    QVERIFY(t.waitDrawn(2));
    t.click(w.stopAction);

    // The groove's apex lies near x 0, z 290, the top at z 408; the left face
    // rises at 35 degrees, the right one at 45.
    plot(t)->xAxis->setRange(-200, 200);
    plot(t)->yAxis->setRange(200, 450);
    plot(t)->replot();
    const QPointF left[2] = {{-120, 400}, {-50, 290}};
    const QPointF right[2] = {{85, 400}, {40, 290}};   // drawn from right to left
    t.clickVisible(ui->pBACTrainROI1);
    t.plotDrag(left[0], left[1]);
    t.clickVisible(ui->pBACTrainROI2);
    t.plotDrag(right[0], right[1]);
    QCOMPARE(t.window().roiTrainState(), 3);
    // Whole pixels: the stored corners lie within a pixel of the aim.
    const double tolerance = 400.0 / plot(t)->axisRect()->width() + 250.0 / plot(t)->axisRect()->height();
    const QPointF* aims[2] = {left, right};
    for (int g = 0; g < 2; ++g) {
        const QVector<double> stored = groupValues(t, g);
        QCOMPARE(stored.mid(0, 2), (QVector<double>{1, 2}));
        const QVector<double> aim = {aims[g][0].x(), aims[g][0].y(), aims[g][1].x(), aims[g][1].y()};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(std::fabs(stored[2 + i] - aim[i]) <= tolerance, qPrintable(QString::number(stored[2 + i])));
    }

    t.chooseMode(ProductAngle);
    ui->sBMaxNoProfileSave->setValue(3);
    ui->dsBNominalValue->setValue(100);
    ui->dsBPosTolerance->setValue(5);
    ui->dsBNegTolerance->setValue(5);
    const size_t mark = t.commands().size();
    t.click(w.recordAction);
    const std::vector<ReceivedCommand> commands = t.commands();
    QCOMPARE(commands.size(), mark + 2);
    QCOMPARE(commands[mark + 1].parId, 40u);
    // The sensor gets the trained regions with the product parameters.
    const QString productText = QString::fromStdString(commands[mark + 1].text);
    QVERIFY2(productText.contains(QStringLiteral("J01_PolygonPoint_X00_MM=%1\n")
                                      .arg(double(w.productParameters.PolygonPointX[1][0]), 0, 'f', 1)),
             qPrintable(productText));

    QVERIFY(t.waitDrawn(2));
    QCOMPARE(ui->lineEdit->styleSheet(), kGreen);
    QVERIFY2(std::fabs(ui->lineEdit->text().toDouble() - 100) < 1, qPrintable(ui->lineEdit->text()));
    for (int g = 0; g < 2; ++g) {
        QVERIFY(line(t, g).first != line(t, g).second);
        QCOMPARE(rect(t, g), Segment(QPointF(groupValues(t, g)[2], groupValues(t, g)[3]), QPointF(groupValues(t, g)[4], groupValues(t, g)[5])));
    }

    // The dock's spin box is disabled while recording; its value still counts.
    ui->dsBNominalValue->setValue(50);
    QVERIFY(t.waitDrawn(1));
    QCOMPARE(ui->lineEdit->styleSheet(), kRed);
    ui->dsBNominalValue->setValue(96);   // 100 minus 4
    QVERIFY(t.waitDrawn(1));
    QCOMPARE(ui->lineEdit->styleSheet(), kGreen);
    QVERIFY(t.waitDrawn(1));
    t.click(w.stopAction);
    QCOMPARE(t.window().savedProfileCount(), 3);
    // The verdict was the run's; after it the field claims nothing.
    QCOMPARE(ui->lineEdit->text(), QString());
    QCOMPARE(ui->lineEdit->styleSheet(), QString());

    // Per result its points, numbered, then its text: three results only.
    const QStringList files = recordings(t.folder());
    QCOMPARE(files.size(), 1);
    const QList<QByteArray> lines = fileBytes(t.path(files[0])).split('\n');
    QCOMPARE(lines.last(), QByteArray());   // the file ends with a line end
    const QRegularExpression point("^-?\\d+\\.\\d{3}; (\\d+); -?\\d+\\.\\d{3};$");
    int result = 0;
    int points = 0;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromLatin1(lines[i]);
        const QRegularExpressionMatch m = point.match(line);
        if (m.hasMatch()) {
            QCOMPARE(m.captured(1).toInt(), result);
            ++points;
            continue;
        }
        QVERIFY2(points > 100, qPrintable(QStringLiteral("line %1: %2").arg(i).arg(line)));
        const ProductResult parsed = parseProductResult(lines[i]);
        QVERIFY2(parsed.complete && parsed.line[0].error == 0 && parsed.line[1].error == 0, qPrintable(line));
        ++result;
        points = 0;
    }
    QCOMPARE(result, 3);
    QCOMPARE(points, 0);
    QVERIFY(t.boxes().isEmpty());

    // The live measurement's regions and lines are not drawn over recordings.
    QVERIFY(line(t, 0).first != line(t, 0).second);
    t.click(w.disconnectAction);
    t.goOffline();
    t.openData(t.path(files[0]));
    for (int g = 0; g < 2; ++g) {
        QCOMPARE(line(t, g), Segment());
        QCOMPARE(rect(t, g), Segment());
    }
    QVERIFY(t.boxes().isEmpty());
}

QTEST_MAIN(TavilonProductTest)
#include "tst_tavilonproduct.moc"
