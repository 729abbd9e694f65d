#include "tavilon.h"

#include <algorithm>

namespace {

bool nothingKeptFor(const ProfileRanges& kept, int unit)
{
    const int first = unit == ProfilePlot::MillimetreUnit ? ProfilePlot::MillimetreLowerX : ProfilePlot::PixelLowerX;
    return std::all_of(kept.begin() + first, kept.begin() + first + 4, [](double value) { return value == 0.0; });
}

} // namespace

void Tavilon::openData()
{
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
}
