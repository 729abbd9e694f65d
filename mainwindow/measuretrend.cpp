/*
 * Keeps one series of profile keys and values for each list entry (a tool and one of its values)
 * and draws the chosen entry's series with its limits. setToolSet builds the list, m_entries and
 * the empty series in step, so one list index serves all three. add appends one profile to every
 * series and starts a single-shot timer, so a burst of profiles leads to one redraw; setSeries
 * replaces all series at once. showChosen is the one place that draws: on a new choice, a new set,
 * a clear or the timer. A press on the plot picks the nearest valid point within reach and emits
 * its key.
 */
#include "measuretrend.h"

#include "measureoverlay.h"

#include <QComboBox>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

// Profiles come faster than a chart can be looked at: the trend is drawn at
// most this often.
constexpr int kReplotIntervalMs = 100;
// A click farther than this from every point, measured on screen, picks no point.
constexpr int kClickReachPixels = 12;

} // namespace

MeasureTrend::MeasureTrend(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("measureTrendBox"));
    m_choice->setToolTip(tr("The value whose trend is drawn, in its unit (mm or px, deg, mm² or px²), with its "
                            "limits as dashed lines"));
    layout->addWidget(m_choice);
    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("measureTrendPlot"));
    m_plot->setToolTip(tr("The chosen value over the profiles: the last %1 live, every profile of a recording "
                          "measured whole; click a point to show its profile")
                           .arg(kLiveLength));
    m_plot->setMinimumHeight(140);
    m_plot->addGraph();
    m_plot->graph(0)->setLineStyle(QCPGraph::lsLine);
    m_plot->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3));
    m_plot->xAxis->setLabel(tr("profile"));
    // Index 0 becomes the minimum's line and 1 the maximum's in showChosen; both stay hidden until
    // a limit is set.
    for (QCPItemStraightLine*& line : m_limits) {
        line = new QCPItemStraightLine(m_plot);
        line->setPen(QPen(QColor(0xd0, 0x20, 0x20), 1, Qt::DashLine));
        line->setVisible(false);
    }
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    layout->addWidget(m_plot, 1);

    m_replot = new QTimer(this);
    // add starts the timer only when it is idle, so all profiles arriving within one interval
    // share a single showChosen.
    m_replot->setSingleShot(true);
    m_replot->setInterval(kReplotIntervalMs);
    connect(m_replot, &QTimer::timeout, this, &MeasureTrend::showChosen);
    connect(m_choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MeasureTrend::showChosen);
    connect(m_plot, &QCustomPlot::mousePress, this, &MeasureTrend::clicked);
}

void MeasureTrend::setToolSet(const std::shared_ptr<const ToolSet>& tools)
{
    m_tools = tools;
    m_entries.clear();
    // Without the blocker, clear and addItem would call showChosen through currentIndexChanged
    // while m_entries and the series do not yet match the list; it is called once at the end
    // instead.
    const QSignalBlocker quiet(m_choice);
    m_choice->clear();
    // A null set leaves the list empty, and showChosen then empties the plot.
    for (int t = 0; tools && t < tools->size(); ++t) {
        const ToolDefinition& def = tools->tools()[size_t(t)];
        const KindInfo& info = kindInfo(def.kind);
        for (int v = 0; v < info.valueCount; ++v) {
            const char* unit = unitName(info.values[size_t(v)].unit, tools->unit());
            const QLatin1String name(info.values[size_t(v)].name);
            // An empty unit drops the brackets; showChosen later takes the text after the first ":
            // " as the axis label.
            m_choice->addItem(*unit ? QStringLiteral("%1: %2 [%3]").arg(def.name, name, QLatin1String(unit))
                                    : QStringLiteral("%1: %2").arg(def.name, name));
            // Entries are pushed in list order, so a list index is also an index into m_entries,
            // m_keys and m_values.
            m_entries.emplace_back(t, v);
        }
    }
    m_keys.assign(m_entries.size(), {});
    m_values.assign(m_entries.size(), {});
    showChosen();
}

void MeasureTrend::clear()
{
    // Only the points go; the list, the entries and the choice stay.
    for (auto& k : m_keys)
        k.clear();
    for (auto& v : m_values)
        v.clear();
    showChosen();
}

void MeasureTrend::setSeries(const QVector<double>& keys, const std::vector<QVector<double>>& values)
{
    // A values vector with one series per entry is required; any other size is ignored and the
    // trends stay as they were.
    if (values.size() != m_entries.size())
        return;
    // Each entry gets its own copy of the same keys.
    m_keys.assign(m_entries.size(), keys);
    m_values = values;
    showChosen();
}

int MeasureTrend::entryOf(int tool, int value) const
{
    for (size_t e = 0; e < m_entries.size(); ++e) {
        if (m_entries[e] == std::make_pair(tool, value))
            return int(e);
    }
    return -1;
}

void MeasureTrend::choose(int tool, int value)
{
    // For a pair with no entry this sets index -1, which leaves nothing chosen, and showChosen
    // then empties the plot.
    m_choice->setCurrentIndex(entryOf(tool, value));
}

const QVector<double>& MeasureTrend::keys() const
{
    // Returned when nothing is chosen, so the caller always gets a reference that outlives the
    // call.
    static const QVector<double> none;
    const int e = m_choice->currentIndex();
    return e < 0 || size_t(e) >= m_keys.size() ? none : m_keys[size_t(e)];
}

const QVector<double>& MeasureTrend::values() const
{
    static const QVector<double> none;
    const int e = m_choice->currentIndex();
    return e < 0 || size_t(e) >= m_values.size() ? none : m_values[size_t(e)];
}

void MeasureTrend::add(double key, const ProfileMeasurement& measurement)
{
    // A measurement with a different number of tools than the set is dropped whole.
    if (!m_tools || int(measurement.tools.size()) != m_tools->size())
        return;
    for (size_t e = 0; e < m_entries.size(); ++e) {
        const MeasuredValue& v = measurement.tools[size_t(m_entries[e].first)].values[size_t(m_entries[e].second)];
        QVector<double>& keys = m_keys[e];
        QVector<double>& values = m_values[e];
        // Live, the 501st profile pushes out the first, so each series stays at kLiveLength;
        // whole, they keep growing.
        if (!m_whole && keys.size() >= kLiveLength) {
            keys.removeFirst();
            values.removeFirst();
        }
        keys.append(key);
        // A gap where the value is not valid, never a number.
        values.append(v.valid() ? v.value : std::numeric_limits<double>::quiet_NaN());
    }
    // Restarting on every profile would keep postponing the draw while profiles keep coming.
    if (!m_replot->isActive())
        m_replot->start();
}

void MeasureTrend::showChosen()
{
    const int e = m_choice->currentIndex();
    QCPGraph* graph = m_plot->graph(0);
    // Nothing chosen or no set: the plot is emptied, the limits hidden, and it is replotted at
    // once.
    if (e < 0 || size_t(e) >= m_entries.size() || !m_tools) {
        graph->data()->clear();
        for (QCPItemStraightLine* line : m_limits)
            line->setVisible(false);
        m_plot->replot();
        return;
    }
    const int tool = m_entries[size_t(e)].first;
    const int value = m_entries[size_t(e)].second;
    graph->setPen(QPen(MeasureOverlay::toolColour(tool), 1.5));
    // The true tells QCustomPlot the keys already come sorted, so it does not sort them again.
    graph->setData(m_keys[size_t(e)], m_values[size_t(e)], true);
    const ValueLimits& limits = m_tools->tools()[size_t(tool)].limits[size_t(value)];
    // A NaN bound means that side has no limit.
    const double bounds[2] = {limits.min, limits.max};
    bool found = false;
    QCPRange valueRange = graph->getValueRange(found);
    QCPRange keyRange = graph->getKeyRange(found);
    for (int i = 0; i < 2; ++i) {
        const bool set = !std::isnan(bounds[i]);
        m_limits[i]->setVisible(set);
        if (set) {
            // A straight line through (0, bound) and (1, bound) is horizontal at bound across the
            // whole plot.
            m_limits[i]->point1->setCoords(0, bounds[i]);
            m_limits[i]->point2->setCoords(1, bounds[i]);
            // Widening the value range by each set limit keeps the limit lines in view.
            valueRange.expand(bounds[i]);
        }
    }
    if (found || !std::isnan(bounds[0]) || !std::isnan(bounds[1])) {
        // The padding is a tenth of the span, at least 0.001: values from 2 to 4 give a pad of 0.2
        // and an axis from 1.8 to 4.2; a single value of 3 with no limits gives 2.999 to 3.001.
        const double pad = std::max(valueRange.size() * 0.1, 1e-3);
        m_plot->yAxis->setRange(valueRange.lower - pad, valueRange.upper + pad);
    }
    if (found)
        m_plot->xAxis->setRange(keyRange.lower, std::max(keyRange.upper, keyRange.lower + 1));
    m_plot->yAxis->setLabel(m_choice->currentText().section(QStringLiteral(": "), 1));
    // A queued replot merges with any other replot requested before the event loop runs again.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void MeasureTrend::clicked(QMouseEvent* event)
{
    const QVector<double>& k = keys();
    const QVector<double>& v = values();
    int best = -1;
    // Starting at the reach admits only points within 12 pixels; with <=, the later of two equally
    // near points wins.
    double bestDistance = kClickReachPixels;
    for (int i = 0; i < k.size(); ++i) {
        // A gap has no point on screen to click.
        if (std::isnan(v[i]))
            continue;
        const double dx = m_plot->xAxis->coordToPixel(k[i]) - event->localPos().x();
        const double dy = m_plot->yAxis->coordToPixel(v[i]) - event->localPos().y();
        const double distance = std::hypot(dx, dy);
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best >= 0)
        emit profileClicked(int(std::lround(k[best])));
}
