/*
 * Table model over a shared, immutable ToolSet, in which each row is one value of one tool. Its
 * columns show the tool's definition, the latest result and verdict, the limits and the run's
 * statistics. Every edit copies the tool list, changes the copy and hands it to replace. replace
 * builds a new set with ToolSet::make and resets the model, which restarts the statistics and
 * drops the latest measurement. Edits are refused while locked or when make refuses the set.
 * Measurements only refresh the result and statistics columns. setData parses the text typed into
 * a cell, and a refusal that has a reason is sent out through editRefused.
 */
#include "tooltablemodel.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

// Background colours of the Result and Verdict cells: passed, failed, and no verdict on a value
// that could not be measured.
const QColor ToolTableModel::passedColour(0xc6, 0xef, 0xc6);
const QColor ToolTableModel::failedColour(0xf6, 0xb8, 0xb8);
const QColor ToolTableModel::notValidColour(0xf3, 0xe0, 0xa8);

namespace {

// A set with no tools, whose error is ignored. The constructor dereferences the result, so it
// relies on make accepting an empty list.
std::shared_ptr<const ToolSet> emptySet(ProfileUnit unit)
{
    ToolSetError error;
    return ToolSet::make(unit, {}, &error);
}

// Fixed-point text, for example 1.5 with 3 decimals gives "1.500".
QString numberText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Short, and read back by parseRegions: the shortest text of the number.
QString coordinateText(double value)
{
    // 'g' with 8 significant digits drops trailing zeros, so 12.50 gives "12.5" and 0.1234567891
    // gives "0.12345679". Very small values take exponent form, such as "1e-05", which
    // parseRegions' pattern also accepts.
    return QString::number(value, 'g', 8);
}

// Indexed by column in headerData, so the order must follow the column enumeration.
const char* const kHeaders[ToolTableModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("ToolTableModel", "Tool"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Kind"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Value"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Result"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Verdict"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Min limit"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Max limit"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Count"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Passed"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Failed"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Minimum"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Maximum"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Mean"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Std dev"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Anchor"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Regions"),
};

// These tips also serve as the tooltips of the cells in the definition and limit columns, through
// data.
const char* const kHeaderTips[ToolTableModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("ToolTableModel", "The tool's name, unique in the set (double-click to rename)"),
    QT_TRANSLATE_NOOP("ToolTableModel", "What the tool measures"),
    QT_TRANSLATE_NOOP("ToolTableModel", "The value and its unit: mm or px, deg, mm² or px²"),
    QT_TRANSLATE_NOOP("ToolTableModel", "The value on the latest profile, or why it could not be measured"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Within the limits (pass) or not (fail); a value not measured fails"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Lowest value that passes, in the value's unit; empty: no lower limit"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Highest value that passes, in the value's unit; empty: no upper limit"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Profiles measured since the run started"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Profiles whose value was within the limits"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Profiles whose value was out of the limits or not measured"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Smallest valid value since the run started, in the value's unit"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Largest valid value since the run started, in the value's unit"),
    QT_TRANSLATE_NOOP("ToolTableModel", "Mean of the valid values since the run started, in the value's unit"),
    QT_TRANSLATE_NOOP("ToolTableModel",
                      "Standard deviation of the valid values since the run started (n - 1), in the value's unit"),
    QT_TRANSLATE_NOOP("ToolTableModel",
                      "The tool whose position (an edge, a point, a groove's bottom…) the regions follow when "
                      "the part shifts; empty: fixed regions"),
    QT_TRANSLATE_NOOP("ToolTableModel",
                      "The tool's regions in the profile's unit (mm or px): \"x LEFT to RIGHT\", optionally "
                      "\", z LOW to HIGH\"; two regions apart by \";\". Drawn on the plot or typed here"),
};

} // namespace

// Starts with an empty millimetre set, so m_tools can be dereferenced before any set is given.
ToolTableModel::ToolTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_tools(emptySet(ProfileUnit::Millimetre)), m_statistics(*m_tools)
{
}

// The reset covers all the changes, so views re-read every row of the new set. The statistics
// restart because the new set may have other tools and value counts. The measurement is dropped
// because it is indexed by the old set's tools. The signal goes out only after the rows are
// rebuilt.
void ToolTableModel::setToolSet(std::shared_ptr<const ToolSet> tools)
{
    beginResetModel();
    m_tools = std::move(tools);
    m_statistics = MeasurementStatistics(*m_tools);
    m_measurement.reset();
    rebuildRows();
    endResetModel();
    emit toolSetChanged(m_tools);
}

// The one path for every change to the set. When it returns false, error (which must be non-null)
// always holds the reason.
bool ToolTableModel::replace(std::vector<ToolDefinition> tools, ProfileUnit unit, QString* error)
{
    if (m_locked) {
        *error = tr("The tools cannot change while a recording measures with them.");
        return false;
    }
    ToolSetError refused;
    std::shared_ptr<const ToolSet> set = ToolSet::make(unit, std::move(tools), &refused);
    if (!set) {
        *error = refused.text();
        return false;
    }
    setToolSet(std::move(set));
    return true;
}

bool ToolTableModel::setTools(ProfileUnit unit, std::vector<ToolDefinition> tools, QString* error)
{
    // Only the argument order differs from replace.
    return replace(std::move(tools), unit, error);
}

bool ToolTableModel::addTool(const ToolDefinition& tool, QString* error)
{
    // The copy with the tool appended must still pass ToolSet::make.
    std::vector<ToolDefinition> tools = m_tools->tools();
    tools.push_back(tool);
    return replace(std::move(tools), m_tools->unit(), error);
}

bool ToolTableModel::removeTool(int tool, QString* error)
{
    std::vector<ToolDefinition> tools = m_tools->tools();
    // An index out of range returns false with error left untouched.
    if (tool < 0 || tool >= int(tools.size()))
        return false;
    // Anchors in other tools that name the removed tool are left as they are, and ToolSet::make
    // decides whether that set is accepted.
    tools.erase(tools.begin() + tool);
    return replace(std::move(tools), m_tools->unit(), error);
}

bool ToolTableModel::renameTool(int tool, const QString& name, QString* error)
{
    std::vector<ToolDefinition> tools = m_tools->tools();
    if (tool < 0 || tool >= int(tools.size()))
        return false;
    // Tools anchored to the old name are moved to the new one, so they keep following it. For
    // example, renaming "A" to "B" turns every anchor.tool "A" into "B".
    const QString old = tools[size_t(tool)].name;
    // The same name succeeds with no reset, so the statistics and the shown result stay.
    if (name == old)
        return true;
    for (ToolDefinition& other : tools) {
        if (other.anchor.tool == old)
            other.anchor.tool = name;
    }
    tools[size_t(tool)].name = name;
    return replace(std::move(tools), m_tools->unit(), error);
}

bool ToolTableModel::setRegions(int tool, int regionCount, const std::array<ToolRegion, kMaxToolRegions>& regions,
                                QString* error)
{
    std::vector<ToolDefinition> tools = m_tools->tools();
    if (tool < 0 || tool >= int(tools.size()))
        return false;
    // The whole array is replaced; only the first regionCount entries count.
    tools[size_t(tool)].regionCount = regionCount;
    tools[size_t(tool)].regions = regions;
    return replace(std::move(tools), m_tools->unit(), error);
}

bool ToolTableModel::setLimits(int tool, int value, ValueLimits limits, QString* error)
{
    std::vector<ToolDefinition> tools = m_tools->tools();
    // value must be below the kind's valueCount: a kind with 2 values accepts 0 and 1.
    if (tool < 0 || tool >= int(tools.size()) || value < 0 || value >= kindInfo(tools[size_t(tool)].kind).valueCount)
        return false;
    tools[size_t(tool)].limits[size_t(value)] = limits;
    return replace(std::move(tools), m_tools->unit(), error);
}

bool ToolTableModel::setAnchor(int tool, const QString& anchorTool, QString* error)
{
    std::vector<ToolDefinition> tools = m_tools->tools();
    if (tool < 0 || tool >= int(tools.size()))
        return false;
    // A default anchor, which an empty anchorTool leaves in place and which clears any anchor.
    ToolAnchor anchor;
    if (!anchorTool.isEmpty()) {
        // Where the anchor is now is where the regions were drawn: from here
        // on they move with it. Without a position found there is nothing to
        // hold the regions to.
        const int target = m_tools->indexOf(anchorTool);
        // A result exists only when there is a latest measurement that has an entry for the
        // target.
        const ToolResult* found = target >= 0 && m_measurement && target < int(m_measurement->tools.size())
                                      ? &m_measurement->tools[size_t(target)]
                                      : nullptr;
        // A name not in the set (target -1), or a kind without a position, skips this check and is
        // left to ToolSet::make.
        if (target >= 0 && kindInfo(tools[size_t(target)].kind).hasPosition
            && (!found || !found->hasPosition || found->failure.code != FailureCode::None)) {
            *error = tr("Tool \"%1\" has not found its position on a profile yet: the regions of \"%2\" can follow "
                        "it once it has.")
                         .arg(anchorTool, tools[size_t(tool)].name);
            return false;
        }
        anchor.tool = anchorTool;
        // The position found becomes the anchor's reference x; without a result x stays at its
        // default.
        if (found) {
            anchor.x = found->position.x;
        }
    }
    tools[size_t(tool)].anchor = anchor;
    return replace(std::move(tools), m_tools->unit(), error);
}

bool ToolTableModel::setUnit(ProfileUnit unit, QString* error)
{
    // The same unit succeeds with no reset. Otherwise the set is rebuilt with the values as they
    // are, without converting them here.
    if (unit == m_tools->unit())
        return true;
    return replace(m_tools->tools(), unit, error);
}

QString ToolTableModel::freeName(ToolKind kind) const
{
    // Returns the first "<kind name> n" not in the set, counting n from 1. If "K 1" and "K 2"
    // exist, it returns "K 3". The loop ends because the set is finite.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(kindInfo(kind).name)).arg(n);
        if (m_tools->indexOf(name) < 0)
            return name;
    }
}

void ToolTableModel::setMeasurement(const ProfileMeasurement& measurement, bool counted)
{
    // A measurement whose tool count differs from the set, such as one taken with an earlier set,
    // is ignored.
    if (int(measurement.tools.size()) != m_tools->size())
        return;
    m_measurement = measurement;
    // An uncounted measurement is shown but leaves the statistics unchanged.
    if (counted)
        m_statistics.add(measurement);
    resultsChanged();
}

void ToolTableModel::clearResults()
{
    m_measurement.reset();
    m_statistics.clear();
    resultsChanged();
}

// Two spans around the limits: a view puts the model's data back into any
// open editor inside a changed span, which would wipe a limit being typed
// while profiles arrive.
void ToolTableModel::resultsChanged()
{
    // With no rows, rowCount() - 1 would be -1 and the indexes invalid.
    if (m_rows.empty())
        return;
    emit dataChanged(index(0, ResultColumn), index(rowCount() - 1, VerdictColumn));
    emit dataChanged(index(0, CountColumn), index(rowCount() - 1, DeviationColumn));
}

int ToolTableModel::firstRow(int tool) const
{
    // Returns -1 when the tool has no rows.
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].tool == tool)
            return int(r);
    }
    return -1;
}

void ToolTableModel::rebuildRows()
{
    m_rows.clear();
    // Tools with 1 and 2 values give the rows {0,0}, {1,0}, {1,1}, so row order follows tool
    // order.
    for (int t = 0; t < m_tools->size(); ++t) {
        for (int v = 0; v < kindInfo(m_tools->tools()[size_t(t)].kind).valueCount; ++v)
            m_rows.push_back({t, v});
    }
}

QString ToolTableModel::regionsText(const ToolDefinition& tool)
{
    QStringList parts;
    for (int r = 0; r < tool.regionCount; ++r) {
        const ToolRegion& region = tool.regions[size_t(r)];
        // One region x 1.5 to 3 with z 0 to 2 gives "x 1.5 to 3, z 0 to 2", and two regions are
        // joined by "; ".
        QString text = QStringLiteral("x %1 to %2").arg(coordinateText(region.x0), coordinateText(region.x1));
        if (region.hasZ())
            text += QStringLiteral(", z %1 to %2").arg(coordinateText(region.z0), coordinateText(region.z1));
        parts << text;
    }
    return parts.join(QStringLiteral("; "));
}

bool ToolTableModel::parseRegions(const QString& text, int* count, std::array<ToolRegion, kMaxToolRegions>* regions)
{
    // Only the numbers in each part are read and any words are ignored: "x 0 to 1e3" gives 0 and
    // 1000, and "0 1000" parses the same.
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so "x 1 to 2;" is one region, while text that holds no part at all
    // is refused.
    if (parts.isEmpty() || parts.size() > kMaxToolRegions)
        return false;
    std::array<ToolRegion, kMaxToolRegions> parsed;
    for (int r = 0; r < parts.size(); ++r) {
        std::vector<double> numbers;
        auto it = number.globalMatch(parts[r]);
        while (it.hasNext())
            numbers.push_back(it.next().captured().toDouble());
        // Two numbers give x only, four give x then z; any other count refuses the whole text.
        if (numbers.size() != 2 && numbers.size() != 4)
            return false;
        ToolRegion& region = parsed[size_t(r)];
        region.x0 = numbers[0];
        region.x1 = numbers[1];
        if (numbers.size() == 4) {
            region.z0 = numbers[2];
            region.z1 = numbers[3];
        }
    }
    *count = parts.size();
    *regions = parsed;
    // count and regions are written only on success.
    return true;
}

QString ToolTableModel::valueText(ValueUnit unit, double value) const
{
    switch (unit) {
    case ValueUnit::Count:
        // Counts get 0 decimals and angles 3; lengths and areas fall through to the set's unit.
        return numberText(value, 0);
    case ValueUnit::Angle:
        return numberText(value, 3);
    case ValueUnit::Length:
    case ValueUnit::Area:
        break;
    }
    // A pixel is coarse; a thousandth of a millimetre is the noise's order.
    return numberText(value, m_tools->unit() == ProfileUnit::Pixel ? 2 : 3);
}

QString ToolTableModel::valueHeader(int tool, int value) const
{
    const ToolDefinition& def = m_tools->tools()[size_t(tool)];
    const ValueInfo& info = kindInfo(def.kind).values[size_t(value)];
    const char* unit = unitName(info.unit, m_tools->unit());
    // "name [unit]", or the bare name when the kind's value has no unit name.
    return *unit ? QStringLiteral("%1 [%2]").arg(QLatin1String(info.name), QLatin1String(unit))
                 : QLatin1String(info.name);
}

int ToolTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ToolTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ToolTableModel::statisticsText(const ValueStatistics& s, ValueUnit unit, int column) const
{
    switch (column) {
    case CountColumn:
        // The three counts are shown from the start; the other columns stay empty until there is a
        // valid value.
        return QString::number(s.count);
    case PassedColumn:
        return QString::number(s.passed);
    case FailedColumn:
        return QString::number(s.failed);
    default:
        break;
    }
    if (s.valid == 0)
        return QString();
    switch (column) {
    case MinimumColumn:
        return valueText(unit, s.minimum);
    case MaximumColumn:
        return valueText(unit, s.maximum);
    case MeanColumn:
        return valueText(unit, s.mean);
    case DeviationColumn:
        // The deviation needs at least two valid values (n - 1). A count's deviation is
        // fractional, so it takes the length decimals: for counts 2 and 4 the mean shows "3" and
        // the deviation shows √2 as "1.414" in mm.
        return s.valid > 1 ? valueText(unit == ValueUnit::Count ? ValueUnit::Length : unit, s.standardDeviation())
                           : QString();
    default:
        return QString();
    }
}

QVariant ToolTableModel::resultData(int tool, int value, int column, int role) const
{
    const ValueUnit unit = kindInfo(m_tools->tools()[size_t(tool)].kind).values[size_t(value)].unit;
    // The statistics cells have display text only, with no tooltip or colour.
    if (column >= CountColumn && column <= DeviationColumn) {
        if (role != Qt::DisplayRole)
            return {};
        return statisticsText(m_statistics.value(tool, value), unit, column);
    }
    // Result and verdict stay empty until a measurement arrives.
    if (!m_measurement)
        return {};
    const ToolResult& result = m_measurement->tools[size_t(tool)];
    const MeasuredValue& measured = result.values[size_t(value)];
    const QString reason =
        measured.valid() ? QString() : failureText(*m_tools, *m_measurement, tool, measured.failure);
    if (role == Qt::DisplayRole) {
        if (column == ResultColumn)
            return measured.valid() ? valueText(unit, measured.value) : reason;
        switch (measured.verdict) {
        case Verdict::Passed:
            return tr("pass");
        case Verdict::Failed:
            return tr("fail");
        case Verdict::None:
            // No verdict on a valid value is blank. An invalid value shows "not valid", its reason
            // sits in the Result cell, and both cells take the same colour below.
            return measured.valid() ? QString() : tr("not valid");
        }
    }
    if (role == Qt::ToolTipRole && !measured.valid())
        return reason;
    if (role == Qt::BackgroundRole) {
        switch (measured.verdict) {
        case Verdict::Passed:
            return passedColour;
        case Verdict::Failed:
            return failedColour;
        case Verdict::None:
            return measured.valid() ? QVariant() : QVariant(notValidColour);
        }
    }
    return {};
}

QVariant ToolTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row row = m_rows[size_t(index.row())];
    const ToolDefinition& def = m_tools->tools()[size_t(row.tool)];
    const bool first = row.value == 0;
    const int column = index.column();
    // Min and Max lie between Verdict and Count, inside this range, so they are excluded here.
    if (column >= ResultColumn && column <= DeviationColumn && column != MinColumn && column != MaxColumn)
        return resultData(row.tool, row.value, column, role);
    // Cells outside the results take the column's header tip as their tooltip.
    if (role == Qt::ToolTipRole)
        return headerData(column, Qt::Horizontal, role);
    if (role == Qt::TextAlignmentRole && (column == MinColumn || column == MaxColumn))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const ValueLimits& limits = def.limits[size_t(row.value)];
    switch (column) {
    case ToolColumn:
        // The tool's columns on its first row; an edit of another row edits the same tool.
        return first || role == Qt::EditRole ? def.name : QString();
    case KindColumn:
        // The kind is shown on the first row only, even for editing, since it is never editable.
        return first ? QString::fromLatin1(kindInfo(def.kind).name) : QString();
    case RegionsColumn:
        return first || role == Qt::EditRole ? regionsText(def) : QString();
    case AnchorColumn:
        return first || role == Qt::EditRole ? def.anchor.tool : QString();
    case ValueColumn:
        return valueHeader(row.tool, row.value);
    case MinColumn:
        // A NaN limit means "no limit" and shows empty; setData stores an empty cell as kNotSet.
        return std::isnan(limits.min) ? QString() : coordinateText(limits.min);
    case MaxColumn:
        return std::isnan(limits.max) ? QString() : coordinateText(limits.max);
    default:
        return {};
    }
}

QVariant ToolTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get the base class's behaviour.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return tr(kHeaders[section]);
    if (role == Qt::ToolTipRole)
        return tr(kHeaderTips[section]);
    return {};
}

Qt::ItemFlags ToolTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // While locked, no cell is editable.
    if (!index.isValid() || m_locked)
        return f;
    const int column = index.column();
    const bool first = m_rows[size_t(index.row())].value == 0;
    // Limits can be edited on every row, and name, regions and anchor only on a tool's first row.
    // Kind, Value and the result columns can never be edited.
    if (column == MinColumn || column == MaxColumn
        || (first && (column == ToolColumn || column == RegionsColumn || column == AnchorColumn)))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ToolTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Checking flags also refuses every edit while locked and every non-editable cell.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const Row row = m_rows[size_t(index.row())];
    const ToolDefinition& def = m_tools->tools()[size_t(row.tool)];
    // Each branch ends in replace, which resets the whole model when it succeeds.
    const QString text = value.toString().trimmed();
    QString error;
    bool done = false;
    switch (index.column()) {
    case ToolColumn:
        done = renameTool(row.tool, text, &error);
        break;
    case RegionsColumn: {
        int count = 0;
        std::array<ToolRegion, kMaxToolRegions> regions;
        if (parseRegions(text, &count, &regions))
            done = setRegions(row.tool, count, regions, &error);
        else
            error = tr("Regions of \"%1\": \"%2\" is not \"x LEFT to RIGHT\" (\", z LOW to HIGH\" optional), "
                       "at most two apart by \";\".")
                        .arg(def.name, text);
        break;
    }
    case AnchorColumn:
        done = setAnchor(row.tool, text, &error);
        break;
    case MinColumn:
    case MaxColumn: {
        ValueLimits limits = def.limits[size_t(row.value)];
        // An empty cell stores kNotSet, meaning no limit.
        double number = kNotSet;
        bool ok = true;
        // The C locale takes "1.5" and refuses "1,5" whatever the system locale is.
        if (!text.isEmpty())
            number = QLocale::c().toDouble(text, &ok);
        // Text that reads as infinite or as not a number is refused as well.
        if (!ok || (!text.isEmpty() && !std::isfinite(number))) {
            error = tr("Limit of \"%1\" %2: \"%3\" is not a number (empty: no limit).")
                        .arg(def.name, valueHeader(row.tool, row.value), text);
            break;
        }
        (index.column() == MinColumn ? limits.min : limits.max) = number;
        done = setLimits(row.tool, row.value, limits, &error);
        break;
    }
    default:
        break;
    }
    // Refusals without a reason, such as an index out of range, return false with no signal.
    if (!done && !error.isEmpty())
        emit editRefused(error);
    return done;
}
