/*
 * Runs the real main window inside a temporary folder. A constructor writes the sensor registry,
 * optionally after starting a loopback simulator, and then calls open(). open() switches into the
 * working folder, builds the window and its test access, and installs hooks that record every box
 * and dialog and answer them from queues that tests fill beforehand. Frames reported through
 * frameReady are counted so that tests can wait for drawing, and the gesture helpers click real
 * widgets and check the result. close() destroys the window and restores the previous current
 * folder; the destructor calls it.
 */
#include "windowfixture.h"

#include "opengldriver.h"
#include "simulatedsensor.h"
#include "ui_tavilon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cmath>

namespace WindowTest {

QByteArray registryFor(quint16 port)
{
    // e.g. port 4567 ends the text with "SensorPort1=4567" and a newline.
    return "[Sensors]\nNumberOfSensors=1\nSensorName1=Simulator\nSensorIP1=127.0.0.1\nSensorPort1="
           + QByteArray::number(port) + "\n";
}

SimulatorOptions simulatedSensor(double fps)
{
    SimulatorOptions options;
    options.fps = fps;
    return options;
}

QStringList recordings(const QString& folder)
{
    // Only names matching profile_*.txt, sorted by name.
    return QDir(folder).entryList({"profile_*.txt"}, QDir::Files, QDir::Name);
}

} // namespace WindowTest

using namespace WindowTest;

WindowFixture::WindowFixture(const QByteArray& registry, const QString& workingSubfolder)
{
    // A null array writes no file at all, while an empty but non-null array writes an empty
    // registry.
    if (!registry.isNull())
        putFile(path("3DSensor.ini"), registry);
    // The working folder is created here so that open() can switch into it.
    m_working = workingSubfolder.isEmpty() ? m_dir.path() : m_dir.filePath(workingSubfolder);
    QDir().mkpath(m_working);
    open();
}

WindowFixture::WindowFixture(SimulatorOptions options)
{
    // Port 0 is asked for, and the registry is then written from the port the started sensor
    // reports, so it names the port actually bound.
    options.port = 0;
    m_sensor = std::make_unique<SimulatedSensor>(options);
    std::string error;
    // A failed start only warns; the registry is still written and the window opened.
    if (!m_sensor->start(&error))
        qWarning("simulator: %s", error.c_str());
    putFile(path("3DSensor.ini"), registryFor(m_sensor->port()));
    m_working = m_dir.path();
    open();
}

WindowFixture::~WindowFixture()
{
    close();
}

void WindowFixture::open()
{
    // The current folder is saved for close(), and the window is created after the switch, so
    // relative paths it uses resolve inside the working folder.
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_working);
    m_window = std::make_unique<Tavilon>();
    // The access object refers to the window, which is why close() resets it first.
    m_access = std::make_unique<TavilonTestAccess>(*m_window);
    keepOpenGlDriversLoaded();
    m_window->setMessageHook([this](const OperatorMessage& box) {
        m_boxes.append(box);
        m_boxUnderWaitCursor.append(QGuiApplication::overrideCursor() != nullptr);
        // One title over every box the operator has to read, whatever the test.
        if (box.kind != OperatorMessage::About)
            [&] { QVERIFY2(box.title == QLatin1String("Orvane"), qPrintable(box.title + ": " + box.text)); }();
        // The title check sits in a void lambda because QVERIFY2 returns on failure, which a bool
        // hook could not do; the hook still goes on to answer. Only a Question can get Yes, and
        // only when the next queued answer is true; an empty queue answers No.
        return box.kind == OperatorMessage::Question && !m_yesNo.isEmpty() && m_yesNo.takeFirst();
    });
    m_window->setFileDialogHook([this](const FileDialogRequest& request) {
        m_dialogs.append(request);
        // An empty string cancels the dialog once the queue runs out.
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    });
    m_window->setNumberDialogHook([this](const NumberRequest& request) -> std::optional<double> {
        m_numberRequests.append(request);
        // An empty queue answers with no value.
        if (m_numberAnswers.isEmpty())
            return std::nullopt;
        return m_numberAnswers.takeFirst();
    });
    m_window->setProfileRangeHook([this](const ProfileRangeRequest& request) -> std::optional<ProfileRange> {
        m_rangeRequests.append(request);
        // With nothing queued, the offered range comes back unchanged; a queued nullopt is handed
        // back as a cancel.
        if (m_rangeAnswers.isEmpty())
            return request.range;
        return m_rangeAnswers.takeFirst();
    });
    // Every text is kept, including ones replaced before a test could read status().
    connect(m_access->statusLineEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_statusSeen << text; });
    // After the window's own slot, so a frame counted here has been drawn
    // (and written, when recording) already.
    connect(m_access->session, &SensorSession::frameReady, this, [this](const FramePtr& frame, float) {
        counted(frame->points, frame->kind == Frame::Kind::Product);
    });
    m_window->show();
    // A window that is not exposed only warns; tests check it through exposed().
    m_exposed = waitExposed(m_window.get());
    if (!m_exposed)
        qWarning("window not exposed");
}

void WindowFixture::close()
{
    // A second close(), or the destructor after an explicit close(), does nothing.
    if (!m_window)
        return;
    // Access before window, and the folder is restored only once the window is gone.
    m_access.reset();
    m_window.reset();
    QDir::setCurrent(m_previousDir);
}

std::vector<ReceivedCommand> WindowFixture::commands() const
{
    // Without a simulator the list is empty, so mark() is 0.
    return m_sensor ? m_sensor->receivedCommands() : std::vector<ReceivedCommand>();
}

// A product result is recorded even without points.
void WindowFixture::counted(int points, bool product)
{
    ++m_drawn;
    // Every frame counts toward drawn(). Points are noted only while enabled, and a frame with no
    // points only when it is a product.
    if (m_notePoints && (points > 0 || product))
        m_pointsDrawn << points;
}

bool WindowFixture::waitDrawn(int frames)
{
    // The target is relative to what has already been drawn: with 7 drawn, waitDrawn(3) waits for
    // 10, polling every 10 ms while events are processed, until kPatienceMs has passed.
    const int target = m_drawn + frames;
    QElapsedTimer timer;
    timer.start();
    while (m_drawn < target && timer.elapsed() < kPatienceMs)
        QTest::qWait(10);
    return m_drawn >= target;
}

QString WindowFixture::boxTexts() const
{
    QStringList texts;
    for (const OperatorMessage& box : m_boxes)
        texts << box.text;
    return texts.join(" | ");
}

QString WindowFixture::status() const
{
    return m_access->statusLineEdit->text();
}

QString WindowFixture::statusStyle() const
{
    return m_access->statusLineEdit->styleSheet();
}

QString WindowFixture::controls() const
{
    QString s;
    // One character per action in this fixed order; e.g. only connect and stop enabled gives
    // "10001".
    for (QAction* a : {m_access->connectAction, m_access->disconnectAction, m_access->captureAction,
                       m_access->recordAction, m_access->stopAction})
        s += a->isEnabled() ? '1' : '0';
    return s;
}

QString WindowFixture::fpsText() const
{
    // The status bar's current message, unlike status(), which reads the status line edit.
    return ui()->statusBar->currentMessage();
}

void WindowFixture::click(QAction* action)
{
    QWidget* button = nullptr;
    // The assignment inside the condition keeps the first tool bar button found and stops the
    // search.
    for (QToolBar* bar : m_window->findChildren<QToolBar*>()) {
        if ((button = bar->widgetForAction(action)))
            break;
    }
    // Or a button of its own elsewhere (the status bar's play).
    for (QToolButton* tool : m_window->findChildren<QToolButton*>()) {
        // The !button test keeps a tool bar button ahead of a standalone tool button, and the
        // first matching tool button ahead of later ones.
        if (!button && tool->defaultAction() == action)
            button = tool;
    }
    QVERIFY2(button, qPrintable(action->text() + " has no button"));
    // Both must be enabled, so a click cannot silently do nothing.
    QVERIFY2(action->isEnabled() && button->isEnabled(), qPrintable(action->text() + " is disabled"));
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowFixture::clickTab(QTabWidget* tabs, int index)
{
    // The click lands at the centre of the tab's rectangle; the comparison then fails the test if
    // the tab did not become current.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

void WindowFixture::clickRow(QListWidget* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QCOMPARE(list->currentRow(), row);
}

void WindowFixture::clickRadio(QRadioButton* button)
{
    QVERIFY(button->isVisible() && button->isEnabled());
    // x = 8 aims at the indicator near the left edge, halfway down the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    QVERIFY(button->isChecked());
}

void WindowFixture::clickVisible(QPushButton* button)
{
    // The dock scrolls, and so may a page inside it.
    for (QWidget* p = button->parentWidget(); p; p = p->parentWidget()) {
        // Every scroll area among the ancestors scrolls, innermost first, so nested scrolling
        // brings the button into view.
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(button);
    }
    const QPoint centre = button->mapTo(m_window.get(), button->rect().center());
    // The widget under the button's centre must be the button itself; a covered or scrolled-out
    // button fails here instead of the click landing on another widget.
    QCOMPARE(m_window->childAt(centre), button);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowFixture::chooseMode(int index)
{
    chooseIndex(ui()->cBSensorMode, index);
}

void WindowFixture::goOffline()
{
    // Both radio buttons sit on the first tab, so it is selected before the click.
    clickTab(ui()->tabWidget, 0);
    clickRadio(ui()->rBOffline);
}

void WindowFixture::goOnline()
{
    clickTab(ui()->tabWidget, 0);
    clickRadio(ui()->rBOnline);
}

void WindowFixture::openData(const QString& file)
{
    // The answer is queued before the click, because the dialog hook takes it from the queue.
    m_answers << file;
    click(m_access->openDataAction);
}

void WindowFixture::display3D(const QString& file)
{
    m_answers << file;
    click(m_access->display3DAction);
}

void WindowFixture::keys(QWidget* control, Qt::Key key, int times)
{
    // Tab 3 is made current first so that the control is shown and can take focus before the keys.
    clickTab(ui()->tabWidget, 3);
    control->setFocus();
    // Each press and release goes to the control directly.
    for (int i = 0; i < times; ++i)
        QTest::keyClick(control, key);
}

QPoint WindowFixture::plotPixel(const QPointF& at) const
{
    const QCustomPlot* plot = ui()->customPlot;
    // The plot's own axes convert the coordinates, rounded to the nearest pixel; 12.6 px becomes
    // 13.
    return QPoint(int(std::lround(plot->xAxis->coordToPixel(at.x()))),
                  int(std::lround(plot->yAxis->coordToPixel(at.y()))));
}

void WindowFixture::plotPress(const QPointF& at, Qt::MouseButton button)
{
    // The held buttons are tracked so that plotMove carries them, as in a real drag.
    m_plotButtons |= button;
    QTest::mousePress(ui()->customPlot, button, Qt::NoModifier, plotPixel(at));
}

void WindowFixture::plotMove(const QPointF& at)
{
    mouseMove(ui()->customPlot, plotPixel(at), m_plotButtons);
}

void WindowFixture::plotRelease(const QPointF& at, Qt::MouseButton button)
{
    m_plotButtons &= ~Qt::MouseButtons(button);
    QTest::mouseRelease(ui()->customPlot, button, Qt::NoModifier, plotPixel(at));
}

void WindowFixture::plotDrag(const QPointF& from, const QPointF& to, int steps, int waitMs)
{
    plotPress(from);
    for (int step = 1; step <= steps; ++step) {
        // Step k moves k/steps of the way. With 2 steps from (0,0) to (4,2), the moves land at
        // (2,1) and then at (4,2), the release point.
        plotMove(from + (to - from) * step / double(steps));
        if (waitMs > 0)
            QTest::qWait(waitMs);
    }
    plotRelease(to);
}
