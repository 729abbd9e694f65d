#include "tavilon.h"

#include "backgroundjob.h"
#include "readprogressdialog.h"

#include <QAction>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

bool nothingKeptFor(const ProfileRanges& kept, int unit)
{
    const int first = unit == ProfilePlot::MillimetreUnit ? ProfilePlot::MillimetreLowerX : ProfilePlot::PixelLowerX;
    return std::all_of(kept.begin() + first, kept.begin() + first + 4, [](double value) { return value == 0.0; });
}

} // namespace

void Tavilon::setUpOfflineViewer()
{
    offlineRunner = new BackgroundRunner(this);
    playTimer = new QTimer(this);
    connect(playTimer, &QTimer::timeout, this, &Tavilon::playStep);
    connect(playRateSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int rate) { playTimer->setInterval(1000 / rate); });
    playTimer->setInterval(1000 / playRateSpinBox->value());
}

void Tavilon::openData()
{
    playAction->setChecked(false);
    saveLastProfileRanges();
    const QString path = askFileName({FileDialogRequest::Open, tr("Open offline data for 2D display"), dataDir,
                                      tr("Parameter files (*.txt)")});
    if (path.isEmpty())
        return;
    // Opening closes the file open before, also when the new one fails.
    if (!offlineFile.open(path)) {
        OperatorMessage box{OperatorMessage::Critical, tr("Orvane"), offlineFile.errorString(), {}};
        box.withoutParent = true;
        showMessage(box);
        shownFile.clear();
        checkGUIEnabled();
        showOfflinePosition();
        return;
    }
    // A live product measurement's frames and lines are not this file's.
    clearProductOverlays();
    setProfileUnit(offlineFile.unit());
    showOfflineProfile();
    // With no range kept for the unit (a first run) the axes would show
    // whatever they showed before, mostly not the profile: it is fitted, as
    // the first live profile is.
    if (nothingKeptFor(lastProfileRanges(), offlineFile.unit()))
        fitPlot();
    shownFile = path;
    checkGUIEnabled();
}

void Tavilon::nextData()
{
    offlineStep(offlineFile.next());
}

void Tavilon::previousData()
{
    offlineStep(offlineFile.previous());
}

// A profile not visited yet needs the index up to it: read off this thread,
// with the progress dialog once it takes long (one far on: the whole rest of
// the file, in parts side by side). Then any profile up to it is a single
// read away.
void Tavilon::goToProfile(int profile)
{
    if (!offlineFile.isOpen() || profile == offlineFile.currentProfile()) {
        showOfflinePosition();
        return;
    }
    if (!offlineFile.knowsProfile(profile) && !indexOfflineFile(profile)) {
        showOfflinePosition();
        return;
    }
    offlineStep(offlineFile.jumpTo(profile));
    showOfflinePosition();
}

bool Tavilon::indexOfflineFile(int profile)
{
    auto index = std::make_shared<ProfileIndex>(offlineFile.index());
    auto end = std::make_shared<ScanEnd>(ScanEnd::ReadFailed); // if the job ends without an answer
    const std::shared_ptr<const RecordingFile> file = offlineFile.file();
    const qint64 until = qint64(profile) + 1;
    bool done = false;
    {
        ReadProgressDialog dialog(this, tr("Finding profile %1 in %2...")
                                            .arg(profile)
                                            .arg(OfflineProfileReader::statusName(file->path())),
                                  progressDelay);
        offlineRunner->start(
            [=](JobControl& control) {
                *end = indexProfilesAhead(*file, PointRule::Lenient, *index, until, control.progress());
            },
            {});
        done = offlineRunner->wait(dialog.progress(), [&dialog] { return dialog.isShown(); });
    }
    if (!done || *end == ScanEnd::Cancelled)
        return false;
    if (*end == ScanEnd::ReadFailed) {
        OperatorMessage box{OperatorMessage::Critical, tr("Orvane"),
                            tr("The file %1 could not be read.").arg(file->path()), {}};
        box.withoutParent = true;
        showMessage(box);
        return false;
    }
    offlineFile.adoptIndex(*index);
    return true;
}

void Tavilon::playData(bool on)
{
    if (on && offlineFile.hasNext())
        playTimer->start();
    else
        playTimer->stop();
    if (on && !playTimer->isActive())
        playAction->setChecked(false); // nothing to play
    playAction->setIcon(style()->standardIcon(playTimer->isActive() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void Tavilon::playStep()
{
    nextData();
    if (!offlineFile.hasNext())
        playAction->setChecked(false);
}

void Tavilon::offlineStep(OfflineProfileReader::Step step)
{
    switch (step) {
    case OfflineProfileReader::Step::Moved:
        showOfflineProfile();
        break;
    case OfflineProfileReader::Step::Unchanged:
        break;
    case OfflineProfileReader::Step::FileChanged: {
        // The reader has closed the file, so this is said once; the profile
        // read last stays on the plot.
        playAction->setChecked(false);
        OperatorMessage box{OperatorMessage::Critical, tr("Orvane"), offlineFile.errorString(),
                            tr("The file has been closed. Open it again to go on.")};
        box.withoutParent = true;
        showMessage(box);
        shownFile.clear();
        checkGUIEnabled();
        break;
    }
    }
}

// The unit and the axis ranges stay as they are.
void Tavilon::showOfflineProfile()
{
    QCPGraph* graph = profilePlot->graph();
    graph->setName(offlineFile.legendName());
    graph->setData(offlineFile.x(), offlineFile.z());
    profilePlot->plot()->replot();
    showOfflinePosition();
}

// The jump box shows the profile on display; it reaches up to the last
// profile once the index has seen the end of the file, and anywhere before.
void Tavilon::showOfflinePosition()
{
    const QSignalBlocker quiet(profileSpinBox);
    const int last = offlineFile.lastProfile();
    profileSpinBox->setMaximum(!offlineFile.isOpen() ? offlineFile.currentProfile()
                               : last >= 0           ? last
                                                     : std::numeric_limits<int>::max());
    profileSpinBox->setValue(offlineFile.currentProfile());
}
