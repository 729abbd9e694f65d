#include "tavilon.h"

#include "backgroundjob.h"
#include "readprogressdialog.h"
#include "recordingstatus.h"
#include "recordingunit.h"

#include <QAction>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

bool nothingKeptFor(const ProfileRanges& kept, int unit)
{
    const int first = unit == ProfilePlot::MillimetreUnit ? ProfilePlot::MillimetreLowerX : ProfilePlot::PixelLowerX;
    return std::all_of(kept.begin() + first, kept.begin() + first + 4, [](double value) { return value == 0.0; });
}

// Long enough to be read, gone before it goes stale.
constexpr int kRefusedJumpMessageMs = 10000;

int plotUnitOf(ProfileUnit unit)
{
    return unit == ProfileUnit::Millimetre ? ProfilePlot::MillimetreUnit : ProfilePlot::PixelUnit;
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
                                      tr("Recordings (profile_*.txt profile_*.h5);;All files (*)")});
    if (path.isEmpty())
        return;
    // Opening closes the file open before, also when the new one fails.
    const bool opened = offlineFile.open(path);
    if (!opened) {
        OperatorMessage box{OperatorMessage::Critical, tr("Orvane"), offlineFile.errorString(), {}};
        box.withoutParent = true;
        showMessage(box);
    }
    // Its values tell the unit when its name does not: a renamed pixel
    // recording is read to its end, with the progress dialog when it takes
    // long; a cancel leaves the file closed.
    const std::shared_ptr<const RecordingFile> file = offlineFile.file();
    auto unit = std::make_shared<ProfileUnit>(ProfileUnit::Pixel);
    // An HDF5 recording states it (else its name; else millimetres, what
    // the recorder writes but in the pixel mode).
    if (opened && offlineFile.isHdf5())
        *unit = offlineFile.statedUnit().value_or(ProfileUnit::Millimetre);
    else if (opened
        && !readOfflineFile(tr("Reading %1...").arg(OfflineProfileReader::statusName(path)),
                            [file, unit](const ScanProgress& progress) {
                                return recordingUnitOf(*file, *unit, progress);
                            }))
        offlineFile.close();
    if (!offlineFile.isOpen()) {
        shownFile.clear();
        checkGUIEnabled();
        showOfflinePosition();
        return;
    }
    // A live product measurement's frames and lines are not this file's.
    clearProductOverlays();
    setProfileUnit(plotUnitOf(*unit));
    showOfflineProfile();
    // With no range kept for the unit (a first run) the axes would show
    // whatever they showed before, mostly not the profile: it is fitted, as
    // the first live profile is.
    if (nothingKeptFor(lastProfileRanges(), plotUnitOf(*unit)))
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
// read away. A number beyond the last profile is refused, not cut to it.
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
    const int last = offlineFile.lastProfile();
    if (last >= 0 && profile > last) {
        statusBar()->showMessage(tr("There is no profile %1: %2 has the profiles 0 to %3.")
                                     .arg(profile)
                                     .arg(OfflineProfileReader::statusName(offlineFile.fileName()))
                                     .arg(last),
                                 kRefusedJumpMessageMs);
        showOfflinePosition();
        return;
    }
    statusBar()->clearMessage();
    offlineStep(offlineFile.jumpTo(profile));
    showOfflinePosition();
}

bool Tavilon::indexOfflineFile(int profile)
{
    auto index = std::make_shared<ProfileIndex>(offlineFile.index());
    const std::shared_ptr<const RecordingFile> file = offlineFile.file();
    const qint64 until = qint64(profile) + 1;
    const QString label =
        tr("Finding profile %1 in %2...").arg(profile).arg(OfflineProfileReader::statusName(file->path()));
    if (!readOfflineFile(label,
                         [file, index, until](const ScanProgress& progress) {
                             return indexProfilesAhead(*file, PointRule::Lenient, *index, until, progress);
                         }))
        return false;
    offlineFile.adoptIndex(*index);
    return true;
}

bool Tavilon::readOfflineFile(const QString& label, const std::function<ScanEnd(const ScanProgress&)>& read)
{
    auto end = std::make_shared<ScanEnd>(ScanEnd::ReadFailed); // if the job ends without an answer
    bool done = false;
    {
        ReadProgressDialog dialog(this, label, progressDelay);
        offlineRunner->start([=](JobControl& control) { *end = read(control.progress()); }, {});
        done = offlineRunner->wait(dialog.progress(), [&dialog] { return dialog.isShown(); });
    }
    if (!done || *end == ScanEnd::Cancelled)
        return false;
    if (*end == ScanEnd::ReadFailed) {
        OperatorMessage box{OperatorMessage::Critical, tr("Orvane"),
                            tr("The file %1 could not be read.").arg(offlineFile.fileName()), {}};
        box.withoutParent = true;
        showMessage(box);
        return false;
    }
    return true;
}

QString Tavilon::openRecordingOrDataDir() const
{
    if (offlineFile.isOpen())
        return offlineFile.fileName();
    return shownFile.isEmpty() ? dataDir : shownFile;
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
    measureShownProfile(offlineFile.x(), offlineFile.z(), false);
    profilePlot->plot()->replot();
    showOfflinePosition();
}

// The jump box shows the profile on display. It takes any number while a
// file is open: a limit would drop the digit typed beyond it without a word
// (2000 becoming 200); goToProfile refuses a profile past the last one. Its
// tip gives the range once the index has seen the end of the file.
void Tavilon::showOfflinePosition()
{
    const QSignalBlocker quiet(profileSpinBox);
    const int last = offlineFile.lastProfile();
    profileSpinBox->setMaximum(offlineFile.isOpen() ? std::numeric_limits<int>::max() : offlineFile.currentProfile());
    profileSpinBox->setValue(offlineFile.currentProfile());
    profileSpinBox->setToolTip(offlineFile.isOpen() && last >= 0 ? tr("Go to profile (0 to %1)").arg(last)
                                                                : tr("Go to profile"));
    const std::optional<int64_t> received = offlineFile.isOpen() ? offlineFile.receivedNs() : std::nullopt;
    profileTimeLabel->setText(received ? receiveTimeText(*received) : QString());
    profileTimeLabel->setVisible(received.has_value());
}
