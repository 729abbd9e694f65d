// The 3D surface controller on a real graph (needs a display with OpenGL).
#include "displaytestsupport.h"
#include "patience.h"
#include "surfacegraph.h"
#include "surfaceviewsetup.h"
#include "testrecording.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QThread>
#include <QTemporaryDir>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QValue3DAxis>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace QtDataVisualization;

namespace {

// Both bounds of an axis, compared exactly, to show that a range stayed put.
struct AxisRange {
    float min, max;
    bool operator==(const AxisRange& o) const { return min == o.min && max == o.max; }
};

AxisRange rangeOf(QValue3DAxis* axis)
{
    return {axis->min(), axis->max()};
}

} // namespace

// QtTest runs every private slot on one object, so m_dir lasts the whole run and is shared by all
// tests, while init() and cleanup() give each test a fresh window, graph and set of controls.
class SurfaceGraphTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUp();
    void surfaceOfARecording();
    void axisTitlesCarryTheUnit_data();
    void axisTitlesCarryTheUnit();
    void startSliderPushesEnd_data();
    void startSliderPushesEnd();
    void heightAxisShowsMinusZ();
    void zoomOutStopsAtOne();
    void controlsWaitForTheFirstFile();
    void themeBeforeAnyFile();
    void selectionModes_data();
    void selectionModes();
    void unopenableFileChangesNothing();
    void cancelledLoadKeepsTheOldSurface();
    void outOfMemoryKeepsTheOldSurface();
    void narrowingShowsFullDetail();
    void fewProfiles_data();
    void fewProfiles();

private:
    // Writes a groove recording into m_dir and returns its path.
    QString writeGroove(const QString& name, int profiles, int points);
    void open(const QString& path);

    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
    Q3DSurface* m_surface = nullptr;
    SurfaceGraph* m_graph = nullptr;
    // The widgets handed to setUpSurfaceView; the tests drive the graph only through these and its
    // own methods.
    SurfaceControls m_controls;
};

void SurfaceGraphTest::init()
{
    QVERIFY(m_dir.isValid());
    m_window.reset(new QWidget);
    // A view layout, then a column of controls; startUp later finds the view as the outer layout's
    // first item.
    auto* layout = new QHBoxLayout(m_window.get());
    auto* view = new QHBoxLayout;
    layout->addLayout(view);
    auto* controls = new QVBoxLayout;
    layout->addLayout(controls);
    // The generic lambda returns the widget with its concrete type, so each control field gets the
    // right pointer type.
    auto add = [&](auto* widget) {
        controls->addWidget(widget);
        return widget;
    };
    m_controls.modeNone = add(new QRadioButton(QStringLiteral("No Selection")));
    m_controls.modeItem = add(new QRadioButton(QStringLiteral("Item")));
    m_controls.modeRowSlice = add(new QRadioButton(QStringLiteral("Row Slice")));
    m_controls.modeColumnSlice = add(new QRadioButton(QStringLiteral("Column Slice")));
    m_controls.themeList = add(new QComboBox);
    m_controls.gradientBtoY = add(new QPushButton);
    m_controls.gradientGtoR = add(new QPushButton);
    m_controls.rowStart = add(new QSlider(Qt::Horizontal));
    m_controls.rowEnd = add(new QSlider(Qt::Horizontal));
    m_controls.columnStart = add(new QSlider(Qt::Horizontal));
    m_controls.columnEnd = add(new QSlider(Qt::Horizontal));
    m_controls.rotationX = add(new QSlider(Qt::Horizontal));
    m_controls.rotationY = add(new QSlider(Qt::Horizontal));
    // The graph is built only once every control exists, since the setup is given all of them.
    m_graph = setUpSurfaceView(view, m_controls, m_window.get());
    m_surface = m_graph->graph();
    keepOpenGlDriversLoaded();
    m_window->resize(900, 600);
}

void SurfaceGraphTest::cleanup()
{
    // Destroying the window also deletes the graph, which has the window as its parent (startUp
    // checks this), so both raw pointers are cleared.
    m_window.reset();
    m_graph = nullptr;
    m_surface = nullptr;
}

QString SurfaceGraphTest::writeGroove(const QString& name, int profiles, int points)
{
    const QString path = m_dir.filePath(name);
    // qFail is used because QVERIFY returns without a value, which a QString function cannot do.
    if (!writeGrooveRecording(path, profiles, points))
        QTest::qFail("the recording was not written", __FILE__, __LINE__);
    return path;
}

// The steps of the window's display3D after its file dialog.
void SurfaceGraphTest::open(const QString& path)
{
    m_graph->setDataFile(path);
    // The load has to report loaded before the sliders are tied to the axes and the surface is
    // shown.
    QVERIFY(m_graph->loadDataFile().loaded());
    m_graph->setAxisSliders(m_controls.columnStart, m_controls.columnEnd, m_controls.rowStart, m_controls.rowEnd);
    m_graph->showSurface(true);
}

void SurfaceGraphTest::startUp()
{
    // The view layout has to hold exactly one container, with stretch 1 and expanding in both
    // directions.
    auto* view = qobject_cast<QBoxLayout*>(m_window->layout()->itemAt(0)->layout());
    QCOMPARE(view->count(), 1);
    QCOMPARE(view->stretch(0), 1);
    QWidget* container = view->itemAt(0)->widget();
    QCOMPARE(container->sizePolicy(), QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    QCOMPARE(m_surface->axisX()->title(), QStringLiteral("X Position"));
    QCOMPARE(m_surface->axisY()->title(), QStringLiteral("Z Position"));
    QCOMPARE(m_surface->axisZ()->title(), QStringLiteral("Y Position (profile)"));
    QVERIFY(m_surface->axisZ()->isTitleVisible());
    QVERIFY(m_surface->seriesList().isEmpty()); // until the first file
    // The combo's index stands for a Q3DTheme type, and index 2 is ThemeDigia.
    QCOMPARE(m_controls.themeList->currentIndex(), 2);
    QCOMPARE(m_surface->activeTheme()->type(), Q3DTheme::ThemeDigia);
    QVERIFY(m_controls.modeItem->isChecked());
    QCOMPARE(int(m_surface->selectionMode()), int(QAbstract3DGraph::SelectionItem));
    QCOMPARE(m_controls.rotationX->minimum(), -180);
    QCOMPARE(m_controls.gradientBtoY->iconSize(), QSize(24, 100));
    QVERIFY(!m_controls.gradientGtoR->icon().isNull());
    QCOMPARE(m_graph->parent(), m_window.get());
}

void SurfaceGraphTest::surfaceOfARecording()
{
    open(writeGroove(QStringLiteral("groove.txt"), 100, 2048));
    QCOMPARE(m_graph->rowCount(), 100); // every profile, the last one too
    QCOMPARE(m_graph->columnCount(), 2048);
    QCOMPARE(m_graph->dataProxy()->rowCount(), 100);
    QCOMPARE(m_graph->dataProxy()->columnCount(), 2048);
    // 100 profiles of 2048 points give 100 rows by 2048 columns; the last row's z is its profile
    // number, 99.
    QCOMPARE(m_graph->dataProxy()->array()->last()->first().z(), 99.0f);
    QVERIFY(m_surface->seriesList().contains(m_graph->series()));
    QCOMPARE(m_graph->series()->drawMode(), QSurface3DSeries::DrawSurface);

    // End sliders run to the last index and start there; start sliders stop one short of it (98,
    // 2046), so a start always stays below the end's maximum.
    QCOMPARE(m_controls.rowEnd->maximum(), 99);
    QCOMPARE(m_controls.rowEnd->value(), 99);
    QCOMPARE(m_controls.rowStart->maximum(), 98);
    QCOMPARE(m_controls.rowStart->value(), 0);
    QCOMPARE(m_controls.columnEnd->maximum(), 2047);
    QCOMPARE(m_controls.columnEnd->value(), 2047);
    QCOMPARE(m_controls.columnStart->maximum(), 2046);
    QCOMPARE(m_controls.columnStart->value(), 0);

    // The groove spans -20 to 20 along X and profiles 0 to 99 along Z.
    QCOMPARE(m_surface->axisX()->min(), -20.0f);
    QCOMPARE(m_surface->axisX()->max(), 20.0f);
    QCOMPARE(m_surface->axisZ()->min(), 0.0f);
    QCOMPARE(m_surface->axisZ()->max(), 99.0f);
    QCOMPARE(m_surface->axisX()->labelFormat(), QStringLiteral("%.2f"));
    QCOMPARE(m_surface->axisY()->labelAutoRotation(), 90.0f);
    QCOMPARE(m_graph->dataFile(), m_dir.filePath(QStringLiteral("groove.txt")));
}

// The recording's unit: its name when the recorder gave it, else its values.
void SurfaceGraphTest::axisTitlesCarryTheUnit_data()
{
    // Each row: a file name, its content, and the unit expected in the X and height titles.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("unit");
    const QByteArray columns = "0.000; 0; 10.500;\n1.000; 0; 11.000;\n0.000; 1; 10.500;\n1.000; 1; 11.000;\n";
    const QByteArray clippedFirst = "0.000; 0; 10.500;\n12.250; 0; 11.000;\n0.000; 1; 10.500;\n12.250; 1; 11.000;\n";
    // A profile_pixel_ or profile_mm_ name decides the unit even against the content: clippedFirst
    // under a pixel name still gives pixel.
    QTest::newRow("pixel name") << "profile_pixel_20240101-120000.txt" << clippedFirst << "pixel";
    QTest::newRow("mm name") << "profile_mm_20240101-120000.txt" << columns << "mm";
    // Without such a name the values decide: content that gives mm under profile_mm_ gives pixel
    // here, while clippedFirst gives mm.
    QTest::newRow("columns, heights in sixteenths") << "scan.txt" << columns << "pixel";
    QTest::newRow("first point clipped, then a fraction") << "scan.txt" << clippedFirst << "mm";
}

void SurfaceGraphTest::axisTitlesCarryTheUnit()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, unit);
    QFile file(m_dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    open(file.fileName());
    // Only X and height carry the unit; the profile axis title never does.
    QCOMPARE(m_surface->axisX()->title(), QStringLiteral("X Position (%1)").arg(unit));
    QCOMPARE(m_surface->axisY()->title(), QStringLiteral("Z Position (%1)").arg(unit));
    QCOMPARE(m_surface->axisZ()->title(), QStringLiteral("Y Position (profile)"));
}

void SurfaceGraphTest::startSliderPushesEnd_data()
{
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("moveStart");
    QTest::newRow("row start onto row end") << true << true;
    QTest::newRow("row end onto row start") << true << false;
    QTest::newRow("column start onto column end") << false << true;
    QTest::newRow("column end onto column start") << false << false;
}

void SurfaceGraphTest::startSliderPushesEnd()
{
    QFETCH(bool, rows);
    QFETCH(bool, moveStart);
    open(writeGroove(QStringLiteral("groove.txt"), 21, 41)); // 21 rows 0..20, 41 columns -20..20
    // Each case picks a start and end slider and the axis they drive: rows move Z, columns move X.
    QSlider* start = rows ? m_controls.rowStart : m_controls.columnStart;
    QSlider* end = rows ? m_controls.rowEnd : m_controls.columnEnd;
    QValue3DAxis* axis = rows ? m_surface->axisZ() : m_surface->axisX();
    // One slider step is one profile number along rows, 1 mm along columns.
    const float step = 1.0f;
    const float origin = rows ? 0.0f : -20.0f;

    // Start 5 and end 10 give 5..10 along rows, or -15..-10 along columns.
    start->setValue(5);
    end->setValue(10);
    QCOMPARE(axis->min(), origin + 5 * step);
    QCOMPARE(axis->max(), origin + 10 * step);
    if (moveStart) {
        // A start moved onto the end pushes the end one past it: start 10 makes end 11, and the
        // range is 10..11 (or -10..-9).
        start->setValue(10);
        QCOMPARE(end->value(), 11);
        QCOMPARE(axis->min(), origin + 10 * step);
        QCOMPARE(axis->max(), origin + 11 * step);
    } else {
        // Likewise an end moved onto the start pushes the start to 4, one below.
        end->setValue(5);
        QCOMPARE(start->value(), 4);
        QCOMPARE(axis->min(), origin + 4 * step);
        QCOMPARE(axis->max(), origin + 5 * step);
    }
}

void SurfaceGraphTest::heightAxisShowsMinusZ()
{
    const QString path = m_dir.filePath(QStringLiteral("steps.txt"));
    {
        // The writer is scoped so that it is destroyed before open() reads the file.
        RecordingWriter recorder;
        QVERIFY(startRecording(recorder, path));
        // Three identical profiles with heights 10, 12 and 15.
        for (int p = 0; p < 3; ++p)
            recorder.writeProfile({0, 1, 2}, {10.0f, 12.0f, 15.0f});
    }
    open(path);
    // The height axis shows -z: heights 10..15 become -15..-10, so the largest z is drawn lowest.
    QCOMPARE(m_surface->axisY()->min(), -15.0f);
    QCOMPARE(m_surface->axisY()->max(), -10.0f);
    const QSurfaceDataRow& row = *m_graph->dataProxy()->array()->at(0);
    QVERIFY(row.at(2).y() < row.at(1).y()); // the larger z lies lower
    QCOMPARE(row.at(2).y(), -15.0f);
}

void SurfaceGraphTest::zoomOutStopsAtOne()
{
    m_graph->zoomIn3D(); // before any file: nothing
    // Before a file, the graph's own zoom level reads 0 whatever the camera holds.
    QCOMPARE(m_graph->zoomLevel(), 0.0f);
    Q3DCamera* camera = m_surface->scene()->activeCamera();
    const float start = camera->zoomLevel();

    open(writeGroove(QStringLiteral("groove.txt"), 3, 10));
    // Opening a file takes the camera's zoom as its own level.
    QCOMPARE(m_graph->zoomLevel(), start);
    m_graph->zoomIn3D();
    // Each zoom in multiplies by 1.15; 100 becomes 115.
    QCOMPARE(m_graph->zoomLevel(), start * 1.15f);
    QCOMPARE(camera->zoomLevel(), start * 1.15f);
    // Each zoom out divides by 1.15 until the level is no longer above 1; from 1.3 it goes to
    // about 1.13, then to about 0.98, and stays there.
    for (int i = 0; i < 100; ++i)
        m_graph->zoomOut3D();
    const float last = m_graph->zoomLevel();
    QVERIFY(last <= 1.0f);
    QVERIFY(last * 1.15f > 1.0f); // it went down step by step and stopped at the first value not above 1
    m_graph->zoomOut3D();
    // One more zoom out at that level changes nothing.
    QCOMPARE(m_graph->zoomLevel(), last);
}

// Before the first file the range, rotation, zoom and gradient controls do
// nothing; after it they act.
void SurfaceGraphTest::controlsWaitForTheFirstFile()
{
    Q3DCamera* camera = m_surface->scene()->activeCamera();
    const AxisRange x = rangeOf(m_surface->axisX());
    m_controls.columnEnd->setValue(40);
    // A start above the end before any file: the sliders move, but the axis does not follow.
    m_controls.columnStart->setValue(50);
    m_controls.rotationX->setValue(60);
    m_controls.rotationY->setValue(30);
    // A gradient press is ignored too while there is no series.
    QTest::mousePress(m_controls.gradientGtoR, Qt::LeftButton);
    QCOMPARE(rangeOf(m_surface->axisX()), x);
    QCOMPARE(camera->xRotation(), 0.0f);
    QCOMPARE(camera->yRotation(), 0.0f);
    QVERIFY(m_surface->seriesList().isEmpty());

    open(writeGroove(QStringLiteral("groove.txt"), 3, 10));
    // After the file, a rotation slider sets the camera at once, degree for degree.
    m_controls.rotationX->setValue(-90);
    QCOMPARE(camera->xRotation(), -90.0f);
    QCOMPARE(camera->yRotation(), 0.0f); // the earlier move was not taken
    m_controls.rotationY->setValue(45);
    QCOMPARE(camera->yRotation(), 45.0f);
    QCOMPARE(camera->xRotation(), -90.0f);

    // The buttons act on a press; the last stop of each gradient tells them apart, dark red for
    // one and yellow for the other.
    QTest::mousePress(m_controls.gradientGtoR, Qt::LeftButton);
    QCOMPARE(m_graph->series()->colorStyle(), Q3DTheme::ColorStyleRangeGradient);
    QCOMPARE(m_graph->series()->baseGradient().stops().last().second, QColor(Qt::darkRed));
    QTest::mousePress(m_controls.gradientBtoY, Qt::LeftButton);
    QCOMPARE(m_graph->series()->baseGradient().stops().last().second, QColor(Qt::yellow));
}

void SurfaceGraphTest::themeBeforeAnyFile()
{
    m_window->show();
    // Rendering to an image needs the window shown and exposed.
    QVERIFY(WindowTest::waitExposed(m_window.get()));
    const QImage before = m_surface->renderToImage(0, QSize(64, 64));
    const qreal labelSize = m_surface->activeTheme()->font().pointSizeF();
    // The combo index is used as the theme type, so ThemeEbony as an index selects that theme.
    m_controls.themeList->setCurrentIndex(Q3DTheme::ThemeEbony);
    QCOMPARE(m_surface->activeTheme()->type(), Q3DTheme::ThemeEbony);
    // A theme brings its own font; the labels keep their readable size.
    QCOMPARE(m_surface->activeTheme()->font().pointSizeF(), labelSize);
    // Twice the default font's size shows that the kept size is not just the default.
    QVERIFY(labelSize > 2 * QFont().pointSizeF());
    const QImage after = m_surface->renderToImage(0, QSize(64, 64));
    QVERIFY(!before.isNull());
    // With no series drawn, the pixel at (2,2) is background, so any difference comes from the
    // theme.
    QVERIFY(before.pixel(2, 2) != after.pixel(2, 2)); // the empty graph's background changed
}

void SurfaceGraphTest::selectionModes_data()
{
    // A radio button's place in the order None, Item, Row Slice, Column Slice, and the selection
    // flags it has to set.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mode");
    QTest::newRow("No Selection") << 0 << int(QAbstract3DGraph::SelectionNone);
    QTest::newRow("Item") << 1 << int(QAbstract3DGraph::SelectionItem);
    // A slice mode combines the item-and-row (or item-and-column) flag with SelectionSlice.
    QTest::newRow("Row Slice") << 2
                               << int(QAbstract3DGraph::SelectionItemAndRow | QAbstract3DGraph::SelectionSlice);
    QTest::newRow("Column Slice") << 3
                                  << int(QAbstract3DGraph::SelectionItemAndColumn | QAbstract3DGraph::SelectionSlice);
}

void SurfaceGraphTest::selectionModes()
{
    QFETCH(int, button);
    QFETCH(int, mode);
    QVERIFY(m_controls.modeItem->isChecked());
    QCOMPARE(int(m_surface->selectionMode()), int(QAbstract3DGraph::SelectionItem));
    QRadioButton* buttons[] = {m_controls.modeNone, m_controls.modeItem, m_controls.modeRowSlice,
                               m_controls.modeColumnSlice};
    // Away from the button and back: both buttons report their toggle, the
    // checked one's mode stays.
    buttons[(button + 1) % 4]->setChecked(true);
    // (button + 1) % 4 wraps Column Slice round to No Selection, so even Item, which starts
    // checked, is unchecked and then checked again.
    buttons[button]->setChecked(true);
    QCOMPARE(int(m_surface->selectionMode()), mode);
}

void SurfaceGraphTest::unopenableFileChangesNothing()
{
    // Before any file: the failed path is not taken as the data file.
    m_graph->setDataFile(m_dir.filePath(QStringLiteral("missing.txt")));
    SurfaceLoadResult result = m_graph->loadDataFile();
    QCOMPARE(result.status, SurfaceLoadStatus::OpenFailed);
    QVERIFY(m_graph->dataFile().isEmpty());
    m_graph->zoomIn3D();
    // A failed first load leaves no file, so zooming still does nothing.
    QCOMPARE(m_graph->zoomLevel(), 0.0f);

    const QString first = writeGroove(QStringLiteral("groove.txt"), 11, 50);
    open(first);
    // Rows and columns are narrowed first, so that the failed load below can be seen to keep them.
    m_controls.rowStart->setValue(3);
    m_controls.columnEnd->setValue(30);
    const QSurfaceDataArray* array = m_graph->dataProxy()->array();
    const AxisRange x = rangeOf(m_surface->axisX());
    const AxisRange z = rangeOf(m_surface->axisZ());

    const QString missing = m_dir.filePath(QStringLiteral("gone.txt"));
    m_graph->setDataFile(missing);
    result = m_graph->loadDataFile();
    QCOMPARE(result.status, SurfaceLoadStatus::OpenFailed);
    // A later failure reports the missing path and an error text, yet keeps the first file, its
    // grid, its slider positions and maxima, and its axis ranges.
    QCOMPARE(result.path, missing);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(m_graph->dataFile(), first);
    // The same array pointer shows that the proxy was not handed a new array.
    QCOMPARE(m_graph->dataProxy()->array(), array);
    QCOMPARE(m_graph->rowCount(), 11);
    QCOMPARE(m_controls.rowStart->value(), 3);
    QCOMPARE(m_controls.rowEnd->maximum(), 10);
    QCOMPARE(m_controls.columnEnd->value(), 30);
    QCOMPARE(rangeOf(m_surface->axisX()), x);
    QCOMPARE(rangeOf(m_surface->axisZ()), z);
}

// The load runs off this thread; its progress reaches the callback here, and
// the callback's false ends it with the old surface on screen.
void SurfaceGraphTest::cancelledLoadKeepsTheOldSurface()
{
    const QString first = writeGroove(QStringLiteral("small.txt"), 5, 20);
    open(first);
    const QSurfaceDataArray* array = m_graph->dataProxy()->array();
    // 30 x 2048 items make the second load long enough to report progress.
    const QString second = writeGroove(QStringLiteral("large.txt"), 30, 2048);
    m_graph->setDataFile(second);
    // Held after its index pass, so that the progress is seen for certain.
    m_graph->setBudget({kSurfaceItemBudget, [](qint64) {
                            QThread::msleep(300);
                            return true;
                        }});
    QVector<qint64> calls;
    // The callback records done and total, then returns false, so exactly one progress call is
    // expected, with done strictly between 0 and total.
    const SurfaceLoadResult result = m_graph->loadDataFile([&](qint64 done, qint64 total) {
        calls << done << total;
        return false;
    });
    QCOMPARE(result.status, SurfaceLoadStatus::Cancelled);
    QCOMPARE(calls.size(), 2);
    QVERIFY(calls[0] > 0 && calls[0] < calls[1]);
    // Cancelling keeps the earlier file, its array and its 5 x 20 grid.
    QCOMPARE(m_graph->dataFile(), first);
    QCOMPARE(m_graph->dataProxy()->array(), array);
    QCOMPARE(m_graph->rowCount(), 5);
    QCOMPARE(m_graph->columnCount(), 20);
}

// A surface that cannot get its memory is not shown, on loading or on
// narrowing the window; the one shown stays.
void SurfaceGraphTest::outOfMemoryKeepsTheOldSurface()
{
    const QString first = writeGroove(QStringLiteral("first.txt"), 21, 40);
    open(first);
    const QSurfaceDataArray* array = m_graph->dataProxy()->array();
    QSignalSpy failed(m_graph, &SurfaceGraph::buildFailed);
    // A memory check that always refuses makes every build fail.
    m_graph->setBudget({kSurfaceItemBudget, [](qint64) { return false; }});

    m_graph->setDataFile(writeGroove(QStringLiteral("second.txt"), 5, 5));
    const SurfaceLoadResult result = m_graph->loadDataFile();
    QCOMPARE(result.status, SurfaceLoadStatus::OutOfMemory);
    // The text names the file by its name alone, without the folder.
    QCOMPARE(surfaceFailureText(result), QStringLiteral("There is not enough memory to show second.txt in 3D."));
    QCOMPARE(m_graph->dataFile(), first);
    QCOMPARE(m_graph->dataProxy()->array(), array);

    // Narrowing starts a rebuild that fails later, hence QTRY; buildFailed names the file that is
    // shown.
    m_controls.rowStart->setValue(5);
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("There is not enough memory to show first.txt in 3D."));
    QCOMPARE(m_graph->dataProxy()->array(), array);
    // The window shown stays the whole first file: rows 0..20, columns 0..39.
    QCOMPARE(m_graph->shownWindow(), (SurfaceWindow{0, 20, 0, 39}));
}

// The sliders count full-resolution rows and columns; a window that fits the
// budget is read whole, and the whole file comes back reduced.
void SurfaceGraphTest::narrowingShowsFullDetail()
{
    // An item budget of 20 * 50 = 1000 is far below 100 x 100, so the whole file is shown reduced.
    m_graph->setBudget({20 * 50, rendererMemoryAvailable});
    open(writeGroove(QStringLiteral("groove.txt"), 100, 100));
    QCOMPARE(m_controls.rowEnd->maximum(), 99);
    QCOMPARE(m_controls.columnEnd->maximum(), 99);
    // surfaceGrid gives the reduced size for that budget, so the expected counts are derived
    // rather than restated.
    const SurfaceGrid reduced = surfaceGrid(100, 100, 20 * 50);
    QCOMPARE(m_graph->dataProxy()->rowCount(), reduced.rows);
    QCOMPARE(m_graph->dataProxy()->columnCount(), reduced.columns);

    // Rows 50..59 are 10 x 100 = 1000 items, within the budget, so they are read at full
    // resolution.
    m_controls.rowEnd->setValue(59);
    m_controls.rowStart->setValue(50);
    // Rebuilds run asynchronously, so the window is awaited with QTRY before the grid is checked.
    QTRY_COMPARE(m_graph->shownWindow(), (SurfaceWindow{50, 59, 0, 99}));
    QCOMPARE(m_graph->dataProxy()->rowCount(), 10);
    QCOMPARE(m_graph->dataProxy()->columnCount(), 100);
    const QSurfaceDataRow& row = *m_graph->dataProxy()->array()->at(0);
    // The first row is profile 50, with x at -20 and 20 at its ends.
    QCOMPARE(row.at(0).position(), QVector3D(-20, -40, 50));
    QCOMPARE(row.at(99).position(), QVector3D(20, -40, 50));
    QCOMPARE(m_surface->axisZ()->min(), 50.0f);

    // Columns 10..19 as well: 10 x 10 items.
    m_controls.columnStart->setValue(10);
    m_controls.columnEnd->setValue(19);
    QTRY_COMPARE(m_graph->shownWindow(), (SurfaceWindow{50, 59, 10, 19}));
    QCOMPARE(m_graph->dataProxy()->columnCount(), 10);

    // Back to the whole file, which exceeds the budget again and returns to the reduced grid; no
    // build may still be running afterwards.
    m_controls.rowStart->setValue(0);
    m_controls.rowEnd->setValue(99);
    m_controls.columnStart->setValue(0);
    m_controls.columnEnd->setValue(99);
    QTRY_COMPARE(m_graph->shownWindow(), (SurfaceWindow{0, 99, 0, 99}));
    QCOMPARE(m_graph->dataProxy()->rowCount(), reduced.rows);
    QVERIFY(!m_graph->isBuilding());
}

void SurfaceGraphTest::fewProfiles_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("rows");
    // An empty file gives no rows, and one point per profile gives a single column; sliders and
    // axes must stay sane in both cases.
    QTest::newRow("empty file") << 0 << 0 << 0;
    QTest::newRow("one profile") << 1 << 30 << 1;
    QTest::newRow("two profiles") << 2 << 30 << 2;
    QTest::newRow("three profiles") << 3 << 30 << 3;
    QTest::newRow("one point per profile") << 3 << 1 << 3;
}

void SurfaceGraphTest::fewProfiles()
{
    QFETCH(int, profiles);
    QFETCH(int, points);
    QFETCH(int, rows);
    m_window->show();
    QVERIFY(WindowTest::waitExposed(m_window.get()));
    // A larger file first, so that every slider has somewhere to come down from.
    open(writeGroove(QStringLiteral("groove.txt"), 11, 50));
    // Start sliders moved away from 0, so the smaller file has to bring them back into its own
    // range.
    m_controls.rowStart->setValue(4);
    m_controls.columnStart->setValue(20);
    open(writeGroove(QStringLiteral("few.txt"), profiles, points));
    QCOMPARE(m_graph->rowCount(), rows);
    QCOMPARE(m_graph->dataProxy()->rowCount(), rows);
    QCOMPARE(m_surface->seriesList().size(), 1); // shown twice, added once

    QSlider* sliders[] = {m_controls.rowStart, m_controls.rowEnd, m_controls.columnStart, m_controls.columnEnd};
    // Empty when sliders and axes are sane, else what is wrong.
    auto insanity = [&]() -> QString {
        for (QSlider* slider : sliders)
            if (slider->maximum() < 0 || slider->value() < 0)
                return QStringLiteral("slider at %1 of %2").arg(slider->value()).arg(slider->maximum());
        // Each axis needs finite bounds, with max strictly above min, even for an empty or
        // one-profile file.
        for (QValue3DAxis* axis : {m_surface->axisX(), m_surface->axisY(), m_surface->axisZ()})
            if (!std::isfinite(axis->min()) || !std::isfinite(axis->max()) || !(axis->max() > axis->min()))
                return QStringLiteral("axis %1 from %2 to %3").arg(axis->title()).arg(axis->min()).arg(axis->max());
        return QString();
    };
    QVERIFY2(insanity().isEmpty(), qPrintable(insanity()));
    // For an empty file rows - 1 is -1, so the end slider's maximum and value are expected at 0.
    QCOMPARE(m_controls.rowEnd->maximum(), qMax(0, rows - 1));
    QCOMPARE(m_controls.rowEnd->value(), qMax(0, rows - 1));
    // Each slider goes to both ends in turn, with sanity checked after every move, since start and
    // end push one another.
    for (QSlider* slider : sliders) {
        slider->setValue(slider->maximum());
        QVERIFY2(insanity().isEmpty(), qPrintable(insanity()));
        slider->setValue(0);
        QVERIFY2(insanity().isEmpty(), qPrintable(insanity()));
    }
    // The graph still renders after all the moves.
    QVERIFY(!m_surface->renderToImage(0, QSize(64, 64)).isNull());
}

QTEST_MAIN(SurfaceGraphTest)
#include "tst_surfacegraph.moc"
