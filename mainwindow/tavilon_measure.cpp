#include "tavilon.h"

#include "backgroundjob.h"
#include "measuredock.h"
#include "measureoverlay.h"
#include "measuretrend.h"
#include "readprogressdialog.h"
#include "recordingmeasurement.h"
#include "regiondrawer.h"
#include "toolfile.h"
#include "tooltablemodel.h"
#include "ui_tavilon.h"
#include "windowlayout.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTableView>

#include <limits>

namespace {

// A narrower window gets the dock as a tab beside the product dock: split,
// the plot beside them would be too narrow to draw regions on.
constexpr int kSideBySideWidth = 1600;

ProfileUnit unitOfPlot(int plotUnit, ProfileUnit otherwise)
{
    switch (plotUnit) {
    case ProfilePlot::MillimetreUnit:
        return ProfileUnit::Millimetre;
    case ProfilePlot::PixelUnit:
        return ProfileUnit::Pixel;
    default:
        return otherwise;
    }
}

} // namespace

void Tavilon::setUpMeasureDock()
{
    toolTable = new ToolTableModel(this);
    measureDock = new MeasureDock(toolTable, this);
    measureDock->setFileActions(loadToolsAction, saveToolsAction, measureRecordingAction);
    addDockWidget(Qt::LeftDockWidgetArea, measureDock);
    // The form's size on a first start; a kept layout replaces this.
    if (width() < kSideBySideWidth) {
        tabifyDockWidget(ui->dWProduct, measureDock);
        ui->dWProduct->raise();
    } else {
        splitDockWidget(ui->dWProduct, measureDock, Qt::Horizontal);
    }
    viewMenu->addAction(measureDock->toggleViewAction());
    connect(measureDock, &QDockWidget::dockLocationChanged, this, &Tavilon::fitView);

    connect(measureDock, &MeasureDock::addToolRequested, this, &Tavilon::addMeasureTool);
    connect(measureDock, &MeasureDock::removeToolRequested, this, &Tavilon::removeMeasureTool);
    connect(measureDock, &MeasureDock::unitRequested, this, &Tavilon::setMeasureUnit);
    connect(toolTable, &ToolTableModel::editRefused, this, &Tavilon::refuseToolChange);
    connect(toolTable, &ToolTableModel::toolSetChanged, this, &Tavilon::rememberToolSet);
    measureOverlay = std::make_unique<MeasureOverlay>(ui->customPlot);
    regionDrawer = new RegionDrawer(ui->customPlot, this);
    regionDrawer->setPreview([this](int tool, int region) { return measureOverlay->regionItem(tool, region); });
    connect(ui->customPlot, &QCustomPlot::mousePress, regionDrawer, &RegionDrawer::mousePress);
    connect(ui->customPlot, &QCustomPlot::mouseMove, regionDrawer, &RegionDrawer::mouseMove);
    connect(ui->customPlot, &QCustomPlot::mouseRelease, regionDrawer, &RegionDrawer::mouseRelease);
    connect(regionDrawer, &RegionDrawer::drawn, this, &Tavilon::takeDrawnRegions);
    regionDrawer->setEditing(measureOverlay.get(), [this] {
        // Not while a recording measures with the tools, nor over a product
        // region being trained.
        const int training = roiTrainer->roiTrainState();
        return !toolTable->locked() && training != 1 && training != 2;
    });
    connect(regionDrawer, &RegionDrawer::regionDragged, this, &Tavilon::takeDraggedRegion);
    connect(regionDrawer, &RegionDrawer::cancelled, this, [this] {
        // The boxes back to where the tool has them.
        measureOverlay->showRegionsOnly();
        if (shownMeasurement)
            measureOverlay->show(*shownMeasurement);
        ui->customPlot->replot(QCustomPlot::rpQueuedReplot);
    });
    connect(measureDock, &MeasureDock::regionRequested, this, &Tavilon::drawToolRegions);
    // A point of a recording's trend leads to its profile.
    connect(measureDock->trend(), &MeasureTrend::profileClicked, this, [this](int profile) {
        if (currentMode == WindowMode::Offline && offlineFile.isOpen())
            goToProfile(profile);
    });
    connect(toolTable, &ToolTableModel::toolSetChanged, this, &Tavilon::measureWith);
    measureWith(toolTable->toolSet());

    // The set of the last start, as it was left; a kept set this version
    // refuses is dropped rather than shown half.
    const LastToolSet last = lastToolSet(windowLayoutFile(dataDir));
    toolFilePath = last.path;
    if (!last.text.isEmpty()) {
        QString error;
        if (std::shared_ptr<const ToolSet> tools = parseToolFile(last.text, windowLayoutFile(dataDir), &error))
            toolTable->setToolSet(std::move(tools));
    }
}

void Tavilon::rememberToolSet()
{
    saveLastToolSet(windowLayoutFile(dataDir), {toolFileText(*toolTable->toolSet()), toolFilePath});
}

void Tavilon::refuseToolChange(const QString& reason)
{
    showMessage({OperatorMessage::Critical, tr("Orvane"), reason, {}});
}

void Tavilon::loadToolsFile()
{
    const QString path = askFileName({FileDialogRequest::Open, tr("Load tool set"),
                                      toolFilePath.isEmpty() ? dataDir : toolFilePath, tr("Tool files (*.json)")});
    if (path.isEmpty())
        return;
    QString error;
    std::shared_ptr<const ToolSet> tools = loadToolFile(path, &error);
    if (!tools) {
        refuseToolChange(error);
        return;
    }
    if (toolTable->locked()) {
        refuseToolChange(tr("The tools cannot change while a recording measures with them."));
        return;
    }
    toolFilePath = path;
    toolTable->setToolSet(std::move(tools));
}

void Tavilon::saveToolsFile()
{
    const QString path = askFileName({FileDialogRequest::Save, tr("Save tool set"),
                                      toolFilePath.isEmpty() ? dataDir : toolFilePath, tr("Tool files (*.json)")});
    if (path.isEmpty())
        return;
    QString error;
    if (!saveToolFile(*toolTable->toolSet(), path, &error)) {
        refuseToolChange(error);
        return;
    }
    toolFilePath = path;
    rememberToolSet();
}

void Tavilon::addMeasureTool(ToolKind kind)
{
    // The first tool takes the unit of the profiles shown.
    if (toolTable->toolSet()->size() == 0) {
        QString ignored;
        toolTable->setUnit(unitOfPlot(profilePlot->profileUnit, toolTable->toolSet()->unit()), &ignored);
    }
    ToolDefinition tool;
    tool.kind = kind;
    tool.name = toolTable->freeName(kind);
    // Where the plot looks, until the regions are drawn: one in the middle,
    // or one on each side.
    const QCPRange shown = ui->customPlot->xAxis->range();
    const auto part = [&](double from, double to) {
        ToolRegion region;
        region.x0 = shown.lower + from * shown.size();
        region.x1 = shown.lower + to * shown.size();
        return region;
    };
    tool.regionCount = kind == ToolKind::Area ? 1 : kindInfo(kind).minRegions;
    if (tool.regionCount == 1) {
        tool.regions[0] = part(0.35, 0.65);
    } else {
        tool.regions[0] = part(0.1, 0.35);
        tool.regions[1] = part(0.65, 0.9);
    }
    QString error;
    if (!toolTable->addTool(tool, &error)) {
        refuseToolChange(error);
        return;
    }
    measureDock->show();
    measureDock->raise();
    measureDock->selectTool(toolTable->toolSet()->size() - 1);
    drawToolRegions(toolTable->toolSet()->size() - 1);
}

void Tavilon::removeMeasureTool(int tool)
{
    QString error;
    if (!toolTable->removeTool(tool, &error))
        refuseToolChange(error);
}

void Tavilon::setMeasureUnit(ProfileUnit unit)
{
    QString error;
    if (!toolTable->setUnit(unit, &error)) {
        measureDock->showUnit();
        refuseToolChange(error);
    }
}

void Tavilon::measureWith(const std::shared_ptr<const ToolSet>& tools)
{
    // The tool being drawn or dragged may be gone or moved in the new set.
    if (regionDrawer->isArmed() || regionDrawer->isDragging())
        regionDrawer->cancel();
    profileMeasurer = std::make_unique<ProfileMeasurer>(tools);
    if (!shownMeasurement)
        shownMeasurement = std::make_unique<ProfileMeasurement>();
    measureOverlay->setToolSet(tools);
    // The profile on display measured with the new set at once: the operator
    // sees what a changed region or limit does without waiting for a frame.
    const ProfilePoints& live = profilePlot->points();
    if (currentMode == WindowMode::Offline && offlineFile.isOpen())
        measureShownProfile(offlineFile.x(), offlineFile.z(), false);
    else if (!live.x.isEmpty())
        measureShownProfile(live.x, live.z, false);
    ui->customPlot->replot(QCustomPlot::rpQueuedReplot);
}

void Tavilon::startLiveMeasuring()
{
    toolTable->clearResults();
    measureDock->trend()->setWhole(false);
    measureDock->trend()->clear();
    liveProfilesMeasured = 0;
}

void Tavilon::measureShownProfile(const QVector<double>& x, const QVector<double>& z, bool live)
{
    if (!profileMeasurer || profileMeasurer->tools().size() == 0)
        return;
    const int n = std::min(x.size(), z.size());
    if (n == 0 || profilePlot->profileUnit == ProfilePlot::NoUnit)
        return;
    const ProfileInput input{x.constData(), z.constData(), n,
                             unitOfPlot(profilePlot->profileUnit, ProfileUnit::Millimetre)};
    profileMeasurer->measure(input, *shownMeasurement);
    toolTable->setMeasurement(*shownMeasurement, live);
    // A box being drawn or dragged stays where the mouse has it.
    if (!regionDrawer->isArmed() && !regionDrawer->isDragging())
        measureOverlay->show(*shownMeasurement);
    if (live)
        measureDock->trend()->add(double(liveProfilesMeasured++), *shownMeasurement);
}

void Tavilon::drawToolRegions(int tool)
{
    if (tool < 0 || tool >= toolTable->toolSet()->size() || toolTable->locked())
        return;
    ui->tWDisplay->setCurrentIndex(ProfileTab);
    const ToolDefinition& def = toolTable->toolSet()->tools()[size_t(tool)];
    regionDrawer->arm(tool, std::max(def.regionCount, kindInfo(def.kind).minRegions));
    ui->statusBar->showMessage(def.regionCount > 1 ? tr("Draw the two regions of \"%1\" on the profile: press, drag, "
                                                        "release, twice (Esc cancels)")
                                                         .arg(def.name)
                                                   : tr("Draw the region of \"%1\" on the profile: press, drag, "
                                                        "release (Esc cancels)")
                                                         .arg(def.name));
}

ToolRegion Tavilon::unanchored(int tool, const ToolRegion& placed) const
{
    // An anchored tool keeps its regions where they lie while its anchor is at
    // the anchor's reference: what was drawn about the anchor's position now
    // goes back by the distance the anchor has moved from there.
    const ToolSet& set = *toolTable->toolSet();
    const int anchor = set.anchorOf(tool);
    const ToolAnchor& reference = set.tools()[size_t(tool)].anchor;
    if (anchor < 0 || !shownMeasurement || int(shownMeasurement->tools.size()) != set.size())
        return placed;
    const ToolResult& found = shownMeasurement->tools[size_t(anchor)];
    if (!found.hasPosition || found.failure.code != FailureCode::None)
        return placed;
    const double dx = found.position.x - reference.x;
    const double dz = reference.followsZ() ? found.position.z - reference.z : 0.0;
    return placed.moved(-dx, -dz);
}

void Tavilon::takeDrawnRegions(int tool, int regionCount, const std::array<ToolRegion, kMaxToolRegions>& drawn)
{
    std::array<ToolRegion, kMaxToolRegions> regions = drawn;
    for (int r = 0; r < regionCount; ++r)
        regions[size_t(r)] = unanchored(tool, regions[size_t(r)]);
    QString error;
    if (!toolTable->setRegions(tool, regionCount, regions, &error)) {
        measureWith(toolTable->toolSet());
        refuseToolChange(error);
    }
    ui->statusBar->clearMessage();
    measureDock->selectTool(tool);
}

void Tavilon::takeDraggedRegion(int tool, int region, const ToolRegion& placed)
{
    if (tool < 0 || tool >= toolTable->toolSet()->size())
        return;
    // The other regions stay as the tool has them, untouched by the anchor's
    // shift there and back.
    const ToolDefinition& def = toolTable->toolSet()->tools()[size_t(tool)];
    std::array<ToolRegion, kMaxToolRegions> regions = def.regions;
    regions[size_t(region)] = unanchored(tool, placed);
    QString error;
    if (!toolTable->setRegions(tool, def.regionCount, regions, &error)) {
        measureWith(toolTable->toolSet());
        refuseToolChange(error);
    }
    measureDock->selectTool(tool);
}

void Tavilon::measureRecordingFile()
{
    if (currentMode != WindowMode::Offline || shownFile.isEmpty())
        return;
    const std::shared_ptr<const ToolSet> tools = toolTable->toolSet();
    if (tools->size() == 0) {
        showMessage({OperatorMessage::Information, tr("Orvane"),
                     tr("There are no tools to measure with: add them in the \"Measure\" dock or load a tool file."),
                     {}});
        return;
    }
    // The whole recording unless the operator narrows it; its end is told
    // when the viewer has seen it.
    const qint64 last = offlineFile.isOpen() && offlineFile.fileName() == shownFile ? offlineFile.lastProfile() : -1;
    const QString name = QFileInfo(shownFile).fileName();
    const std::optional<ProfileRange> range = askProfileRange(
        {tr("Measure recording"),
         last >= 0 ? tr("The profiles of %1 to measure, both included (it has the profiles 0 to %2):").arg(name).arg(last)
                   : tr("The profiles of %1 to measure, both included (numbered from 0):").arg(name),
         {}});
    if (!range)
        return;
    RecordingMeasurement request;
    request.recording = shownFile;
    // Asked, not taken: beside the recording may lie the rows Record measured
    // with the tools of that day, which the tools of today would replace.
    request.output = askFileName({FileDialogRequest::Save, tr("Measure recording into"),
                                  measurementFileFor(shownFile), tr("Measurements (*.csv)")});
    if (request.output.isEmpty())
        return;
    if (QFileInfo(request.output).suffix().isEmpty())
        request.output += QStringLiteral(".csv");
    request.tools = tools;
    request.firstProfile = range->first;
    request.lastProfile = range->last;

    // The trends of every value over the profile numbers, gathered in the
    // file's order on the job's thread and handed over when it is done.
    struct Trends {
        QVector<double> keys;
        std::vector<QVector<double>> values;
    };
    auto trends = std::make_shared<Trends>();
    std::vector<std::pair<int, int>> entries;
    for (int t = 0; t < tools->size(); ++t) {
        for (int v = 0; v < kindInfo(tools->tools()[size_t(t)].kind).valueCount; ++v)
            entries.emplace_back(t, v);
    }
    trends->values.resize(entries.size());
    const auto observe = [trends, entries](qint64 profile, const ProfileMeasurement& m) {
        trends->keys.append(double(profile));
        for (size_t e = 0; e < entries.size(); ++e) {
            const MeasuredValue& value = m.tools[size_t(entries[e].first)].values[size_t(entries[e].second)];
            trends->values[e].append(value.valid() ? value.value : std::numeric_limits<double>::quiet_NaN());
        }
    };

    auto result = std::make_shared<RecordingMeasurementResult>();
    bool finished = false;
    {
        // Destroyed before the box: a cancelled measurement has left no file by then.
        BackgroundRunner runner;
        ReadProgressDialog dialog(this,
                                  tr("Measuring %1 into %2...")
                                      .arg(QFileInfo(request.recording).fileName(),
                                           QFileInfo(request.output).fileName()),
                                  progressDelay);
        runner.start([=](JobControl& control) { *result = measureRecording(request, control.progress(), observe); },
                     {});
        finished = runner.wait(dialog.progress(), [&dialog] { return dialog.isShown(); });
    }
    if (!finished || result->status == RecordingMeasurementResult::Cancelled) {
        showMessage({OperatorMessage::Information, tr("Orvane"),
                     tr("The measurement was cancelled; no file was written."), {}});
        return;
    }
    if (!result->measured()) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), result->error, {}});
        return;
    }
    MeasureTrend* trend = measureDock->trend();
    trend->setWhole(true);
    trend->setSeries(trends->keys, trends->values);
    measureDock->show();
    measureDock->raise();
    showMessage({OperatorMessage::Information, tr("Orvane"),
                 tr("%1 profiles measured into %2.")
                     .arg(result->profiles)
                     .arg(QDir::toNativeSeparators(request.output)),
                 tr("Profiles %1 to %2; %3")
                     .arg(result->firstProfile)
                     .arg(result->lastProfile)
                     .arg(result->failedProfiles > 0 ? tr("%1 with a failed verdict.").arg(result->failedProfiles)
                                                     : tr("every verdict passed."))});
}
