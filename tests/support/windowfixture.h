#pragma once

// The real main window in a data folder of its own, as the window tests, the
// screenshot tools and the live benchmark drive it: the registry written
// first, every box recorded and every file dialog answered from a queue (so
// nothing waits on a modal window), the window shown and exposed, frames
// counted once drawn. Optionally a simulated sensor of its own on loopback,
// named by the registry.
//
// Every gesture is an event sent to the widget itself (widgetinput.h).

#include "filedialogrequest.h"
#include "numberrequest.h"
#include "operatormessage.h"
#include "patience.h"
#include "receivedcommand.h"
#include "simulatoroptions.h"
#include "tavilontestaccess.h"
#include "testfiles.h"
#include "widgetinput.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class SimulatedSensor;

namespace WindowTest {

// A registry naming one sensor, "Simulator" on 127.0.0.1 at a port.
QByteArray registryFor(quint16 port);
// A simulated sensor's options for WindowFixture: frames per second.
SimulatorOptions simulatedSensor(double fps = 20);
// The recording files in a folder, oldest name first.
QStringList recordings(const QString& folder);
// The data modes in the order of the settings' sensor mode list.
enum ModeIndex { SensorImage = 0, MillimetreProfile = 1, PixelProfile = 2, BinaryImage = 3, ProductAngle = 4 };

} // namespace WindowTest

class WindowFixture : public QObject {
public:
    // A window in a new temporary folder. registry: the "3DSensor.ini" written
    // there first (a null array writes none). workingSubfolder: where the
    // window starts, below the folder (the data folder rules apply).
    explicit WindowFixture(const QByteArray& registry = QByteArray(), const QString& workingSubfolder = QString());
    // A simulated sensor on a free loopback port first, with these options
    // (its port is chosen here), and a registry that names it.
    explicit WindowFixture(SimulatorOptions sensor);
    ~WindowFixture() override;

    // A new window in the working folder; the folder and its files stay
    // between close() and open(), as between two starts of the program.
    void open();
    void close();

    // The window's public face, and what tests reach inside it.
    Tavilon& window() const { return *m_window; }
    TavilonTestAccess& w() const { return *m_access; }
    Ui::Tavilon* ui() const { return m_access->ui; }
    bool exposed() const { return m_exposed; }

    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray ini() const { return fileBytes(path("3DSensor.ini")); }

    // The simulated sensor, when there is one, and the commands it received.
    SimulatedSensor* sensor() const { return m_sensor.get(); }
    std::vector<ReceivedCommand> commands() const;
    size_t mark() const { return commands().size(); }

    // What the window did: boxes (and whether the wait cursor was on as each
    // came up), file dialogs asked, status texts shown, frames drawn.
    QVector<OperatorMessage>& boxes() { return m_boxes; }
    const QVector<bool>& boxUnderWaitCursor() const { return m_boxUnderWaitCursor; }
    QString boxTexts() const;
    const QVector<FileDialogRequest>& dialogs() const { return m_dialogs; }
    // The answers the next questions get, in order (true: Yes); none left
    // answers No.
    QList<bool>& yesNo() { return m_yesNo; }
    // The answers the next file dialogs get, in order; none left cancels.
    QStringList& answers() { return m_answers; }
    // Likewise the questions for a number and their answers.
    const QVector<NumberRequest>& numberRequests() const { return m_numberRequests; }
    QVector<double>& numberAnswers() { return m_numberAnswers; }
    // And the questions for a range of profiles; none left takes the range
    // offered, as OK does (an answer of none cancels).
    const QVector<ProfileRangeRequest>& rangeRequests() const { return m_rangeRequests; }
    QVector<std::optional<ProfileRange>>& rangeAnswers() { return m_rangeAnswers; }
    QStringList& statusSeen() { return m_statusSeen; }
    int drawn() const { return m_drawn; }
    // Points of each profile or product result drawn while noted.
    const QVector<int>& pointsDrawn() const { return m_pointsDrawn; }
    void notePoints(bool on) { m_notePoints = on; }
    // Waits until frames more have been drawn; false after the patience.
    bool waitDrawn(int frames);

    // The status field, its colour and the five control actions enabled, as
    // connect, disconnect, capture, record, stop ("01110").
    QString status() const;
    QString statusStyle() const;
    QString controls() const;
    QString fpsText() const;

    // The operator's gestures. click: the action's tool bar button (or its
    // own button elsewhere), which must be enabled.
    void click(QAction* action);
    void clickTab(QTabWidget* tabs, int index);
    void clickRow(QListWidget* list, int row);
    // On the button's mark: the rest of its width takes no click.
    void clickRadio(QRadioButton* button);
    // Scrolled into view inside its dock first, and the widget there.
    void clickVisible(QPushButton* button);
    // The data mode, by its place in the settings' list (WindowTest::ModeIndex).
    void chooseMode(int index);
    // Offline work: the "Offline" and "Online" buttons on the first settings
    // tab; a recording opened in the viewer or the 3D view, answering the
    // dialog with file.
    void goOffline();
    void goOnline();
    void openData(const QString& file);
    void display3D(const QString& file);
    // Keys on a control of the settings tab "3D Display".
    void keys(QWidget* control, Qt::Key key, int times = 1);

    // The mouse on the profile plot, at plot coordinates; the move carries the
    // buttons pressed here and not yet released.
    QPoint plotPixel(const QPointF& at) const;
    void plotPress(const QPointF& at, Qt::MouseButton button = Qt::LeftButton);
    void plotMove(const QPointF& at);
    void plotRelease(const QPointF& at, Qt::MouseButton button = Qt::LeftButton);
    // Press, moves in steps (a wait between them when waitMs), release.
    void plotDrag(const QPointF& from, const QPointF& to, int steps = 2, int waitMs = 0);

private:
    void counted(int points, bool product);

    QTemporaryDir m_dir;
    QString m_working;
    QString m_previousDir;
    std::unique_ptr<SimulatedSensor> m_sensor;
    std::unique_ptr<Tavilon> m_window;
    std::unique_ptr<TavilonTestAccess> m_access;
    bool m_exposed = false;
    Qt::MouseButtons m_plotButtons;

    QVector<OperatorMessage> m_boxes;
    QVector<bool> m_boxUnderWaitCursor;
    QVector<FileDialogRequest> m_dialogs;
    QStringList m_answers;
    QList<bool> m_yesNo;
    QVector<NumberRequest> m_numberRequests;
    QVector<double> m_numberAnswers;
    QVector<ProfileRangeRequest> m_rangeRequests;
    QVector<std::optional<ProfileRange>> m_rangeAnswers;
    QStringList m_statusSeen;
    int m_drawn = 0;
    bool m_notePoints = true;
    QVector<int> m_pointsDrawn;
};
