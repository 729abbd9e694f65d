// Offline work in the real window: stepping through a recording on the
// profile plot, the 3D view of a recording and the image snapshot. Every
// recording is written by the recorder the window records with. Each window
// runs in a folder of its own; boxes and file dialogs go through the window's
// hooks, so nothing waits on a modal window.
#include "displaytestsupport.h"
#include "hdf5recordingwriter.h"
#include "recordingconversion.h"
#include "recordingstatus.h"
#include "recordingwriter.h"
#include "surfacegraph.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QThread>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QValue3DAxis>
#include <QtTest>

#include <atomic>
#include <algorithm>
#include <limits>
#include <cstdio>
#include <memory>
#include <tuple>

using namespace QtDataVisualization;
using namespace WindowTest;

namespace {

struct Profile {
    QVector<double> x;
    QVector<double> z;
    QByteArray resultText; // a product result when not empty
};

// points values from x0 in steps of dx, z likewise; all exact in the
// recording's three decimals.
Profile ramp(int points, double x0, double dx = 0.5, double z0 = 10.0, double dz = 0.25)
{
    Profile p;
    for (int i = 0; i < points; ++i) {
        p.x << x0 + dx * i;
        p.z << z0 + dz * i;
    }
    return p;
}

// The same profiles as an HDF5 recording, received 2.5 ms apart from
// firstNs on.
void recordHdf5(const QString& path, const QVector<Profile>& profiles, qint64 firstNs)
{
    Hdf5RecordingWriter writer;
    RecordingInfo info;
    info.dataMode = 4;
    QVERIFY2(writer.start(path, profiles.size(), info), qPrintable(writer.errorString()));
    for (int k = 0; k < profiles.size(); ++k) {
        ProfileRecord record;
        record.x = profiles[k].x.constData();
        record.z = profiles[k].z.constData();
        record.points = profiles[k].x.size();
        record.sequence = k;
        record.receivedNs = firstNs + 2500000 * qint64(k);
        QVERIFY(writer.write(record));
    }
    QVERIFY(writer.stop());
}

void record(const QString& path, const QVector<Profile>& profiles)
{
    RecordingWriter writer;
    QVERIFY2(writer.start(path, profiles.size()), qPrintable(writer.errorString()));
    for (const Profile& p : profiles) {
        if (p.resultText.isEmpty())
            QVERIFY(writer.writeProfile(p.x, p.z));
        else
            QVERIFY(writer.writeProduct(p.x, p.z, p.resultText));
    }
    writer.stop();
}

// A V-groove across the line in millimetres, z from 40 (rim) to 52 (bottom),
// drifting slowly from profile to profile.
void recordGroove(const QString& path, int profiles, int points)
{
    RecordingWriter writer;
    QVERIFY(writer.start(path, profiles));
    QVector<double> x(points), z(points);
    for (int p = 0; p < profiles; ++p) {
        const double centre = 0.02 * p;
        for (int i = 0; i < points; ++i) {
            x[i] = -20.0 + 40.0 * i / qMax(1, points - 1);
            z[i] = 40.0 + qMax(0.0, 12.0 - 0.84 * qAbs(x[i] - centre));
        }
        QVERIFY(writer.writeProfile(x, z));
    }
    writer.stop();
}

// The points a profile shows on the plot: its own, then (0, 0) up to 2048.
QVector<QPointF> shown(const Profile& p, int first = 0, int count = -1)
{
    if (count < 0)
        count = p.x.size() - first;
    QVector<QPointF> points;
    for (int i = first; i < first + count; ++i)
        points << QPointF(p.x[i], p.z[i]);
    while (points.size() < 2048)
        points << QPointF(0, 0);
    return points;
}

// The plot keeps its points sorted by x; compare them as sets.
QVector<QPointF> sorted(QVector<QPointF> points)
{
    std::sort(points.begin(), points.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    return points;
}

QVector<QPointF> plotted(const TavilonTestAccess& w)
{
    QVector<QPointF> points;
    const QSharedPointer<QCPGraphDataContainer> data = w.profilePlot->graph()->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        points << QPointF(it->key, it->value);
    return sorted(points);
}

QByteArray rangesIni(const QByteArray& pixel, const QByteArray& mm)
{
    const QList<QByteArray> p = pixel.split(' ');
    const QList<QByteArray> m = mm.split(' ');
    return "[Range]\nLastProfilePixelLowerX=" + p[0] + "\nLastProfilePixelUpperX=" + p[1]
           + "\nLastProfilePixelLowerY=" + p[2] + "\nLastProfilePixelUpperY=" + p[3] + "\nLastProfileMMLowerX=" + m[0]
           + "\nLastProfileMMUpperX=" + m[1] + "\nLastProfileMMLowerY=" + m[2] + "\nLastProfileMMUpperY=" + m[3] + "\n";
}

const QByteArray kKeptRanges = rangesIni("0 1000 0 500", "-30 30 0 60");

// The status field as the operator sees it: its text and its colour.
QString statusShown(const WindowFixture& t)
{
    return t.status() + " | " + t.statusStyle();
}

QString statusBarMessage(const WindowFixture& t)
{
    return t.window().statusBar()->currentMessage();
}

// The plot's legend: "Line: N" for the profile shown.
QString legend(const WindowFixture& t)
{
    return t.w().profilePlot->graph()->name();
}

struct SliderState {
    int startX, startXMax, endX, endXMax, startZ, startZMax, endZ, endZMax;
    bool operator==(const SliderState& o) const
    {
        return std::tie(startX, startXMax, endX, endXMax, startZ, startZMax, endZ, endZMax)
               == std::tie(o.startX, o.startXMax, o.endX, o.endXMax, o.startZ, o.startZMax, o.endZ, o.endZMax);
    }
};

SliderState sliders(Ui::Tavilon* ui)
{
    return {ui->hSAxisMinSliderX->value(), ui->hSAxisMinSliderX->maximum(), ui->hSAxisMaxSliderX->value(),
            ui->hSAxisMaxSliderX->maximum(), ui->hSAxisMinSliderZ->value(), ui->hSAxisMinSliderZ->maximum(),
            ui->hSAxisMaxSliderZ->value(), ui->hSAxisMaxSliderZ->maximum()};
}

} // namespace

Q_DECLARE_METATYPE(Profile)
Q_DECLARE_METATYPE(SliderState)
Q_DECLARE_METATYPE(QCPRange)

namespace QTest {
template <>
char* toString(const SliderState& s)
{
    return qstrdup(QByteArray("column ") + QByteArray::number(s.startX) + "/" + QByteArray::number(s.startXMax)
                   + " to " + QByteArray::number(s.endX) + "/" + QByteArray::number(s.endXMax) + ", row "
                   + QByteArray::number(s.startZ) + "/" + QByteArray::number(s.startZMax) + " to "
                   + QByteArray::number(s.endZ) + "/" + QByteArray::number(s.endZMax));
}
} // namespace QTest

class TavilonOfflineTest : public QObject {
    Q_OBJECT
private slots:
    // The recording viewer on the profile plot.
    void stepThroughThreeProfiles();
    void unitOfTheRecording_data();
    void unitOfTheRecording();
    void profileShapes_data();
    void profileShapes();
    void stepsBeforeAnyOpen();
    void onlineClosesTheFile();
    void cancelledOpenKeepsRanges();
    void unopenableFile_data();
    void unopenableFile();
    void fileChangedWhileOpen_data();
    void fileChangedWhileOpen();
    void jumpToAnyProfile();
    void hdf5AsItsText_data();
    void hdf5AsItsText();
    void unopenableHdf5File();
    void playToTheEnd();
    void dialogsOfferTheOpenRecording();

    // The 3D view.
    void surfaceStartState();
    void surfaceOfARecording();
    void surfaceOfAnHdf5Recording();
    void zoomOnTheSurfaceTab();
    void unopenableSurfaceFile();
    void fewProfiles_data();
    void fewProfiles();
    void longLoadShowsProgress_data();
    void longLoadShowsProgress();
    void narrowedRowsInFullDetail();
    void loadWithoutMemoryKeepsTheSurface();

    // The image snapshot.
    void snapshotIsIndexedBmp_data();
    void snapshotIsIndexedBmp();
    void snapshotFailures_data();
    void snapshotFailures();
    void plotSnapshot_data();
    void plotSnapshot();
};

void TavilonOfflineTest::stepThroughThreeProfiles()
{
    WindowFixture t;
    t.goOffline();
    const QVector<Profile> profiles = {ramp(5, 1.0), ramp(3, 2.0, 1.0, 20.0), ramp(1, 7.5, 0, 3.0)};
    record(t.path("profile_pixel_20240101-120000.txt"), profiles);
    TavilonTestAccess& w = t.w();

    t.openData(t.path("profile_pixel_20240101-120000.txt"));
    QCOMPARE(t.dialogs().size(), 1);
    QCOMPARE(t.dialogs()[0].kind, FileDialogRequest::Open);
    QCOMPARE(t.dialogs()[0].title, QStringLiteral("Open offline data for 2D display"));
    QCOMPARE(t.dialogs()[0].startPath, w.dataDir);
    QCOMPARE(t.dialogs()[0].filter, QStringLiteral("Recordings (profile_*.txt profile_*.h5);;All files (*)"));
    QCOMPARE(legend(t), QStringLiteral("Line: 0"));
    QCOMPARE(plotted(w), sorted(shown(profiles[0])));
    QCOMPARE(statusShown(t), QStringLiteral("profile_pixel_20240101-120000 | background-color: blue"));
    // Nothing kept for pixels yet: the profile is fitted into view.
    QCustomPlot* plot = t.ui()->customPlot;
    QVERIFY(plot->xAxis->range().lower < 0 && plot->xAxis->range().upper > 3);
    QVERIFY(plot->yAxis->range().lower < 0 && plot->yAxis->range().upper > 11);

    // Stepping keeps the unit and the ranges on screen.
    plot->xAxis->setRange(-3, 17);
    plot->yAxis->setRange(2, 9);
    const int expected[] = {1, 2, 2, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        t.click(i < 3 ? w.nextDataAction : w.previousDataAction);
        QCOMPARE(legend(t), QStringLiteral("Line: %1").arg(expected[i]));
        // The last profile, a single line, is shown in full.
        QCOMPARE(plotted(w), sorted(shown(profiles[expected[i]])));
        QCOMPARE(plot->xAxis->range(), QCPRange(-3, 17));
        QCOMPARE(plot->yAxis->range(), QCPRange(2, 9));
        QCOMPARE(t.window().profileUnit(), int(ProfilePlot::PixelUnit));
    }
    QVERIFY(t.boxes().isEmpty());
}

// The recorder's name decides; any other file is told by its values, so a
// millimetre recording whose first point was clipped ("0.000; 0; ...") or
// that lies at positive x is not taken for pixels.
void TavilonOfflineTest::unitOfTheRecording_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("firstX");
    QTest::addColumn<double>("laterX"); // the third point's
    QTest::addColumn<int>("unit");
    const int mm = ProfilePlot::MillimetreUnit;
    const int pixel = ProfilePlot::PixelUnit;
    QTest::newRow("mm name, first point clipped") << "profile_mm_20240101-120000.txt" << 0.0 << 8.0 << mm;
    QTest::newRow("pixel name") << "profile_pixel_20240101-120000.txt" << 0.0 << -5.0 << pixel;
    QTest::newRow("renamed, first x negative") << "recording.txt" << -12.0 << 5.0 << mm;
    QTest::newRow("renamed, a negative x later") << "recording.txt" << 0.0 << -5.0 << mm;
    QTest::newRow("renamed, a fraction later") << "recording.txt" << 0.0 << 5.25 << mm;
    QTest::newRow("renamed, columns") << "recording.txt" << 0.0 << 5.0 << pixel;
}

void TavilonOfflineTest::unitOfTheRecording()
{
    QFETCH(QString, name);
    QFETCH(double, firstX);
    QFETCH(double, laterX);
    QFETCH(int, unit);
    WindowFixture t(kKeptRanges);
    t.goOffline();
    Profile p = ramp(4, firstX, 8.0);
    p.x[2] = laterX;
    record(t.path(name), {p, ramp(2, 1.0, 1.0)});

    t.openData(t.path(name));
    QCustomPlot* plot = t.ui()->customPlot;
    const bool mm = unit == ProfilePlot::MillimetreUnit;
    QCOMPARE(t.window().profileUnit(), unit);
    QCOMPARE(plot->xAxis->label(), mm ? QStringLiteral("x position in mm") : QStringLiteral("x position in pixel"));
    QCOMPARE(plot->yAxis->label(), mm ? QStringLiteral("z position in mm") : QStringLiteral("z position in pixel"));
    QCOMPARE(plot->xAxis->range(), mm ? QCPRange(-30, 30) : QCPRange(0, 1000));
    QCOMPARE(plot->yAxis->range(), mm ? QCPRange(0, 60) : QCPRange(0, 500));
    QCOMPARE(plotted(t.w()), sorted(shown(p)));
    QVERIFY(t.boxes().isEmpty());
}

void TavilonOfflineTest::profileShapes_data()
{
    QTest::addColumn<QVector<Profile>>("profiles");
    // What each step shows, from the open on: the profile and its first
    // point and count (all points for -1).
    QTest::addColumn<QVector<int>>("steps");
    QTest::addColumn<int>("firstShown");

    const QByteArray result = "Phi=90.125 Cx=1.000000 Cy=2.000000 B=3.0000 Error=0 DiffAngle=0.125 ";
    Profile product0 = ramp(4, 1.0);
    product0.resultText = result;
    Profile product1 = ramp(3, 2.0);
    product1.resultText = result;

    // steps: profile numbers shown by open, next, next, previous.
    QTest::newRow("1000 points padded") << QVector<Profile>{ramp(1000, 1.0), ramp(2, 1.0)}
                                        << QVector<int>{0, 1, 1, 0} << 0;
    QTest::newRow("3000 points: the first 2048")
        << QVector<Profile>{ramp(3000, 0.0), ramp(5, 3.0), ramp(3000, 1.0)} << QVector<int>{0, 1, 2, 1} << 0;
    QTest::newRow("product recording: result lines skipped")
        << QVector<Profile>{product0, product1} << QVector<int>{0, 1, 1, 0} << 0;
}

void TavilonOfflineTest::profileShapes()
{
    QFETCH(QVector<Profile>, profiles);
    QFETCH(QVector<int>, steps);
    WindowFixture t;
    t.goOffline();
    record(t.path("recording.txt"), profiles);
    TavilonTestAccess& w = t.w();

    const auto expected = [&](int n) { return sorted(shown(profiles[n], 0, qMin(2048, profiles[n].x.size()))); };
    t.openData(t.path("recording.txt"));
    QCOMPARE(legend(t), QStringLiteral("Line: %1").arg(steps[0]));
    QCOMPARE(plotted(w), expected(steps[0]));
    QAction* const actions[] = {w.nextDataAction, w.nextDataAction, w.previousDataAction};
    for (int i = 1; i < steps.size(); ++i) {
        t.click(actions[i - 1]);
        QCOMPARE(legend(t), QStringLiteral("Line: %1").arg(steps[i]));
        QCOMPARE(plotted(w), expected(steps[i]));
    }
    QVERIFY(t.boxes().isEmpty());
}

void TavilonOfflineTest::stepsBeforeAnyOpen()
{
    WindowFixture t;
    t.goOffline();
    const QString name = legend(t);
    const QString status = statusShown(t);
    t.click(t.w().nextDataAction);
    t.click(t.w().previousDataAction);
    QCOMPARE(legend(t), name);
    QVERIFY(t.w().profilePlot->graph()->data()->isEmpty());
    QCOMPARE(statusShown(t), status);
    QCOMPARE(t.window().profileUnit(), int(ProfilePlot::NoUnit));
    QVERIFY(t.boxes().isEmpty());
    QVERIFY(t.dialogs().isEmpty());
}

// Going online closes the file and forgets where its profiles begin; back
// offline, the steps do nothing until a file is opened again.
void TavilonOfflineTest::onlineClosesTheFile()
{
    WindowFixture t;
    t.goOffline();
    QCOMPARE(statusShown(t), QStringLiteral("Offline | background-color: blue"));
    const QVector<Profile> profiles = {ramp(3, 1.0), ramp(2, 2.0), ramp(2, 3.0)};
    record(t.path("rec.txt"), profiles);
    TavilonTestAccess& w = t.w();
    t.openData(t.path("rec.txt"));
    t.click(w.nextDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 1"));

    t.goOnline();
    QCOMPARE(statusShown(t), QStringLiteral("Disconnected | background-color: red"));
    QVERIFY(!w.offlineFile.isOpen());
    QVERIFY(w.offlineFile.profileStarts().isEmpty());
    for (QAction* action : {w.openDataAction, w.nextDataAction, w.previousDataAction, w.display3DAction})
        QVERIFY(!action->isEnabled());
    QVERIFY(!t.ui()->tabWidget->isTabEnabled(3));

    t.goOffline();
    t.click(w.nextDataAction);
    t.click(w.previousDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 1"));
    QCOMPARE(plotted(w), sorted(shown(profiles[1])));
    QCOMPARE(statusShown(t), QStringLiteral("Offline | background-color: blue"));
    t.openData(t.path("rec.txt"));
    t.click(w.nextDataAction);
    t.click(w.nextDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 2"));
    QVERIFY(t.boxes().isEmpty());
}

// The ranges on screen are kept before the dialog; a cancel changes nothing
// else, and the file open before stays open.
void TavilonOfflineTest::cancelledOpenKeepsRanges()
{
    WindowFixture t(kKeptRanges);
    t.goOffline();
    const QVector<Profile> profiles = {ramp(3, -4.0), ramp(2, -2.0)};
    record(t.path("mm.txt"), profiles);
    TavilonTestAccess& w = t.w();
    t.openData(t.path("mm.txt"));
    QCustomPlot* plot = t.ui()->customPlot;
    plot->xAxis->setRange(-10, 10);
    plot->yAxis->setRange(5, 15);
    const QString status = statusShown(t);

    t.openData(QString());
    const ProfileRanges& kept = t.window().lastProfileRanges();
    QCOMPARE(kept[ProfilePlot::MillimetreLowerX], -10.0);
    QCOMPARE(kept[ProfilePlot::MillimetreUpperX], 10.0);
    QCOMPARE(kept[ProfilePlot::MillimetreLowerZ], 5.0);
    QCOMPARE(kept[ProfilePlot::MillimetreUpperZ], 15.0);
    QCOMPARE(kept[ProfilePlot::PixelUpperX], 1000.0);
    QCOMPARE(legend(t), QStringLiteral("Line: 0"));
    QCOMPARE(plotted(w), sorted(shown(profiles[0])));
    QCOMPARE(statusShown(t), status);
    QCOMPARE(plot->xAxis->range(), QCPRange(-10, 10));

    t.click(w.nextDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 1"));
    QVERIFY(t.boxes().isEmpty());
}

// The file open before is closed: the steps do nothing, the plot keeps what
// it shows, and the status field no longer names a file.
void TavilonOfflineTest::unopenableFile_data()
{
    QTest::addColumn<QByteArray>("content"); // none: no file
    QTest::addColumn<QString>("text");
    const QString notARecording = QStringLiteral(
        "The file %1 is not a recording: its first line is not the point of a profile (x; profile; z;).");
    QTest::newRow("missing") << QByteArray() << "No such file or directory";
    // Its later lines would read as points under the viewer's lenient rule.
    QTest::newRow("a settings file") << QByteArray("GainVal=64 Min 0 Max 100\n1;2;3;\n") << notARecording;
    QByteArray bmp("BM");
    bmp.append(60, '\0');
    bmp.append("\n0;0;0;\n");
    QTest::newRow("an image") << bmp << notARecording;
    QTest::newRow("a blank first line") << QByteArray("\n1.000; 0; 2.000;\n") << notARecording;
    QTest::newRow("an empty file") << QByteArray("") << "The file %1 is empty: it holds no profile.";
}

// A file that cannot be opened, or is no recording, is refused with its
// reason; the profile on the plot stays and the viewer has no file open.
void TavilonOfflineTest::unopenableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    WindowFixture t;
    t.goOffline();
    const QVector<Profile> profiles = {ramp(3, 1.0), ramp(2, 2.0), ramp(2, 3.0)};
    record(t.path("first.txt"), profiles);
    TavilonTestAccess& w = t.w();
    t.openData(t.path("first.txt"));
    t.click(w.nextDataAction);

    const QString path = t.path("other.txt");
    if (!content.isNull())
        QVERIFY(putFile(path, content));
    t.openData(path);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, text.contains("%1") ? text.arg(path) : text);
    QVERIFY(t.boxes()[0].withoutParent);
    QCOMPARE(statusShown(t), QStringLiteral("Offline | background-color: blue"));
    QCOMPARE(legend(t), QStringLiteral("Line: 1"));
    QCOMPARE(plotted(w), sorted(shown(profiles[1])));

    t.click(w.nextDataAction);
    t.click(w.previousDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 1"));
    QCOMPARE(t.boxes().size(), 1);
}

void TavilonOfflineTest::fileChangedWhileOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("closes");
    // The open file is what is browsed: taking its name away leaves it alone.
    QTest::newRow("removed") << "removed" << false;
    QTest::newRow("replaced by another file") << "replaced" << false;
    // Its content changing under the viewer closes it.
    QTest::newRow("cut short") << "cut" << true;
    QTest::newRow("rewritten in place") << "rewritten" << true;
}

void TavilonOfflineTest::fileChangedWhileOpen()
{
    QFETCH(QString, change);
    QFETCH(bool, closes);
    WindowFixture t;
    t.goOffline();
    const QVector<Profile> profiles = {ramp(4, 1.0), ramp(4, 2.0), ramp(4, 3.0)};
    const QString path = t.path("profile_mm_20240101-120000.txt");
    record(path, profiles);
    TavilonTestAccess& w = t.w();
    t.openData(path);

    if (change == "removed") {
        QVERIFY(QFile::remove(path));
    } else if (change == "replaced") {
        record(t.path("other.txt"), {ramp(9, 50.0), ramp(9, 60.0), ramp(9, 70.0)});
        QCOMPARE(std::rename(qPrintable(t.path("other.txt")), qPrintable(path)), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray content = file.readAll();
        if (change == "cut")
            content.truncate(content.indexOf("; 1;"));
        else
            content.replace("; 1;", "; 7;").replace("; 2;", "; 8;"); // the same length
        QVERIFY(file.resize(0));
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(content), content.size());
    }

    t.click(w.nextDataAction);
    if (!closes) {
        QCOMPARE(legend(t), QStringLiteral("Line: 1"));
        QCOMPARE(plotted(w), sorted(shown(profiles[1])));
        QVERIFY(t.boxes().isEmpty());
        QCOMPARE(statusShown(t), QStringLiteral("profile_mm_20240101-120000 | background-color: blue"));
        return;
    }
    // Said once; the profile read last stays on screen.
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QVERIFY2(t.boxes()[0].text.contains(path), qPrintable(t.boxes()[0].text));
    QVERIFY(!t.boxes()[0].informativeText.isEmpty());
    QCOMPARE(legend(t), QStringLiteral("Line: 0"));
    QCOMPARE(plotted(w), sorted(shown(profiles[0])));
    QCOMPARE(statusShown(t), QStringLiteral("Offline | background-color: blue"));
    t.click(w.nextDataAction);
    t.click(w.previousDataAction);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(legend(t), QStringLiteral("Line: 0"));

    // Opened again, the new content is browsed.
    t.openData(path);
    QCOMPARE(legend(t), QStringLiteral("Line: 0"));
    QCOMPARE(plotted(w), sorted(shown(profiles[0])));
}

// The profile number beside the status field: typed, taken on Enter; a
// profile not visited yet is found by one pass over the file, and one beyond
// the last profile is refused with the range.
void TavilonOfflineTest::hdf5AsItsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("text") << "profile_mm_20240301-101500.txt";
    QTest::newRow("HDF5") << "profile_mm_20240301-101500.h5";
}

// Step, jump and play over the same profiles in either format give the same
// plot; an HDF5 recording needs no index for a far jump and shows when each
// profile was received.
void TavilonOfflineTest::hdf5AsItsText()
{
    QFETCH(QString, name);
    const bool hdf5 = name.endsWith(".h5");
    constexpr qint64 kFirstNs = 1709288100250125000; // 2024-03-01 10:15:00.250125 UTC
    WindowFixture t;
    t.goOffline();
    QVector<Profile> profiles;
    for (int p = 0; p < 300; ++p)
        profiles << ramp(3 + p % 5, -p, 0.5, 10.0 + 0.125 * p);
    if (hdf5)
        recordHdf5(t.path(name), profiles, kFirstNs);
    else
        record(t.path(name), profiles);
    TavilonTestAccess& w = t.w();
    QLabel* time = t.window().statusBar()->findChild<QLabel*>(QStringLiteral("profileTime"));
    QVERIFY(time);
    const auto timeShown = [&](int k) {
        return hdf5 ? receiveTimeText(kFirstNs + 2500000 * qint64(k)) : QString();
    };

    t.openData(t.path(name));
    QCOMPARE(legend(t), QStringLiteral("Line: 0"));
    QCOMPARE(plotted(w), sorted(shown(profiles[0])));
    QCOMPARE(t.window().profileUnit(), int(ProfilePlot::MillimetreUnit));
    QCOMPARE(time->isVisibleTo(&t.window()), hdf5);
    QCOMPARE(time->text(), timeShown(0));
    t.click(w.nextDataAction);
    t.click(w.nextDataAction);
    t.click(w.previousDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 1"));
    QCOMPARE(plotted(w), sorted(shown(profiles[1])));
    QCOMPARE(time->text(), timeShown(1));

    QSpinBox* box = w.profileSpinBox;
    box->setFocus();
    type(box, "299");
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));
    QCOMPARE(plotted(w), sorted(shown(profiles[299])));
    QCOMPARE(time->text(), timeShown(299));
    QCOMPARE(box->toolTip(), QStringLiteral("Go to profile (0 to 299)"));
    type(box, "300");
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));
    QCOMPARE(statusBarMessage(t), QStringLiteral("There is no profile 300: %1 has the profiles 0 to 299.")
                                      .arg(OfflineProfileReader::statusName(t.path(name))));
    t.click(w.nextDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));

    type(box, "296");
    QTest::keyClick(box, Qt::Key_Enter);
    w.playRateSpinBox->setValue(200);
    t.click(w.playAction);
    QTRY_VERIFY_WITH_TIMEOUT(!w.playAction->isChecked(), kPatienceMs);
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));
    QCOMPARE(plotted(w), sorted(shown(profiles[299])));
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
}

// Refused with the reader's reason, naming the file; the viewer has none open.
void TavilonOfflineTest::unopenableHdf5File()
{
    WindowFixture t;
    t.goOffline();
    const QString path = t.path("cut.h5");
    recordHdf5(path, {ramp(3, 1.0), ramp(2, 2.0)}, 1000);
    QFile cut(path);
    QVERIFY(cut.resize(cut.size() / 2));
    const QString empty = t.path("empty.h5");
    recordHdf5(empty, {}, 1000);
    t.openData(path);
    t.openData(empty);
    QCOMPARE(t.boxes().size(), 2);
    QVERIFY2(t.boxes()[0].text.startsWith(QStringLiteral("The file %1 could not be opened").arg(path)),
             qPrintable(t.boxes()[0].text));
    QCOMPARE(t.boxes()[1].text, QStringLiteral("The file %1 is empty: it holds no profile.").arg(empty));
    QCOMPARE(statusShown(t), QStringLiteral("Offline | background-color: blue"));
    QVERIFY(!t.w().offlineFile.isOpen());
}

void TavilonOfflineTest::jumpToAnyProfile()
{
    WindowFixture t;
    t.goOffline();
    QVector<Profile> profiles;
    for (int p = 0; p < 300; ++p)
        profiles << ramp(3 + p % 5, p);
    record(t.path("long.txt"), profiles);
    TavilonTestAccess& w = t.w();
    QSpinBox* box = w.profileSpinBox;
    QVERIFY(box->isEnabled());
    t.openData(t.path("long.txt"));
    QCOMPARE(box->value(), 0);

    box->setFocus();
    type(box, "250");
    QCOMPARE(legend(t), QStringLiteral("Line: 0")); // not before Enter
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(legend(t), QStringLiteral("Line: 250"));
    QCOMPARE(plotted(w), sorted(shown(profiles[250])));
    QCOMPARE(box->maximum(), std::numeric_limits<int>::max()); // the end is not known yet

    // Beyond the end: refused where the operator looks, with the range, and
    // the box back on the profile shown; no digit is dropped on the way.
    type(box, "100000");
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(legend(t), QStringLiteral("Line: 250"));
    QCOMPARE(box->value(), 250);
    QCOMPARE(statusBarMessage(t), QStringLiteral("There is no profile 100000: long has the profiles 0 to 299."));
    QCOMPARE(box->toolTip(), QStringLiteral("Go to profile (0 to 299)"));
    type(box, "300");
    QCOMPARE(box->text(), QStringLiteral("Line: 300"));
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(legend(t), QStringLiteral("Line: 250"));
    QCOMPARE(statusBarMessage(t), QStringLiteral("There is no profile 300: long has the profiles 0 to 299."));
    type(box, "299");
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));
    QCOMPARE(plotted(w), sorted(shown(profiles[299])));
    QCOMPARE(box->value(), 299);

    // Steps and the box follow each other.
    t.click(w.nextDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));
    t.click(w.previousDataAction);
    QCOMPARE(box->value(), 298);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));
    QTest::keyClick(box, Qt::Key_Up); // past the end: refused
    QCOMPARE(legend(t), QStringLiteral("Line: 299"));
    QCOMPARE(box->value(), 299);
    type(box, "7");
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(legend(t), QStringLiteral("Line: 7"));
    QCOMPARE(plotted(w), sorted(shown(profiles[7])));
    t.click(w.nextDataAction);
    QCOMPARE(legend(t), QStringLiteral("Line: 8"));
    QCOMPARE(box->value(), 8);
    QVERIFY(t.boxes().isEmpty());

    // Another file starts again at 0, its end unknown.
    record(t.path("short.txt"), {ramp(2, 1.0), ramp(2, 2.0)});
    t.openData(t.path("short.txt"));
    QCOMPARE(box->value(), 0);
    QCOMPARE(box->maximum(), std::numeric_limits<int>::max());
}

// "3D Display" and "Export recording…" start on the recording the viewer has
// open, so one Enter takes it; without one, in the data folder; after the 3D
// view opened another, on that one.
void TavilonOfflineTest::dialogsOfferTheOpenRecording()
{
    WindowFixture t;
    t.goOffline();
    TavilonTestAccess& w = t.w();
    const QString viewed = t.path("viewed.txt");
    record(viewed, {ramp(3, 1.0), ramp(3, 2.0)});
    const auto startOf = [&](QAction* action) {
        t.answers().clear(); // cancelled
        action->trigger();
        return t.dialogs().last().startPath;
    };
    QCOMPARE(startOf(w.display3DAction), w.dataDir);
    QCOMPARE(startOf(w.exportRecordingAction), w.dataDir);

    t.openData(viewed);
    QCOMPARE(startOf(w.display3DAction), viewed);
    QCOMPARE(startOf(w.exportRecordingAction), viewed);
    QCOMPARE(startOf(w.openDataAction), w.dataDir);

    const QString surface = t.path("surface.txt");
    recordGroove(surface, 3, 10);
    t.display3D(surface);
    QCOMPARE(startOf(w.exportRecordingAction), viewed); // the viewer's still
    t.goOnline();
    t.goOffline();
    QCOMPARE(startOf(w.exportRecordingAction), w.dataDir);
    QVERIFY(t.boxes().isEmpty());
}

// Play steps through the profiles at the chosen rate and stops at the last;
// online work stops it.
void TavilonOfflineTest::playToTheEnd()
{
    WindowFixture t;
    t.goOffline();
    QVector<Profile> profiles;
    for (int p = 0; p < 8; ++p)
        profiles << ramp(4, p);
    record(t.path("rec.txt"), profiles);
    TavilonTestAccess& w = t.w();
    t.openData(t.path("rec.txt"));
    w.playRateSpinBox->setFocus();
    type(w.playRateSpinBox, "50");
    QTest::keyClick(w.playRateSpinBox, Qt::Key_Enter);
    QCOMPARE(w.playRateSpinBox->value(), 50);

    t.click(w.previousDataAction); // nothing before 0
    t.click(w.playAction);
    QVERIFY(w.playAction->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(legend(t), QStringLiteral("Line: 7"), kPatienceMs);
    QTRY_VERIFY(!w.playAction->isChecked());
    QCOMPARE(plotted(w), sorted(shown(profiles[7])));
    QCOMPARE(w.profileSpinBox->value(), 7);

    // At the end there is nothing to play.
    t.click(w.playAction);
    QVERIFY(!w.playAction->isChecked());

    // From profile 2 on, then online: stopped where it was.
    w.profileSpinBox->setFocus();
    type(w.profileSpinBox, "2");
    QTest::keyClick(w.profileSpinBox, Qt::Key_Enter);
    t.click(w.playAction);
    QVERIFY(w.playAction->isChecked());
    t.goOnline();
    QVERIFY(!w.playAction->isChecked());
    QVERIFY(!w.playAction->isEnabled());
    const QString stopped = legend(t);
    QTest::qWait(100);
    QCOMPARE(legend(t), stopped);
    QVERIFY(t.boxes().isEmpty());
}

void TavilonOfflineTest::surfaceStartState()
{
    WindowFixture t;
    Ui::Tavilon* ui = t.ui();
    Q3DSurface* graph = t.w().surfaceGraph->graph();
    QCOMPARE(t.w().surfaceGraph->parent(), &t.window());
    QCOMPARE(ui->hzLayout3D->count(), 1);
    QCOMPARE(ui->hzLayout3D->stretch(0), 1);
    QCOMPARE(ui->cBThemeList->count(), 8);
    QCOMPARE(ui->cBThemeList->currentText(), QStringLiteral("Digia"));
    QCOMPARE(graph->activeTheme()->type(), Q3DTheme::ThemeDigia);
    QVERIFY(ui->rBModeItem->isChecked());
    QCOMPARE(graph->selectionMode(), QAbstract3DGraph::SelectionItem);
    QCOMPARE(ui->hSRotationX->minimum(), -180);
    QCOMPARE(ui->hSRotationY->maximum(), 90);
    QVERIFY(!ui->pBGradientBtoYPB->icon().isNull());
    QVERIFY(!ui->tabWidget->isTabEnabled(3));

    // Before any file the theme and the selection already apply.
    t.goOffline();
    t.clickTab(ui->tabWidget, 3);
    ui->cBThemeList->setFocus();
    QTest::keyClick(ui->cBThemeList, Qt::Key_Down);
    QTest::keyClick(ui->cBThemeList, Qt::Key_Down);
    QTest::keyClick(ui->cBThemeList, Qt::Key_Down);
    QCOMPARE(ui->cBThemeList->currentText(), QStringLiteral("Retro"));
    QCOMPARE(graph->activeTheme()->type(), Q3DTheme::ThemeRetro);
    // On the button's mark: the rest of its width takes no click.
    QTest::mouseClick(ui->rBModeSliceRow, Qt::LeftButton, {}, QPoint(8, ui->rBModeSliceRow->height() / 2));
    QVERIFY(ui->rBModeSliceRow->isChecked());
    QCOMPARE(graph->selectionMode(), QAbstract3DGraph::SelectionItemAndRow | QAbstract3DGraph::SelectionSlice);
    QVERIFY(graph->seriesList().isEmpty());
    QVERIFY(t.boxes().isEmpty());
}

void TavilonOfflineTest::surfaceOfARecording()
{
    WindowFixture t;
    t.goOffline();
    Ui::Tavilon* ui = t.ui();
    const QString path = t.path("profile_mm_20240101-120000.txt");
    recordGroove(path, 100, 2048);
    const QCPRange plotRange = ui->customPlot->xAxis->range();

    t.display3D(path);
    QCOMPARE(t.dialogs().size(), 1);
    QCOMPARE(t.dialogs()[0].kind, FileDialogRequest::Open);
    QCOMPARE(t.dialogs()[0].title, QStringLiteral("Open offline data for 3D display"));
    QCOMPARE(t.dialogs()[0].startPath, t.w().dataDir);
    QCOMPARE(t.dialogs()[0].filter, QStringLiteral("Recordings (profile_*.txt profile_*.h5);;All files (*)"));
    QVERIFY(t.boxes().isEmpty());
    // The surface asked for is the one shown.
    QCOMPARE(ui->tWDisplay->currentIndex(), 2);

    SurfaceGraph* surface = t.w().surfaceGraph;
    QCOMPARE(surface->dataFile(), path);
    QCOMPARE(surface->rowCount(), 100);
    QCOMPARE(surface->dataProxy()->rowCount(), 100);
    QCOMPARE(surface->dataProxy()->columnCount(), 2048);
    QCOMPARE(sliders(ui), (SliderState{0, 2046, 2047, 2047, 0, 98, 99, 99}));
    QCOMPARE(surface->graph()->seriesList().size(), 1);
    // The height axis shows -z: the groove's bottom (z 52) lies lowest.
    QCOMPARE(surface->graph()->axisY()->min(), -52.0f);
    QCOMPARE(surface->graph()->axisY()->max(), -40.0f);
    QCOMPARE(surface->graph()->axisX()->min(), -20.0f);
    QCOMPARE(surface->graph()->axisZ()->max(), 99.0f); // the last profile is a row too
    QCOMPARE(surface->graph()->axisX()->title(), QStringLiteral("X Position (mm)"));
    QCOMPARE(statusShown(t), QStringLiteral("profile_mm_20240101-120000 | background-color: blue"));
    QCOMPARE(ui->customPlot->xAxis->range(), plotRange);

    // The start slider pushes the end one ahead of it.
    t.clickTab(ui->tabWidget, 3);
    ui->hSAxisMaxSliderZ->setFocus();
    QTest::keyClick(ui->hSAxisMaxSliderZ, Qt::Key_Home);
    QCOMPARE(ui->hSAxisMaxSliderZ->value(), 0);
    QCOMPARE(ui->hSAxisMinSliderZ->value(), 0);
    ui->hSAxisMinSliderZ->setFocus();
    QTest::keyClick(ui->hSAxisMinSliderZ, Qt::Key_Right);
    QCOMPARE(ui->hSAxisMaxSliderZ->value(), 2);
    // 100 rows over the profile numbers 0 to 99.
    const float rowStep = 1.0f;
    QCOMPARE(surface->graph()->axisZ()->min(), rowStep);
    QCOMPARE(surface->graph()->axisZ()->max(), 2 * rowStep);
}

// On the 3D tab the zoom commands zoom the camera, down to the level 1, and
// the fit leaves everything alone.
// What the 3D view shows of a recording: every item, the sliders, the axes.
struct SurfaceShown {
    QVector<QVector3D> items;
    SliderState sliders;
    QVector<float> axes; // X, Y, Z: minimum, maximum
};

SurfaceShown surfaceShown(WindowFixture& t)
{
    SurfaceShown shown;
    SurfaceGraph* surface = t.w().surfaceGraph;
    for (const QSurfaceDataRow* row : *surface->dataProxy()->array())
        for (const QSurfaceDataItem& item : *row)
            shown.items << item.position();
    shown.sliders = sliders(t.ui());
    for (QValue3DAxis* axis : {surface->graph()->axisX(), surface->graph()->axisY(), surface->graph()->axisZ()})
        shown.axes << axis->min() << axis->max();
    return shown;
}

// Where two views differ beyond the float digits of the values; empty when
// they do not.
QString surfaceDifference(const SurfaceShown& a, const SurfaceShown& b, float axisTolerance)
{
    if (a.items.size() != b.items.size())
        return QStringLiteral("%1 items against %2").arg(a.items.size()).arg(b.items.size());
    for (int i = 0; i < a.items.size(); ++i) {
        if ((a.items[i] - b.items[i]).length() > 1e-4f)
            return QStringLiteral("item %1: (%2, %3, %4) against (%5, %6, %7)")
                .arg(i)
                .arg(a.items[i].x())
                .arg(a.items[i].y())
                .arg(a.items[i].z())
                .arg(b.items[i].x())
                .arg(b.items[i].y())
                .arg(b.items[i].z());
    }
    if (!(a.sliders == b.sliders))
        return QStringLiteral("the sliders");
    for (int i = 0; i < a.axes.size(); ++i) {
        if (std::fabs(a.axes[i] - b.axes[i]) > axisTolerance)
            return QStringLiteral("axis value %1: %2 against %3").arg(i).arg(a.axes[i]).arg(b.axes[i]);
    }
    return QString();
}

// An HDF5 recording shows as its text does, whole and narrowed to a window
// read in full detail. Its axes come from the surface shown, not from every
// point of the file: within the groove's slope between two points here.
void TavilonOfflineTest::surfaceOfAnHdf5Recording()
{
    WindowFixture t;
    t.goOffline();
    Ui::Tavilon* ui = t.ui();
    const QString text = t.path("profile_mm_20240101-120000.txt");
    const QString hdf5 = t.path("profile_mm_20240101-120000.h5");
    recordGroove(text, 300, 2048);
    QVERIFY(convertRecording(text, hdf5).converted());
    SurfaceShown shown[2][2];
    const QString files[2] = {text, hdf5};
    for (int f = 0; f < 2; ++f) {
        t.display3D(files[f]);
        QCOMPARE(t.w().surfaceGraph->dataFile(), files[f]);
        shown[f][0] = surfaceShown(t);
        // Rows 100 to 199: read again in full.
        t.clickTab(ui->tabWidget, 3);
        ui->hSAxisMaxSliderZ->setValue(199);
        ui->hSAxisMinSliderZ->setValue(100);
        QTRY_COMPARE_WITH_TIMEOUT(t.w().surfaceGraph->shownWindow(), (SurfaceWindow{100, 199, 0, 2047}),
                                  kPatienceMs);
        QCOMPARE(t.w().surfaceGraph->dataProxy()->rowCount(), 100);
        QCOMPARE(t.w().surfaceGraph->dataProxy()->columnCount(), 2048);
        shown[f][1] = surfaceShown(t);
    }
    QCOMPARE(shown[0][1].items.first().z(), 100.0f);
    for (int w = 0; w < 2; ++w) {
        const QString difference = surfaceDifference(shown[0][w], shown[1][w], 0.05f);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    QCOMPARE(statusShown(t), QStringLiteral("profile_mm_20240101-120000.h5 | background-color: blue"));
    QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));

    // Cut short: refused with the reader's words, naming the file.
    const QString cutShort = t.path("profile_mm_20240101-120001.h5");
    QVERIFY(QFile::copy(hdf5, cutShort));
    QFile cut(cutShort);
    QVERIFY(cut.resize(cut.size() / 2));
    t.display3D(cutShort);
    QCOMPARE(t.boxes().size(), 1);
    QVERIFY2(t.boxes()[0].text.startsWith(QStringLiteral("The file %1 could not be opened").arg(cutShort)),
             qPrintable(t.boxes()[0].text));
}

void TavilonOfflineTest::zoomOnTheSurfaceTab()
{
    WindowFixture t;
    t.goOffline();
    TavilonTestAccess& w = t.w();
    recordGroove(t.path("groove.txt"), 5, 20);
    t.display3D(t.path("groove.txt"));
    SurfaceGraph* surface = w.surfaceGraph;
    Q3DCamera* camera = surface->graph()->scene()->activeCamera();
    t.clickTab(t.ui()->tWDisplay, 2);
    const float start = surface->zoomLevel();
    QVERIFY(start > 1);
    const QCPRange plotX = t.ui()->customPlot->xAxis->range();

    t.click(w.zoomInAction);
    QCOMPARE(surface->zoomLevel(), start * 1.15f);
    QCOMPARE(camera->zoomLevel(), start * 1.15f);
    // "Fit to view" puts the camera back: no turn, the first zoom.
    t.keys(t.ui()->hSRotationX, Qt::Key_PageUp);
    QVERIFY(camera->xRotation() != 0);
    t.clickTab(t.ui()->tWDisplay, 2);
    t.click(w.fitViewAction);
    QCOMPARE(surface->zoomLevel(), start);
    QCOMPARE(camera->zoomLevel(), start);
    QCOMPARE(camera->xRotation(), 0.0f);
    QCOMPARE(t.ui()->hSRotationX->value(), 0);
    t.click(w.zoomInAction);
    float last = surface->zoomLevel();
    for (int i = 0; i < 100 && last > 1; ++i) {
        t.click(w.zoomOutAction);
        QVERIFY(surface->zoomLevel() < last);
        last = surface->zoomLevel();
    }
    QVERIFY(last <= 1 && last > 1 / 1.15f);
    t.click(w.zoomOutAction);
    QCOMPARE(surface->zoomLevel(), last);
    QCOMPARE(t.ui()->customPlot->xAxis->range(), plotX);
}

// The file open before stays on screen with its sliders and its name.
void TavilonOfflineTest::unopenableSurfaceFile()
{
    WindowFixture t;
    t.goOffline();
    const QString first = t.path("first.txt");
    recordGroove(first, 6, 30);
    t.display3D(first);
    t.keys(t.ui()->hSAxisMinSliderX, Qt::Key_Right, 4);
    QCOMPARE(t.ui()->hSAxisMinSliderX->value(), 4);
    const SliderState before = sliders(t.ui());
    const QString status = statusShown(t);

    t.display3D(t.folder()); // a folder cannot be read as a file
    t.display3D(t.path("missing.txt"));
    QCOMPARE(t.boxes().size(), 2);
    for (const OperatorMessage& box : t.boxes()) {
        QCOMPARE(box.kind, OperatorMessage::Critical);
        QCOMPARE(box.title, QStringLiteral("Orvane"));
        QVERIFY(!box.text.isEmpty());
        QVERIFY(box.withoutParent);
    }
    QCOMPARE(t.boxes()[1].text, QStringLiteral("No such file or directory"));
    SurfaceGraph* surface = t.w().surfaceGraph;
    QCOMPARE(surface->dataFile(), first);
    QCOMPARE(surface->rowCount(), 6);
    QCOMPARE(surface->dataProxy()->rowCount(), 6);
    QCOMPARE(sliders(t.ui()), before);
    QCOMPARE(statusShown(t), status);

    // The controls still drive the surface shown.
    t.keys(t.ui()->hSAxisMaxSliderZ, Qt::Key_Left, 2);
    QCOMPARE(t.ui()->hSAxisMaxSliderZ->value(), 3);
    // Six profiles make six rows over the profile numbers 0 to 5.
    QCOMPARE(surface->graph()->axisZ()->max(), 3.0f);
}

void TavilonOfflineTest::fewProfiles_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("rows");
    QTest::addColumn<SliderState>("expected");
    QTest::newRow("empty file") << 0 << 0 << 0 << SliderState{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("one profile") << 1 << 50 << 1 << SliderState{0, 48, 49, 49, 0, 0, 0, 0};
    QTest::newRow("two profiles") << 2 << 50 << 2 << SliderState{0, 48, 49, 49, 0, 0, 1, 1};
    QTest::newRow("three profiles") << 3 << 50 << 3 << SliderState{0, 48, 49, 49, 0, 1, 2, 2};
    QTest::newRow("one point each") << 3 << 1 << 3 << SliderState{0, 0, 0, 0, 0, 1, 2, 2};
}

// Whatever the file holds, the view shows it or stays empty with sliders
// that cannot go below 0, and the controls keep working.
void TavilonOfflineTest::fewProfiles()
{
    QFETCH(int, profiles);
    QFETCH(int, points);
    QFETCH(int, rows);
    QFETCH(SliderState, expected);
    WindowFixture t;
    t.goOffline();
    Ui::Tavilon* ui = t.ui();
    const QString path = t.path("few.txt");
    recordGroove(path, profiles, points);

    t.display3D(path);
    SurfaceGraph* surface = t.w().surfaceGraph;
    QCOMPARE(surface->dataFile(), path);
    QCOMPARE(surface->rowCount(), rows);
    QCOMPARE(sliders(ui), expected);
    QCOMPARE(statusShown(t), QStringLiteral("few | background-color: blue"));
    for (QValue3DAxis* axis : {surface->graph()->axisX(), surface->graph()->axisY(), surface->graph()->axisZ()}) {
        QVERIFY(qIsFinite(axis->min()) && qIsFinite(axis->max()));
        QVERIFY(axis->min() < axis->max());
    }
    for (QSlider* slider : {ui->hSAxisMinSliderX, ui->hSAxisMaxSliderX, ui->hSAxisMinSliderZ, ui->hSAxisMaxSliderZ,
                            ui->hSRotationX, ui->hSRotationY})
        t.keys(slider, Qt::Key_End);
    QCOMPARE(ui->hSRotationY->value(), 90);
    QTest::mouseClick(ui->pBGradientGtoRPB, Qt::LeftButton);
    t.clickTab(ui->tWDisplay, 2);
    t.click(t.w().zoomInAction);
    QTest::qWait(50); // one frame drawn
    QVERIFY(t.boxes().isEmpty());
}

void TavilonOfflineTest::longLoadShowsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("runs to the end") << false;
    QTest::newRow("cancelled") << true;
}

// A load that takes its time shows its progress; its Cancel keeps the
// surface shown before.
void TavilonOfflineTest::longLoadShowsProgress()
{
    QFETCH(bool, cancel);
    WindowFixture t;
    t.goOffline();
    TavilonTestAccess& w = t.w();
    Ui::Tavilon* ui = t.ui();
    const QString first = t.path("first.txt");
    recordGroove(first, 4, 10);
    t.display3D(first);
    const SliderState before = sliders(ui);
    const QString status = statusShown(t);

    const QString large = t.path("large.txt");
    recordGroove(large, 60, 2048);
    w.progressDelay = 0; // as if the load had already taken long
    // Held after its index pass until its progress part way has been seen
    // (a busy machine draws the dialog late), or for 20 s at most.
    std::atomic<bool> seenPartWay{false};
    w.surfaceGraph->setBudget({kSurfaceItemBudget, [&seenPartWay](qint64) {
                                   QElapsedTimer held;
                                   held.start();
                                   do
                                       QThread::msleep(50);
                                   while (!seenPartWay && held.elapsed() < 20000);
                                   return true;
                               }});
    QString label;
    QVector<int> values;
    bool clicked = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = t.window().findChild<QProgressDialog*>();
        if (!dialog || !dialog->isVisible())
            return;
        label = dialog->labelText();
        values << dialog->value();
        if (dialog->value() > 0 && dialog->value() < 1000)
            seenPartWay = true;
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        if (cancel && !clicked) {
            clicked = true;
            QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    watch.start();
    t.display3D(large);
    watch.stop();

    QCOMPARE(label, QStringLiteral("Reading large for the 3D view..."));
    QVERIFY(!values.isEmpty());
    // Part way at least once: the polls see the rows still to come.
    QVERIFY(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 1000; }));
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QVERIFY(!t.window().findChild<QProgressDialog*>());
    QVERIFY(t.boxes().isEmpty());
    SurfaceGraph* surface = w.surfaceGraph;
    if (cancel) {
        QCOMPARE(surface->dataFile(), first);
        QCOMPARE(surface->rowCount(), 4);
        QCOMPARE(sliders(ui), before);
        QCOMPARE(statusShown(t), status);
    } else {
        QCOMPARE(surface->dataFile(), large);
        QCOMPARE(surface->rowCount(), 60);
        QCOMPARE(statusShown(t), QStringLiteral("large | background-color: blue"));
    }
}

// 200 rows of 2048 points are more than the surface takes; the row sliders
// narrowed to 100 profiles show every one of them with every point.
void TavilonOfflineTest::narrowedRowsInFullDetail()
{
    WindowFixture t;
    t.goOffline();
    Ui::Tavilon* ui = t.ui();
    recordGroove(t.path("groove.txt"), 200, 2048);
    t.display3D(t.path("groove.txt"));
    SurfaceGraph* surface = t.w().surfaceGraph;
    QCOMPARE(sliders(ui), (SliderState{0, 2046, 2047, 2047, 0, 198, 199, 199}));
    const SurfaceGrid reduced = surfaceGrid(200, 2048, kSurfaceItemBudget);
    QVERIFY(reduced.columns < 2048);
    QCOMPARE(surface->dataProxy()->rowCount(), reduced.rows);
    QCOMPARE(surface->dataProxy()->columnCount(), reduced.columns);

    t.keys(ui->hSAxisMinSliderZ, Qt::Key_Right, 50);
    t.keys(ui->hSAxisMaxSliderZ, Qt::Key_Left, 50);
    QTRY_COMPARE_WITH_TIMEOUT(surface->shownWindow(), (SurfaceWindow{50, 149, 0, 2047}), kPatienceMs);
    QCOMPARE(surface->dataProxy()->rowCount(), 100);
    QCOMPARE(surface->dataProxy()->columnCount(), 2048);
    const QSurfaceDataArray& rows = *surface->dataProxy()->array();
    for (int r = 0; r < 100; ++r)
        QCOMPARE(rows.at(r)->first().z(), float(50 + r));
    QCOMPARE(rows.at(99)->at(2047).position(), QVector3D(20.0f, -40.0f, 149.0f));
    // The axis shows the window, as before.
    QCOMPARE(surface->graph()->axisZ()->min(), 50.0f);
    QVERIFY(t.boxes().isEmpty());
}

// A load that cannot get its memory says so; the surface, its sliders and
// the status field stay as they were.
void TavilonOfflineTest::loadWithoutMemoryKeepsTheSurface()
{
    WindowFixture t;
    t.goOffline();
    recordGroove(t.path("first.txt"), 6, 30);
    t.display3D(t.path("first.txt"));
    const SliderState before = sliders(t.ui());
    const QString status = statusShown(t);
    SurfaceGraph* surface = t.w().surfaceGraph;
    const QSurfaceDataArray* array = surface->dataProxy()->array();

    surface->setBudget({kSurfaceItemBudget, [](qint64) { return false; }});
    recordGroove(t.path("second.txt"), 6, 30);
    t.display3D(t.path("second.txt"));
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, QStringLiteral("There is not enough memory to show second.txt in 3D."));
    QCOMPARE(surface->dataFile(), t.path("first.txt"));
    QCOMPARE(surface->dataProxy()->array(), array);
    QCOMPARE(sliders(t.ui()), before);
    QCOMPARE(statusShown(t), status);
}

void TavilonOfflineTest::snapshotIsIndexedBmp_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bmp name") << "shot.bmp";
    QTest::newRow("png name") << "shot.png";
}

void TavilonOfflineTest::snapshotIsIndexedBmp()
{
    QFETCH(QString, name);
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    // A sensor image with every gray level, odd width so the rows are padded.
    const int width = 37, height = 23;
    QByteArray pixels(width * height, 0);
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 7 % 256);
    pixels[1] = char(255);
    w.imageDisplay->loadImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height);
    w.saveImageAction->setEnabled(true); // as after the first stop

    const QString path = t.path(name);
    t.answers() << path;
    t.click(w.saveImageAction);
    QCOMPARE(t.dialogs().size(), 1);
    QCOMPARE(t.dialogs()[0].kind, FileDialogRequest::Save);
    QCOMPARE(t.dialogs()[0].title, QStringLiteral("Save image"));
    QCOMPARE(t.dialogs()[0].filter, QStringLiteral("Image files (*.bmp)"));
    const QRegularExpression suggested(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(w.dataDir) + QStringLiteral("/image_\\d{8}-\\d{6}\\.bmp")));
    QVERIFY2(suggested.match(t.dialogs()[0].startPath).hasMatch(), qPrintable(t.dialogs()[0].startPath));
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The image has been successfully saved."));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("BM"));
    QCOMPARE(int(uchar(bytes[28])), 8); // bits per pixel
    QImage saved;
    QVERIFY(saved.loadFromData(bytes, "BMP"));
    QCOMPARE(saved.format(), QImage::Format_Indexed8);
    QCOMPARE(saved.size(), QSize(width, height));
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            wrong += qGray(saved.pixel(x, y)) != uchar(pixels[y * width + x]);
    QCOMPARE(wrong, 0);
}

void TavilonOfflineTest::snapshotFailures_data()
{
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("failureBox");
    QTest::newRow("before any image") << false << "shot.bmp" << true;
    QTest::newRow("folder missing") << true << "no/such/folder/shot.bmp" << true;
    QTest::newRow("cancelled") << true << "" << false;
}

void TavilonOfflineTest::snapshotFailures()
{
    QFETCH(bool, withImage);
    QFETCH(QString, answer);
    QFETCH(bool, failureBox);
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    if (withImage) {
        const QByteArray pixels(16 * 8, char(100));
        w.imageDisplay->loadImage(reinterpret_cast<const uchar*>(pixels.constData()), 16, 8);
    }
    w.saveImageAction->setEnabled(true);
    t.answers() << (answer.isEmpty() ? QString() : t.path(answer));
    t.click(w.saveImageAction);

    QCOMPARE(t.dialogs().size(), 1);
    QCOMPARE(QDir(t.folder()).entryList({"shot*", "no"}), QStringList());
    if (!failureBox) {
        QVERIFY(t.boxes().isEmpty());
        return;
    }
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
    QCOMPARE(t.boxes()[0].title, QStringLiteral("Orvane"));
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The process of saving image is failed."));
    QVERIFY(!t.boxes()[0].informativeText.isEmpty());
}

// What ImageMagick makes of an image file, "PNG 640 480" ("BMP3" for a
// BMP); a PDF is drawn by Ghostscript first, "PDF" and the drawing's size.
// Empty when the tools cannot read it.
QString independentlyRead(const QString& path, QImage* picture)
{
    QString image = path;
    if (path.endsWith(".pdf", Qt::CaseInsensitive)) {
        image = path + ".drawn.png";
        QProcess gs;
        gs.start("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=png16m", "-r36", "-o", image, path});
        if (!gs.waitForFinished(60000) || gs.exitCode() != 0)
            return QString();
    }
    QProcess identify;
    identify.start("identify", {"-format", "%m %w %h", image});
    if (!identify.waitForFinished(60000) || identify.exitCode() != 0)
        return QString();
    picture->load(image);
    const QString read = QString::fromLocal8Bit(identify.readAllStandardOutput()).trimmed();
    return image == path ? read : QStringLiteral("PDF ") + read.section(' ', 1);
}

void TavilonOfflineTest::plotSnapshot_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");   // empty: refused
    QTest::newRow("png") << "plot.png" << "PNG";
    QTest::newRow("bmp") << "plot.bmp" << "BMP";
    QTest::newRow("pdf") << "plot.pdf" << "PDF";
    QTest::newRow("upper case") << "plot.PNG" << "PNG";
    QTest::newRow("other ending") << "plot.jpg" << "";
    QTest::newRow("folder missing") << "no/such/folder/plot.png" << "";
}

// On the plot's tab "Save image" saves the plot as it shows, in the format
// the name asks for; the sensor image of long ago is not what it saves.
void TavilonOfflineTest::plotSnapshot()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    WindowFixture t;
    TavilonTestAccess& w = t.w();
    const QByteArray pixels(16 * 8, char(100));
    w.imageDisplay->loadImage(reinterpret_cast<const uchar*>(pixels.constData()), 16, 8);
    t.goOffline();
    record(t.path("profile_pixel_20240101-120000.txt"), {ramp(50, 1.0)});
    t.openData(t.path("profile_pixel_20240101-120000.txt"));
    t.clickTab(t.ui()->tWDisplay, 1);

    t.answers() << t.path(name);
    t.window().saveImage();
    QCOMPARE(t.dialogs().size(), 2);
    QCOMPARE(t.dialogs()[1].title, QStringLiteral("Save plot"));
    QCOMPARE(t.dialogs()[1].filter, QStringLiteral("PNG image (*.png);;PDF document (*.pdf);;BMP image (*.bmp)"));
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(w.dataDir)
                                                                    + "/plot_\\d{8}-\\d{6}\\.png"))
                 .match(t.dialogs()[1].startPath)
                 .hasMatch(),
             qPrintable(t.dialogs()[1].startPath));
    QCOMPARE(t.boxes().size(), 1);
    if (format.isEmpty()) {
        QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
        QVERIFY2(t.boxes()[0].text.contains(t.path(name)), qPrintable(t.boxes()[0].text));
        QVERIFY(!QFile::exists(t.path(name)));
        return;
    }
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    QImage picture;
    const QString read = independentlyRead(t.path(name), &picture);
    QVERIFY2(read.startsWith(format), qPrintable(read));
    if (format != "PDF")
        QVERIFY2(read.endsWith(QStringLiteral(" %1 %2").arg(t.ui()->customPlot->width()).arg(t.ui()->customPlot->height())),
                 qPrintable(read));
    // The profile's blue crosses are in it.
    int blue = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            blue += qBlue(picture.pixel(x, y)) > 150 && qRed(picture.pixel(x, y)) < 100;
    QVERIFY2(blue > 20, qPrintable(QString::number(blue)));
}

QTEST_MAIN(TavilonOfflineTest)
#include "tst_tavilonoffline.moc"
