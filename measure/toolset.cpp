/*
 * Describes each tool kind in a table and turns tool definitions into an immutable ToolSet.
 * ToolSet::make first checks each tool's own fields with checkTool and refuses duplicate names. It
 * then turns each anchor name into an index, walks the anchor chains to find cycles, and orders
 * the tools by their depth in those chains. Each refusal is a ToolSetError that holds the tool's
 * index and a field path, and make adds the tool's name to it. The lookup functions all read the
 * same kind table.
 */
#include "toolset.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr ValueInfo length(const char* name) { return {name, ValueUnit::Length}; }
constexpr ValueInfo angle(const char* name) { return {name, ValueUnit::Angle}; }

// kindInfo indexes this table by ToolKind's value, so the entries must stay in the enum's order.
// The columns are kind, file name, fewest and most regions, value count, values and hasPosition.
// Area's 1 to 2 regions are narrowed by its baseline in checkTool.
const std::array<KindInfo, kToolKinds> kKinds = {{
    {ToolKind::Point, "point", 1, 1, 2, {length("z"), length("x")}, true},
    {ToolKind::Line, "line", 1, 1, 5,
     {angle("angle"), length("offset"), length("rms"), length("maxResidual"), {"points", ValueUnit::Count}}, false},
    {ToolKind::Step, "step", 2, 2, 1, {length("height")}, false},
    {ToolKind::Edge, "edge", 1, 1, 2, {length("x"), length("z")}, true},
    {ToolKind::Width, "width", 2, 2, 1, {length("width")}, false},
    {ToolKind::Gap, "gap", 2, 2, 2, {length("gap"), length("flush")}, true},
    {ToolKind::Groove, "groove", 1, 1, 5,
     {length("depth"), length("width"), length("x"), length("z"), angle("angle")}, true},
    {ToolKind::Intersect, "intersect", 2, 2, 3, {length("x"), length("z"), angle("angle")}, true},
    {ToolKind::Circle, "circle", 1, 1, 4, {length("radius"), length("x"), length("z"), length("rms")}, true},
    {ToolKind::Area, "area", 1, 2, 3,
     {ValueInfo{"above", ValueUnit::Area}, {"below", ValueUnit::Area}, {"net", ValueUnit::Area}}, false},
}};

// True only for odd values within [lo, hi]: with 1 to 51, the values 3 and 51 pass, while 4 and 53
// fail.
bool isOddIn(int value, int lo, int hi)
{
    return value >= lo && value <= hi && value % 2 == 1;
}

// False for NaN and for either infinity.
bool finite(double v)
{
    return std::isfinite(v);
}

// The first problem of a tool's own fields, or none.
ToolSetError checkTool(const ToolDefinition& tool, int index)
{
    // Every check returns on its first failure, so the order of the checks below decides which
    // single problem is reported.
    const auto fail = [&](const QString& field, const QString& problem) {
        return ToolSetError{index, field, problem};
    };
    const KindInfo& info = kindInfo(tool.kind);
    // A name of only spaces is refused, but the name is kept untrimmed, so names that differ only
    // in spaces count as different.
    if (tool.name.trimmed().isEmpty())
        return fail(QStringLiteral("name"), QStringLiteral("must not be empty"));
    for (const QChar c : tool.name) {
        if (c.category() == QChar::Other_Control)
            return fail(QStringLiteral("name"), QStringLiteral("must not hold control characters"));
    }

    const ToolParameters& p = tool.parameters;
    int minRegions = info.minRegions;
    int maxRegions = info.maxRegions;
    // An area with a line baseline needs exactly two regions and one with a level baseline exactly
    // one, instead of the table's 1 to 2.
    if (tool.kind == ToolKind::Area) {
        // The line baseline is fitted in the second region.
        minRegions = maxRegions = p.baseline == Baseline::Line ? 2 : 1;
    }
    // For example, a step tool with one region gives "missing: a step tool takes two regions". An
    // area with a level baseline and two regions gives "too many: an area tool takes one region
    // with a level baseline".
    if (tool.regionCount < minRegions || tool.regionCount > maxRegions) {
        const QString needs = minRegions == 1 ? QStringLiteral("one region") : QStringLiteral("two regions");
        QString why;
        if (tool.kind == ToolKind::Area)
            why = p.baseline == Baseline::Line ? QStringLiteral(" (the second for the baseline)")
                                               : QStringLiteral(" with a level baseline");
        return fail(QStringLiteral("regions"),
                    QStringLiteral("%1: %2 takes %3%4")
                        .arg(tool.regionCount < minRegions ? QStringLiteral("missing") : QStringLiteral("too many"),
                             kindPhrase(tool.kind), needs, why));
    }
    for (int r = 0; r < tool.regionCount; ++r) {
        const ToolRegion& region = tool.regions[size_t(r)];
        // The negated comparisons also fail on NaN. x must be finite, but z may be infinite, which
        // is its unbounded default. For z, only NaN and a low bound that is not below the high one
        // are refused.
        if (!finite(region.x0) || !finite(region.x1) || !(region.x0 < region.x1))
            return fail(QStringLiteral("regions[%1].x").arg(r), QStringLiteral("must be [left, right] with left < right"));
        if (std::isnan(region.z0) || std::isnan(region.z1) || !(region.z0 < region.z1))
            return fail(QStringLiteral("regions[%1].z").arg(r), QStringLiteral("must be [low, high] with low < high"));
    }

    const auto checkEdge = [&](const EdgeSearch& e, const QString& prefix) -> ToolSetError {
        // NaN means "not set" and passes here, so only an infinite level is refused.
        if (!std::isnan(e.level) && !finite(e.level))
            return fail(prefix + QStringLiteral("level"), QStringLiteral("must be a number"));
        // A set slope must be finite and strictly positive.
        if (!std::isnan(e.slope) && !(finite(e.slope) && e.slope > 0))
            return fail(prefix + QStringLiteral("slope"), QStringLiteral("must be above 0"));
        if (e.span < 1 || e.span > 100)
            return fail(prefix + QStringLiteral("span"), QStringLiteral("must be 1 to 100 points"));
        if (e.confirm < 1 || e.confirm > 100)
            return fail(prefix + QStringLiteral("confirm"), QStringLiteral("must be 1 to 100 points"));
        // The median window must be odd so that it has a middle point.
        if (!isOddIn(e.median, 1, 51))
            return fail(prefix + QStringLiteral("median"), QStringLiteral("must be an odd number of points, 1 to 51"));
        return {};
    };
    switch (tool.kind) {
    case ToolKind::Point:
    case ToolKind::Area:
        if (!isOddIn(p.median, 1, 51))
            return fail(QStringLiteral("parameters.median"),
                        QStringLiteral("must be an odd number of points, 1 to 51"));
        // The area's level defaults to 0 rather than NaN, so here NaN is refused as well.
        if (tool.kind == ToolKind::Area && !finite(p.level))
            return fail(QStringLiteral("parameters.level"), QStringLiteral("must be a number"));
        break;
    case ToolKind::Edge:
        if (ToolSetError e = checkEdge(p.edge[0], QStringLiteral("parameters.")); e.isSet())
            return e;
        break;
    case ToolKind::Width:
        for (int i = 0; i < 2; ++i) {
            // This gives field paths such as "parameters.first.span" and
            // "parameters.second.confirm".
            const QString prefix = QStringLiteral("parameters.%1.").arg(i == 0 ? "first" : "second");
            if (ToolSetError e = checkEdge(p.edge[i], prefix); e.isSet())
                return e;
        }
        break;
    case ToolKind::Gap:
        if (!std::isnan(p.threshold) && !(finite(p.threshold) && p.threshold > 0))
            return fail(QStringLiteral("parameters.threshold"), QStringLiteral("must be above 0"));
        if (p.confirm < 1 || p.confirm > 100)
            return fail(QStringLiteral("parameters.confirm"), QStringLiteral("must be 1 to 100 points"));
        if (p.hole < 1 || p.hole > 10000)
            return fail(QStringLiteral("parameters.hole"), QStringLiteral("must be 1 to 10000 points"));
        break;
    case ToolKind::Groove: {
        // The regions were checked above, so this width is positive. For x [-20, 20], the width is
        // 40 and a set shoulder must lie strictly between 0 and 20.
        const double width = tool.regions[0].x1 - tool.regions[0].x0;
        if (!std::isnan(p.shoulder) && !(finite(p.shoulder) && p.shoulder > 0 && p.shoulder < 0.5 * width))
            return fail(QStringLiteral("parameters.shoulder"),
                        QStringLiteral("must be above 0 and below half the region's width"));
        break;
    }
    // These kinds have no parameters to check.
    case ToolKind::Line:
    case ToolKind::Step:
    case ToolKind::Intersect:
    case ToolKind::Circle:
        break;
    }

    if (tool.anchor.isSet()) {
        // x must be finite. A NaN z means the regions do not follow the anchor in z.
        if (!finite(tool.anchor.x))
            return fail(QStringLiteral("anchor.x"), QStringLiteral("must be a number"));
        if (!std::isnan(tool.anchor.z) && !finite(tool.anchor.z))
            return fail(QStringLiteral("anchor.z"), QStringLiteral("must be a number"));
    }
    // All five slots are checked, not just the kind's values. A limit set past valueCount is
    // refused as "no such value", with the field "limits.?".
    for (int v = 0; v < kMaxToolValues; ++v) {
        const ValueLimits& limits = tool.limits[size_t(v)];
        if (!limits.isSet())
            continue;
        const QString field = QStringLiteral("limits.%1").arg(QLatin1String(v < info.valueCount ? info.values[size_t(v)].name : "?"));
        if (v >= info.valueCount)
            return fail(field, QStringLiteral("no such value"));
        if ((!std::isnan(limits.min) && !finite(limits.min)) || (!std::isnan(limits.max) && !finite(limits.max)))
            return fail(field, QStringLiteral("must be numbers"));
        // Comparisons with NaN are false, so a limit with only min or only max set passes.
        if (limits.min > limits.max)
            return fail(field, QStringLiteral("min %1 is above max %2").arg(limits.min).arg(limits.max));
    }
    return {};
}

} // namespace

const KindInfo& kindInfo(ToolKind kind)
{
    return kKinds[size_t(kind)];
}

// The match is exact and case-sensitive; kind is left untouched when no name matches.
bool kindFromName(const QString& name, ToolKind* kind)
{
    for (const KindInfo& info : kKinds) {
        if (name == QLatin1String(info.name)) {
            *kind = info.kind;
            return true;
        }
    }
    return false;
}

QString kindPhrase(ToolKind kind)
{
    const QString name = QLatin1String(kindInfo(kind).name);
    // The article comes from the first letter, giving "an area tool", "an edge tool" and "an
    // intersect tool", but "a point tool".
    const bool vowel = QStringLiteral("aeiou").contains(name.at(0));
    return QStringLiteral("%1 %2 tool").arg(vowel ? QStringLiteral("an") : QStringLiteral("a"), name);
}

int valueIndex(ToolKind kind, const QString& name)
{
    const KindInfo& info = kindInfo(kind);
    for (int v = 0; v < info.valueCount; ++v) {
        if (name == QLatin1String(info.values[size_t(v)].name))
            return v;
    }
    return -1;
}

// Count falls out of the switch to the empty string.
const char* unitName(ValueUnit unit, ProfileUnit profileUnit)
{
    const bool mm = profileUnit == ProfileUnit::Millimetre;
    switch (unit) {
    case ValueUnit::Length:
        return mm ? "mm" : "px";
    case ValueUnit::Angle:
        return "deg";
    case ValueUnit::Area:
        return mm ? "mm^2" : "px^2";
    case ValueUnit::Count:
        break;
    }
    return "";
}

const char* profileUnitName(ProfileUnit unit)
{
    return unit == ProfileUnit::Millimetre ? "mm" : "px";
}

// For example, tool index 1 named "gap" with field "anchor.tool" gives: tool 2 "gap", field
// "anchor.tool": no tool is named "x". With no tool and no field, the result is only the problem.
QString ToolSetError::text() const
{
    QString where;
    if (tool >= 0) {
        where = QStringLiteral("tool %1").arg(tool + 1);
        if (!toolName.isEmpty())
            where += QStringLiteral(" \"%1\"").arg(toolName);
    }
    if (!field.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("field \"%1\"").arg(field);
    return where.isEmpty() ? problem : where + QStringLiteral(": ") + problem;
}

std::shared_ptr<const ToolSet> ToolSet::make(ProfileUnit unit, std::vector<ToolDefinition> tools, ToolSetError* error)
{
    // The name is taken from tools, which is moved into the set only at the end, so every refusal
    // must come before that move. error may be null.
    const auto refuse = [&](ToolSetError e) {
        if (e.tool >= 0)
            e.toolName = tools[size_t(e.tool)].name;
        if (error)
            *error = e;
        return std::shared_ptr<const ToolSet>();
    };
    const int count = int(tools.size());
    for (int i = 0; i < count; ++i) {
        if (ToolSetError e = checkTool(tools[size_t(i)], i); e.isSet())
            return refuse(e);
        // Each tool is compared with every earlier one, so the later tool of a pair is reported
        // and the earlier one is named by its 1-based number.
        for (int j = 0; j < i; ++j) {
            if (tools[size_t(j)].name == tools[size_t(i)].name)
                return refuse({i, QStringLiteral("name"), QStringLiteral("tool %1 has this name too").arg(j + 1)});
        }
    }

    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<ToolSet> set(new ToolSet);
    set->m_unit = unit;
    set->m_anchor.assign(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const ToolAnchor& anchor = tools[size_t(i)].anchor;
        if (!anchor.isSet())
            continue;
        int target = -1;
        // Duplicate names were refused above, so at most one tool matches.
        for (int j = 0; j < count; ++j) {
            if (tools[size_t(j)].name == anchor.tool)
                target = j;
        }
        if (target < 0)
            return refuse({i, QStringLiteral("anchor.tool"), QStringLiteral("no tool is named \"%1\"").arg(anchor.tool)});
        if (target == i)
            return refuse({i, QStringLiteral("anchor.tool"), QStringLiteral("a tool cannot follow itself")});
        const KindInfo& info = kindInfo(tools[size_t(target)].kind);
        // Only kinds with hasPosition can be followed: point, edge, gap, groove, intersect and
        // circle.
        if (!info.hasPosition)
            return refuse({i, QStringLiteral("anchor.tool"),
                           QStringLiteral("\"%1\" is %2, which has no position to follow")
                               .arg(anchor.tool, kindPhrase(info.kind))});
        set->m_anchor[size_t(i)] = target;
    }

    // Every tool has at most one anchor, so the anchors form chains: a chain
    // that comes back to a tool is a cycle. The depth in its chain orders the
    // measurement.
    std::vector<int> depth(size_t(count), 0);
    // depth counts the anchors followed before a tool with none is reached. For A->B->C with C
    // unanchored, A has depth 2, B depth 1 and C depth 0.
    for (int i = 0; i < count; ++i) {
        int steps = 0;
        for (int at = set->m_anchor[size_t(i)]; at >= 0; at = set->m_anchor[size_t(at)]) {
            // A chain without a cycle has at most count-1 links, so more than count steps means
            // the walk is going round a cycle. at lies on that cycle even when i only leads into
            // it.
            if (++steps > count) {
                // at is on the cycle now: name its tools from the first of them.
                int first = at;
                // One turn round the cycle finds its smallest index, so the same cycle is reported
                // the same way from whichever tool reached it.
                for (int k = set->m_anchor[size_t(at)]; k != at; k = set->m_anchor[size_t(k)])
                    first = std::min(first, k);
                QStringList names;
                int k = first;
                do {
                    names << QStringLiteral("\"%1\"").arg(tools[size_t(k)].name);
                    k = set->m_anchor[size_t(k)];
                } while (k != first);
                // The first name is repeated to close the loop. Tools 0 "a" and 1 "b" anchored to
                // each other give "a" -> "b" -> "a", reported against tool 0.
                names << names.first();
                return refuse({first, QStringLiteral("anchor.tool"),
                               QStringLiteral("the anchors make a cycle: %1").arg(names.join(QStringLiteral(" -> ")))});
            }
        }
        depth[size_t(i)] = steps;
    }
    set->m_order.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        set->m_order[size_t(i)] = i;
    // A tool's anchor always has a depth one less than the tool's own, so sorting by depth puts
    // every anchor first. The stable sort keeps the file order among tools of equal depth.
    std::stable_sort(set->m_order.begin(), set->m_order.end(),
                     [&](int a, int b) { return depth[size_t(a)] < depth[size_t(b)]; });
    set->m_tools = std::move(tools);
    return set;
}

int ToolSet::indexOf(const QString& name) const
{
    for (int i = 0; i < size(); ++i) {
        if (m_tools[size_t(i)].name == name)
            return i;
    }
    // Returned when no tool has exactly this name.
    return -1;
}
