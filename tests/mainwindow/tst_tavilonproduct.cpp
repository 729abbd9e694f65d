// Product measurement on the real window: regions trained with real mouse
// events on the window's plot, product frames ending a training, and product
// captures and recordings against a simulated or scripted sensor on loopback.
#define QTEST_QPA_MOUSE_HANDLING // mouse events through the window system, as a user's
#include "framecodec.h"
#include "parametercodec.h"
#include "productresult.h"
#include "scriptedpeer.h"
#include "simulatedsensor.h"
#include "tavilon.h"
#include "tcpthread.h"
#include "ui_tavilon.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kPatienceMs = 30000;
constexpr int kProductAngleIndex = 4;   // in cBSensorMode
constexpr int kProfileTab = 1;          // in tWDisplay

const QString kGreen = "background-color: rgb(90, 255, 90);";
const QString kRed = "background-color: rgb(255, 90, 90);";
const Qt::Orientations kBothDrags = Qt::Horizontal | Qt::Vertical;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList recordings(const QString& folder)
{
    return QDir(folder).entryList({"profile_*.txt"}, QDir::Files, QDir::Name);
}

// A window in a folder of its own whose registry names one sensor on
// loopback, showing the profile plot. Boxes are recorded; frames drawn are
// counted after the window's own slot has run.
class ProductWindow : public QObject {
public:
    ProductWindow(const QString& folder, quint16 port) : folder(folder), previousDir(QDir::currentPath())
    {
        QFile ini(folder + "/3DSensor.ini");
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Sensors]\nNumberOfSensors=1\nSensorName1=Simulator\nSensorIP1=127.0.0.1\nSensorPort1="
                      + QByteArray::number(port) + "\n");
        ini.close();
        QDir::setCurrent(folder);
        window = std::make_unique<Tavilon>();
        window->setMessageHook([this](const OperatorMessage& box) { boxes.append(box); });
        connect(window->tcpThread, &TcpThread::ProfileReady, this, [this] { countFrame(); }, Qt::QueuedConnection);
        connect(window->tcpThread, &TcpThread::ProductReady, this, [this] { countFrame(); }, Qt::QueuedConnection);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        ui()->tWDisplay->setCurrentIndex(kProfileTab);
        QTest::qWait(50);
    }
    ~ProductWindow() override
    {
        window.reset();
        QDir::setCurrent(previousDir);
    }

    Tavilon& w() const { return *window; }
    Ui::Tavilon* ui() const { return window->ui; }
    QCustomPlot* plot() const { return window->ui->customPlot; }

    void click(QAction* action)
    {
        QWidget* button = window->actionToolBar->widgetForAction(action);
        QVERIFY(button && action->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void train(QPushButton* button)
    {
        // The dock scrolls, and so does the tool box page inside it.
        for (QWidget* p = button->parentWidget(); p; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p))
                area->ensureWidgetVisible(button);
        }
        const QPoint centre = button->mapTo(window.get(), button->rect().center());
        QCOMPARE(window->childAt(centre), button);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void chooseProductAngle()
    {
        QTest::keyClick(ui()->cBSensorMode, Qt::Key_End);
        QCOMPARE(ui()->cBSensorMode->currentIndex(), kProductAngleIndex);
    }
    bool waitDrawn(int frames)
    {
        const int target = drawn + frames;
        QElapsedTimer timer;
        timer.start();
        while (drawn < target && timer.elapsed() < kPatienceMs)
            QTest::qWait(20);
        return drawn >= target;
    }

    // One plot unit per pixel from whole numbers, so that whole coordinates
    // are whole pixels; fixed margins keep the tick labels from moving the
    // axis rectangle.
    void unitPerPixel()
    {
        plot()->axisRect()->setAutoMargins(QCP::msNone);
        plot()->axisRect()->setMargins(QMargins(60, 20, 20, 50));
        plot()->replot();
        const QRect r = plot()->axisRect()->rect();
        plot()->xAxis->setRange(-100, -100 + r.width());
        plot()->yAxis->setRange(-50, -50 + r.height());
        plot()->replot();
    }
    QPoint pixel(const QPointF& at) const
    {
        return QPoint(int(std::lround(plot()->xAxis->coordToPixel(at.x()))),
                      int(std::lround(plot()->yAxis->coordToPixel(at.y()))));
    }
    void press(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(plot(), button, Qt::NoModifier, pixel(at));
    }
    void move(const QPointF& at) { QTest::mouseMove(plot(), pixel(at)); }
    void release(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(plot(), button, Qt::NoModifier, pixel(at));
    }
    void drag(const QPointF& from, const QPointF& to)
    {
        press(from);
        move((from + to) / 2);
        move(to);
        release(to);
    }

    // ProductType, PolygonNr and the two corners of a group.
    QVector<double> group(int g) const
    {
        const ProductParameterSet& p = window->productParameters;
        return {double(p.ProductType[g]), double(p.PolygonNr[g]), p.PolygonPointX[g][0], p.PolygonPointZ[g][0],
                p.PolygonPointX[g][1], p.PolygonPointZ[g][1]};
    }
    QPair<QPointF, QPointF> rect(int g) const
    {
        return {window->profilePlot->roiRect[g]->topLeft->coords(),
                window->profilePlot->roiRect[g]->bottomRight->coords()};
    }
    QPair<QPointF, QPointF> line(int g) const
    {
        return {window->profilePlot->fitLine[g]->point1->coords(), window->profilePlot->fitLine[g]->point2->coords()};
    }
    Qt::Orientations rangeDrag() const { return plot()->axisRect()->rangeDrag(); }

    // A frame handed to a slot the way the worker hands it.
    void deliverProfile(QVector<float> x, QVector<float> z)
    {
        window->tcpThread->frameState = 1;
        window->loadProfile(nullptr, nullptr, x.data(), z.data(), false, x.size(), 10);
    }
    void deliverProduct(QVector<float> x, QVector<float> z, QByteArray text)
    {
        window->tcpThread->frameState = 1;
        text.append('\0');
        window->loadProduct(x.data(), z.data(), x.size(), reinterpret_cast<unsigned char*>(text.data()), 10);
    }

    QString folder;
    QString previousDir;
    std::unique_ptr<Tavilon> window;
    QVector<OperatorMessage> boxes;
    bool exposed = false;
    int drawn = 0;

private:
    void countFrame()
    {
        if (!window->tcpThread->stopFlag)
            ++drawn;
    }
};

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
    QTemporaryDir dir;
    ProductWindow pw(dir.path(), 1);
    QVERIFY(pw.exposed);
    Tavilon& w = pw.w();
    pw.unitPerPixel();
    const QVector<double> otherGroup = pw.group(1 - group);

    pw.train(group == 0 ? pw.ui()->pBACTrainROI1 : pw.ui()->pBACTrainROI2);
    QCOMPARE(w.roiTrainState(), 1);
    QCOMPARE(w.roiIndex(), group);
    QCOMPARE(pw.rangeDrag(), Qt::Orientations());
    const QCPRange xBefore = pw.plot()->xAxis->range();

    if (rightButtonFirst) {
        pw.press(QPointF(60, 60), Qt::RightButton);
        pw.move(QPointF(70, 70));
        pw.release(QPointF(70, 70), Qt::RightButton);
        QCOMPARE(w.roiTrainState(), 1);
        QCOMPARE(pw.rect(group), Segment());
    }
    pw.press(from);
    QCOMPARE(w.roiTrainState(), 2);
    const QPointF via = to + QPointF(3, -2);
    pw.move(via);
    QCOMPARE(pw.rect(group), Segment(from, via));
    pw.release(to);

    QCOMPARE(w.roiTrainState(), 3);
    QCOMPARE(pw.rangeDrag(), kBothDrags);
    QCOMPARE(pw.plot()->xAxis->range(), xBefore);   // the drag drew, it did not move the plot
    QCOMPARE(pw.rect(group), Segment(from, to));
    QCOMPARE(pw.group(group), (QVector<double>{1, 2, from.x(), from.y(), to.x(), to.y()}));
    QCOMPARE(pw.group(1 - group), otherGroup);
    QVERIFY(pw.boxes.isEmpty());
}

// A live profile between press and release collapses the rectangle on the
// screen; the region stored is still the one drawn.
void TavilonProductTest::liveProfileWhileDrawing()
{
    QTemporaryDir dir;
    ProductWindow pw(dir.path(), 1);
    QVERIFY(pw.exposed);
    Tavilon& w = pw.w();
    w.sensorParameters.DataMode = 4;
    w.sensorParameters.ROI_X_MM = -100;
    w.sensorParameters.ROI_DX_MM = 200;
    w.sensorParameters.ROI_Z_MM = -100;
    w.sensorParameters.ROI_DZ_MM = 200;
    w.profilePlot->fitFirstProfile = false;
    pw.unitPerPixel();

    pw.train(pw.ui()->pBACTrainROI1);
    pw.press(QPointF(-5, 12));
    pw.deliverProfile({1, 2, 3}, {4, 5, 6});
    QCOMPARE(w.tcpThread->frameState.load(), 0);
    QCOMPARE(pw.rect(0), Segment());
    pw.move(QPointF(0, 20));
    pw.release(QPointF(8, 30));
    QCOMPARE(w.roiTrainState(), 3);
    QCOMPARE(pw.group(0), (QVector<double>{1, 2, -5, 12, 8, 30}));
    QCOMPARE(pw.rect(0), Segment(QPointF(-5, 12), QPointF(8, 30)));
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
    QTemporaryDir dir;
    ProductWindow pw(dir.path(), 1);
    QVERIFY(pw.exposed);
    Tavilon& w = pw.w();
    w.sensorParameters.DataMode = 9;
    w.profilePlot->fitFirstProfile = false;
    pw.unitPerPixel();

    pw.train(pw.ui()->pBACTrainROI2);
    if (pressedFirst)
        pw.press(QPointF(-5, 12));
    if (byFile) {
        ProductParameterSet file;
        file.setDefaults();
        file.PolygonPointX[1][0] = 11;
        QString text;
        ProductParameterExchange(file, 1, text, false);
        const QString path = dir.filePath("ProdPar.txt");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toLatin1());
        out.close();
        w.setFileDialogHook([path](const FileDialogRequest&) { return path; });
        w.importProductAction->trigger();
        QCOMPARE(w.productParameters.PolygonPointX[1][0], 11.0f);
    } else {
        pw.deliverProduct({1, 2}, {3, 4}, kExampleResult);
        QCOMPARE(pw.line(0), Segment(QPointF(-10, 5), QPointF(10, 5)));
    }
    QCOMPARE(w.roiTrainState(), 3);
    QCOMPARE(pw.rangeDrag(), kBothDrags);
    if (pressedFirst)
        pw.release(QPointF(8, 30));

    pw.unitPerPixel();
    const QVector<double> stored = pw.group(1);
    const double lower = pw.plot()->xAxis->range().lower;
    pw.drag(QPointF(0, 100), QPointF(40, 100));
    QCOMPARE(w.roiTrainState(), 3);
    QCOMPARE(pw.group(1), stored);
    QVERIFY2(pw.plot()->xAxis->range().lower < lower - 30, "the left drag did not move the plot");
    QVERIFY(pw.boxes.isEmpty());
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

    QTemporaryDir dir;
    ProductWindow pw(dir.path(), peer.port());
    QVERIFY(pw.exposed);
    Tavilon& w = pw.w();
    Ui::Tavilon* ui = pw.ui();
    pw.click(w.connectAction);
    QCOMPARE(w.statusLineEdit->text(), QStringLiteral("Connected"));
    pw.chooseProductAngle();
    ui->sBMaxNoProfileSave->setValue(2);
    ui->dsBNominalValue->setValue(90);
    ui->dsBPosTolerance->setValue(0);
    ui->dsBNegTolerance->setValue(0);

    pw.click(w.recordAction);
    QCOMPARE(w.statusLineEdit->text(), QStringLiteral("Recording..."));
    QVERIFY(pw.waitDrawn(3));
    QCOMPARE(w.savedProfileCount(), 2);
    QCOMPARE(w.roiTrainState(), 3);
    QCOMPARE(pw.line(0), Segment(QPointF(-10, 5), QPointF(10, 5)));
    QCOMPARE(pw.line(1), Segment(QPointF(3, -10), QPointF(3, 10)));
    QCOMPARE(ui->lineEdit->text(), QStringLiteral(" 90.00"));
    QCOMPARE(ui->lineEdit->styleSheet(), kGreen);
    QCOMPARE(ui->customPlot->graph(0)->dataCount(), 3);

    const QStringList files = recordings(dir.path());
    QCOMPARE(files.size(), 1);
    QVERIFY(files[0].startsWith("profile_mm_"));
    const QByteArray result = "-20.000; %1; 5.000;\n0.000; %1; 7.000;\n3.000; %1; 0.000;\n" + kExampleResult + "\n";
    const QString expected = QString::fromLatin1(result).arg(0) + QString::fromLatin1(result).arg(1);
    QCOMPARE(QString::fromLatin1(fileBytes(dir.filePath(files[0]))), expected);

    pw.click(w.stopAction);
    QCOMPARE(QString::fromLatin1(fileBytes(dir.filePath(files[0]))), expected);
    QVERIFY(pw.boxes.isEmpty());
}

// As an operator works: a profile of the simulated groove is captured and
// frozen, both regions are drawn on its faces, then the product angle is
// recorded. The sensor fits its lines in the trained regions; the verdict
// follows the nominal value of the dock from frame to frame.
void TavilonProductTest::trainCaptureAndRecordAgainstTheSimulator()
{
    QTemporaryDir dir;
    SimulatorOptions options;
    options.port = 0;
    options.fps = 20;
    SimulatedSensor sensor(options);
    std::string error;
    QVERIFY2(sensor.start(&error), error.c_str());
    ProductWindow pw(dir.path(), sensor.port());
    QVERIFY(pw.exposed);
    Tavilon& w = pw.w();
    Ui::Tavilon* ui = pw.ui();
    pw.click(w.connectAction);
    QCOMPARE(w.statusLineEdit->text(), QStringLiteral("Connected"));

    // A profile in millimetres, frozen by the stop.
    QTest::keyClick(ui->cBSensorMode, Qt::Key_Home);
    QTest::keyClick(ui->cBSensorMode, Qt::Key_Down);
    QCOMPARE(ui->cBSensorMode->currentText(), QStringLiteral("Profile (mm)"));
    pw.click(w.captureAction);
    QVERIFY(pw.waitDrawn(2));
    pw.click(w.stopAction);

    // The groove's apex lies near x 0, z 290, the top at z 408; the left face
    // rises at 35 degrees, the right one at 45.
    pw.plot()->xAxis->setRange(-200, 200);
    pw.plot()->yAxis->setRange(200, 450);
    pw.plot()->replot();
    const QPointF left[2] = {{-120, 400}, {-50, 290}};
    const QPointF right[2] = {{85, 400}, {40, 290}};   // drawn from right to left
    pw.train(ui->pBACTrainROI1);
    pw.drag(left[0], left[1]);
    pw.train(ui->pBACTrainROI2);
    pw.drag(right[0], right[1]);
    QCOMPARE(w.roiTrainState(), 3);
    // Whole pixels: the stored corners lie within a pixel of the aim.
    const double tolerance = 400.0 / pw.plot()->axisRect()->width() + 250.0 / pw.plot()->axisRect()->height();
    const QPointF* aims[2] = {left, right};
    for (int g = 0; g < 2; ++g) {
        const QVector<double> stored = pw.group(g);
        QCOMPARE(stored.mid(0, 2), (QVector<double>{1, 2}));
        const QVector<double> aim = {aims[g][0].x(), aims[g][0].y(), aims[g][1].x(), aims[g][1].y()};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(std::fabs(stored[2 + i] - aim[i]) <= tolerance, qPrintable(QString::number(stored[2 + i])));
    }

    pw.chooseProductAngle();
    ui->sBMaxNoProfileSave->setValue(3);
    ui->dsBNominalValue->setValue(100);
    ui->dsBPosTolerance->setValue(5);
    ui->dsBNegTolerance->setValue(5);
    const size_t mark = sensor.receivedCommands().size();
    pw.click(w.recordAction);
    const std::vector<ReceivedCommand> commands = sensor.receivedCommands();
    QCOMPARE(commands.size(), mark + 2);
    QCOMPARE(commands[mark + 1].parId, 40u);
    // The sensor gets the trained regions with the product parameters.
    const QString productText = QString::fromStdString(commands[mark + 1].text);
    QVERIFY2(productText.contains(QStringLiteral("J01_PolygonPoint_X00_MM=%1\n")
                                      .arg(double(w.productParameters.PolygonPointX[1][0]), 0, 'f', 1)),
             qPrintable(productText));

    QVERIFY(pw.waitDrawn(2));
    QCOMPARE(ui->lineEdit->styleSheet(), kGreen);
    QVERIFY2(std::fabs(ui->lineEdit->text().toDouble() - 100) < 1, qPrintable(ui->lineEdit->text()));
    for (int g = 0; g < 2; ++g) {
        QVERIFY(pw.line(g).first != pw.line(g).second);
        QCOMPARE(pw.rect(g), Segment(QPointF(pw.group(g)[2], pw.group(g)[3]), QPointF(pw.group(g)[4], pw.group(g)[5])));
    }

    // The dock's spin box is disabled while recording; its value still counts.
    ui->dsBNominalValue->setValue(50);
    QVERIFY(pw.waitDrawn(1));
    QCOMPARE(ui->lineEdit->styleSheet(), kRed);
    ui->dsBNominalValue->setValue(96);   // 100 minus 4
    QVERIFY(pw.waitDrawn(1));
    QCOMPARE(ui->lineEdit->styleSheet(), kGreen);
    QVERIFY(pw.waitDrawn(1));
    pw.click(w.stopAction);
    QCOMPARE(w.savedProfileCount(), 3);

    // Per result its points, numbered, then its text: three results only.
    const QStringList files = recordings(dir.path());
    QCOMPARE(files.size(), 1);
    const QList<QByteArray> lines = fileBytes(dir.filePath(files[0])).split('\n');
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
    QVERIFY(pw.boxes.isEmpty());
}

QTEST_MAIN(TavilonProductTest)
#include "tst_tavilonproduct.moc"
