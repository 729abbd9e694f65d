// Point cloud exports through the real window: File → "Export recording…"
// and the 3D view's export of its slider selection, each read back by an
// independent reader; the pitch remembered; a cancel or a failure leaving no
// file and saying so in a box. Boxes, file dialogs and the pitch question go
// through the window's hooks, so nothing waits on a modal window.
#include "cloudreadback.h"
#include "recordingwriter.h"
#include "surfacegraph.h"
#include "tavilon.h"
#include "ui_tavilon.h"
#include "windowfixture.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

using namespace WindowTest;

namespace {

constexpr int kProfiles = 6;
constexpr int kPoints = 8;

// Profile p, point c of the small recording; one point recorded as 0.
CloudPoint recorded(int p, int c)
{
    const bool outside = p == 2 && c == 3;
    return {-3.5 + c, double(p), outside ? 0.0 : 20.0 + p + 0.25 * c};
}

void recordSmall(const QString& path)
{
    RecordingWriter writer;
    QVERIFY2(writer.start(path, kProfiles), qPrintable(writer.errorString()));
    for (int p = 0; p < kProfiles; ++p) {
        QVector<double> x, z;
        for (int c = 0; c < kPoints; ++c) {
            x << recorded(p, c).x;
            z << recorded(p, c).z;
        }
        QVERIFY(writer.writeProfile(x, z));
    }
    writer.stop();
}

// What the profiles and points chosen become at a pitch.
QVector<CloudPoint> expected(int firstProfile, int lastProfile, int firstPoint, int lastPoint, double pitch)
{
    QVector<CloudPoint> points;
    for (int p = firstProfile; p <= lastProfile; ++p) {
        for (int c = firstPoint; c <= lastPoint; ++c) {
            CloudPoint point = recorded(p, c);
            if (point.z == 0)
                continue;
            point.y *= pitch;
            points << point;
        }
    }
    return points;
}

QVector<CloudPoint> readBack(const QString& path)
{
    return readCloudBack(besideProgram(ORVANE_CLOUD_READER), path);
}

void exportRecording(WindowFixture& t, const QString& recording, const QString& target)
{
    t.answers() << recording << target;
    QAction* action = t.w().exportRecordingAction;
    QVERIFY(t.w().fileMenu->actions().contains(action));
    QVERIFY(action->isEnabled());
    action->trigger();
}

} // namespace

class TavilonExportTest : public QObject {
    Q_OBJECT

private slots:
    void exportsARecordingWithThePitchRemembered();
    void exportsTheSelectionOfThe3DView_data();
    void exportsTheSelectionOfThe3DView();
    void failureLeavesNoFile_data();
    void failureLeavesNoFile();
    void cancelDuringProgressLeavesNoFile();
};

void TavilonExportTest::exportsARecordingWithThePitchRemembered()
{
    WindowFixture t;
    const QString recording = t.path("profile_mm_20240301-101500.txt");
    recordSmall(recording);
    QCOMPARE(t.w().exportRecordingAction->text(), QStringLiteral("&Export recording…"));

    t.numberAnswers() << 0.5;
    exportRecording(t, recording, t.path("part.pcd"));
    QCOMPARE(t.dialogs().size(), 2);
    QCOMPARE(t.dialogs()[0].kind, FileDialogRequest::Open);
    QCOMPARE(t.dialogs()[1].kind, FileDialogRequest::Save);
    QCOMPARE(t.dialogs()[1].startPath, t.path("profile_mm_20240301-101500.ply"));
    QCOMPARE(t.numberRequests().size(), 1);
    QCOMPARE(t.numberRequests()[0].value, 1.0);
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    QVERIFY2(t.boxes()[0].text.contains(QLatin1String("part.pcd")), qPrintable(t.boxTexts()));
    QVERIFY2(t.boxes()[0].informativeText.startsWith(QLatin1String("47 points of profiles 0 to 5; 1 points")),
             qPrintable(t.boxTexts()));
    QString why;
    QVERIFY2(samePoints(readBack(t.path("part.pcd")), expected(0, kProfiles - 1, 0, kPoints - 1, 0.5), 1e-6, &why),
             qPrintable(why));

    // The next export asks with the pitch given last, in a window started
    // anew too; a name typed without an ending becomes a PLY file.
    t.close();
    t.open();
    t.numberAnswers() << 0.5;
    exportRecording(t, recording, t.path("again"));
    QCOMPARE(t.numberRequests().size(), 2);
    QCOMPARE(t.numberRequests()[1].value, 0.5);
    QVERIFY2(samePoints(readBack(t.path("again.ply")), expected(0, kProfiles - 1, 0, kPoints - 1, 0.5), 1e-6, &why),
             qPrintable(why));
}

// What the 3D view's sliders select, and nothing else: rows 1 to 3 and
// columns 2 to 5 of rows 0 to 5 and columns 0 to 7, or all of them, the last
// profile included; the point recorded as 0 left out.
void TavilonExportTest::exportsTheSelectionOfThe3DView_data()
{
    QTest::addColumn<int>("narrowed");
    QTest::addColumn<int>("firstProfile");
    QTest::addColumn<int>("lastProfile");
    QTest::addColumn<int>("firstPoint");
    QTest::addColumn<int>("lastPoint");
    QTest::addColumn<QString>("says");
    QTest::newRow("narrowed") << 1 << 1 << 3 << 2 << 5 << "11 points of profiles 1 to 3; 1 points";
    QTest::newRow("everything") << 0 << 0 << kProfiles - 1 << 0 << kPoints - 1 << "47 points of profiles 0 to 5; 1 points";
}

void TavilonExportTest::exportsTheSelectionOfThe3DView()
{
    QFETCH(int, narrowed);
    QFETCH(int, firstProfile);
    QFETCH(int, lastProfile);
    QFETCH(int, firstPoint);
    QFETCH(int, lastPoint);
    QFETCH(QString, says);
    WindowFixture t;
    t.goOffline();
    Ui::Tavilon* ui = t.ui();
    QPushButton* button = t.w().exportSelectionButton;
    QVERIFY(!button->isEnabled());
    const QString recording = t.path("small.txt");
    recordSmall(recording);
    t.display3D(recording);
    QVERIFY(button->isEnabled());
    QCOMPARE(ui->hSAxisMaxSliderZ->value(), kProfiles - 1);
    t.clickTab(ui->tabWidget, 3);
    if (narrowed) {
        t.keys(ui->hSAxisMinSliderZ, Qt::Key_Right, 1);
        t.keys(ui->hSAxisMaxSliderZ, Qt::Key_Left, 2);
        t.keys(ui->hSAxisMinSliderX, Qt::Key_Right, 2);
        t.keys(ui->hSAxisMaxSliderX, Qt::Key_Left, 2);
    }
    QCOMPARE(ui->hSAxisMaxSliderZ->value(), lastProfile);
    QCOMPARE(ui->hSAxisMaxSliderX->value(), lastPoint);

    t.answers() << t.path("selection.ply");
    t.numberAnswers() << 2.0;
    t.clickVisible(button);
    QCOMPARE(t.boxes().size(), 1);
    QVERIFY2(t.boxes()[0].kind == OperatorMessage::Information, qPrintable(t.boxTexts()));
    QVERIFY2(t.boxes()[0].informativeText.startsWith(says), qPrintable(t.boxTexts()));
    QString why;
    QVERIFY2(samePoints(readBack(t.path("selection.ply")), expected(firstProfile, lastProfile, firstPoint, lastPoint, 2.0),
                        1e-6, &why),
             qPrintable(why));
}

void TavilonExportTest::failureLeavesNoFile_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("pitchGiven");
    QTest::addColumn<QString>("says"); // empty: no box
    QTest::newRow("pitch not given") << "small.txt" << "cloud.ply" << false << "";
    QTest::newRow("target not given") << "small.txt" << "" << false << "";
    QTest::newRow("folder missing") << "small.txt" << "gone/cloud.ply" << true << "could not be written";
    QTest::newRow("unknown ending") << "small.txt" << "cloud.xyz" << true << ".ply, .pcd or .csv";
    QTest::newRow("no recording") << "notes.txt" << "cloud.ply" << true << "no profile";
    QTest::newRow("recording missing") << "missing.txt" << "cloud.ply" << true << "could not be read";
}

void TavilonExportTest::failureLeavesNoFile()
{
    QFETCH(QString, recording);
    QFETCH(QString, target);
    QFETCH(bool, pitchGiven);
    QFETCH(QString, says);
    WindowFixture t;
    recordSmall(t.path("small.txt"));
    QVERIFY(putFile(t.path("notes.txt"), "hello\nworld\n"));
    const QStringList before = filesIn(t.folder());

    if (pitchGiven)
        t.numberAnswers() << 1.0;
    exportRecording(t, t.path(recording), target.isEmpty() ? QString() : t.path(target));
    if (says.isEmpty()) {
        QVERIFY2(t.boxes().isEmpty(), qPrintable(t.boxTexts()));
    } else {
        QCOMPARE(t.boxes().size(), 1);
        QCOMPARE(t.boxes()[0].kind, OperatorMessage::Critical);
        QVERIFY2(t.boxes()[0].text.contains(says), qPrintable(t.boxTexts()));
        QCOMPARE(t.boxes()[0].informativeText, QStringLiteral("No point cloud was written."));
    }
    // The pitch is remembered in the registry, which may appear; nothing else.
    QStringList after = filesIn(t.folder());
    after.removeAll(QStringLiteral("3DSensor.ini"));
    QStringList expectedFiles = before;
    expectedFiles.removeAll(QStringLiteral("3DSensor.ini"));
    QCOMPARE(after, expectedFiles);
}

// An export that takes its time shows its progress; its Cancel ends it with
// no file, not even the temporary one, by the time the box says so.
void TavilonExportTest::cancelDuringProgressLeavesNoFile()
{
    WindowFixture t;
    // Some 30 MB, many reads of the scanner's largest block.
    {
        RecordingWriter writer;
        QVERIFY(writer.start(t.path("large.txt"), 1300));
        QVector<double> x(2048), z(2048);
        for (int c = 0; c < 2048; ++c) {
            x[c] = c * 0.01;
            z[c] = 40 + c * 0.001;
        }
        for (int p = 0; p < 1300; ++p)
            QVERIFY(writer.writeProfile(x, z));
        writer.stop();
    }
    const QStringList before = filesIn(t.folder());
    t.w().progressDelay = 0;
    QString label;
    bool clicked = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = t.window().findChild<QProgressDialog*>();
        if (!dialog || !dialog->isVisible() || clicked)
            return;
        label = dialog->labelText();
        clicked = true;
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
    });
    watch.start();
    t.numberAnswers() << 1.0;
    exportRecording(t, t.path("large.txt"), t.path("large.csv"));
    watch.stop();

    QVERIFY(clicked);
    QCOMPARE(label, QStringLiteral("Exporting large.txt to large.csv..."));
    QCOMPARE(t.boxes().size(), 1);
    QCOMPARE(t.boxes()[0].kind, OperatorMessage::Information);
    QCOMPARE(t.boxes()[0].text, QStringLiteral("The export was cancelled; no file was written."));
    QStringList after = filesIn(t.folder());
    after.removeAll(QStringLiteral("3DSensor.ini"));
    QStringList expectedFiles = before;
    expectedFiles.removeAll(QStringLiteral("3DSensor.ini"));
    QCOMPARE(after, expectedFiles);
}

QTEST_MAIN(TavilonExportTest)
#include "tst_tavilonexport.moc"
