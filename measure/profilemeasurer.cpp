/*
 * Measures one profile with every tool of a ToolSet, and turns failures into readable text.
 * measure checks the profile's unit, keeps the valid, finite points sorted by x in m_px and m_pz,
 * then runs the tools in set.order(), so a tool anchored to another reads that tool's finished
 * result. measureTool moves the regions by the anchor's offset and dispatches on the kind to one
 * member, which fills the values, the position and the drawn geometry. It then gives each invalid
 * value a failure and each limited value a verdict. The members share the sorted points,
 * per-profile caches (m_spacing, m_dz) and scratch vectors, so calls on one measurer must not
 * overlap.
 */
#include "profilemeasurer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The least points of a line fit, of a circle and of a groove's region.
constexpr int kLinePoints = 3;
constexpr int kCirclePoints = 5;
constexpr int kGroovePoints = 10;
// A groove's flanks are the points between these fractions of its depth.
constexpr double kFlankLow = 0.15;
constexpr double kFlankHigh = 0.85;
// A U groove's bottom: the points deeper than this fraction.
constexpr double kBottomFraction = 0.8;
// A surface's end when no threshold is given, and the least depth of a
// groove: this many times the noise of the fit.
constexpr double kNoiseFactor = 6.0;

Failure fail(FailureCode code, int region = 0)
{
    return {code, region};
}

void setValue(ToolResult& result, int index, double value)
{
    result.values[size_t(index)].value = value;
}

void setInvalid(ToolResult& result, int index, Failure failure)
{
    // An invalid value is NaN and carries its failure; measureTool later gives it a failing
    // verdict when it has limits.
    result.values[size_t(index)].value = kNaN;
    result.values[size_t(index)].failure = failure;
}

// The stretch of line the points cover.
GeometrySegment segmentOver(const FittedLine& line, const double* x, const double* z, int n)
{
    // Projects each point onto the line's direction from (x0, z0). lo and hi start at 0, so the
    // segment always contains the line's origin: projections from 2 to 5 give a segment from t = 0
    // to t = 5.
    double lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const double t = (x[i] - line.x0) * line.ux + (z[i] - line.z0) * line.uz;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return {{line.x0 + lo * line.ux, line.z0 + lo * line.uz}, {line.x0 + hi * line.ux, line.z0 + hi * line.uz}};
}

double interpolate(double x0, double x1, double t)
{
    // t is clamped, so the result stays between x0 and x1: x0 = 1, x1 = 3, t = 0.25 give 1.5.
    return x0 + std::clamp(t, 0.0, 1.0) * (x1 - x0);
}

// Where z crosses level between points a and b (a < b) on either side of it.
// Points in between that flip sides (noise) are taken by the straight line
// through all of them.
double levelCrossing(const double* x, const double* z, int a, int b, double level)
{
    // For neighbours this is plain interpolation: z 1 at x 10 and z 3 at x 11 cross level 2 at x
    // 10.5.
    if (b == a + 1)
        return interpolate(x[a], x[b], (level - z[a]) / (z[b] - z[a]));
    // Otherwise a least-squares line through points a..b is solved for level and clamped to [x[a],
    // x[b]]; a flat fit gives the midpoint.
    double sx = 0, sz = 0;
    for (int k = a; k <= b; ++k) {
        sx += x[k];
        sz += z[k];
    }
    const int m = b - a + 1;
    const double mx = sx / m, mz = sz / m;
    double sxx = 0, sxz = 0;
    for (int k = a; k <= b; ++k) {
        sxx += (x[k] - mx) * (x[k] - mx);
        sxz += (x[k] - mx) * (z[k] - mz);
    }
    const double slope = sxx > 0 ? sxz / sxx : 0.0;
    return slope != 0 ? std::clamp(mx + (level - mz) / slope, x[a], x[b]) : 0.5 * (x[a] + x[b]);
}

} // namespace

bool ProfileMeasurement::anyFailed() const
{
    // Only verdicts count, and measureTool sets them only on values with limits, so unlimited
    // invalid values never fail a profile.
    for (const ToolResult& tool : tools) {
        for (int v = 0; v < tool.valueCount; ++v) {
            if (tool.values[size_t(v)].verdict == Verdict::Failed)
                return true;
        }
    }
    return false;
}

void appendFailureText(QByteArray& out, const ToolSet& tools, const ProfileMeasurement& measurement, int tool,
                       const Failure& failure)
{
    // Appends the region's number as a single character after the text.
    const auto region = [&](const char* text) {
        out.append(text);
        out.append(" in region ");
        out.append(char('0' + failure.region));
    };
    switch (failure.code) {
    case FailureCode::None:
        break;
    case FailureCode::NoValidPoint:
        region("no valid point");
        break;
    case FailureCode::TooFewPoints:
        region("too few valid points");
        break;
    case FailureCode::NoEdge:
        // Region 0 stands for the tool as a whole, so no region is named.
        if (failure.region > 0)
            region("no edge found");
        else
            out.append("no edge found");
        break;
    case FailureCode::NoGroove:
        out.append("no groove found");
        break;
    case FailureCode::NoShoulder:
        out.append("too few points on the shoulders");
        break;
    case FailureCode::LinesParallel:
        out.append("lines parallel");
        break;
    case FailureCode::LineVertical:
        out.append("line vertical");
        break;
    case FailureCode::FitFailed:
        region("fit failed");
        break;
    case FailureCode::AnchorNotValid: {
        // Names the anchor, then appends the anchor's own failure by recursion, so a chain of
        // anchors reads as one line of causes.
        const int anchor = tools.anchorOf(tool);
        if (anchor < 0 || size_t(anchor) >= measurement.tools.size()) {
            out.append("anchor not valid");
            break;
        }
        out.append("anchor \"");
        out.append(tools.tools()[size_t(anchor)].name.toUtf8());
        out.append("\" not valid");
        const Failure& cause = measurement.tools[size_t(anchor)].failure;
        if (cause.code != FailureCode::None) {
            out.append(": ");
            appendFailureText(out, tools, measurement, anchor, cause);
        }
        break;
    }
    case FailureCode::WrongUnit:
        out.append("the profile is in ");
        // The profile's unit is taken to be whichever of millimetre and pixel the tools do not
        // use.
        out.append(profileUnitName(tools.unit() == ProfileUnit::Millimetre ? ProfileUnit::Pixel
                                                                            : ProfileUnit::Millimetre));
        out.append(", the tools measure in ");
        out.append(profileUnitName(tools.unit()));
        break;
    }
}

QString failureText(const ToolSet& tools, const ProfileMeasurement& measurement, int tool, const Failure& failure)
{
    QByteArray text;
    appendFailureText(text, tools, measurement, tool, failure);
    return QString::fromUtf8(text);
}

ProfileMeasurer::ProfileMeasurer(std::shared_ptr<const ToolSet> tools, LineFitMethod method)
    : m_tools(std::move(tools)), m_method(method)
{
}

void ProfileMeasurer::measure(const ProfileInput& profile, ProfileMeasurement& out)
{
    const ToolSet& set = *m_tools;
    // Every result is reset first, so nothing from the previous profile remains in out.
    out.tools.resize(size_t(set.size()));
    for (ToolResult& result : out.tools)
        result = ToolResult();

    // A profile in the wrong unit fails every value of every tool with WrongUnit, and fails each
    // limited verdict, without looking at any point.
    if (profile.unit != set.unit()) {
        for (int t = 0; t < set.size(); ++t) {
            ToolResult& result = out.tools[size_t(t)];
            result.valueCount = kindInfo(set.tools()[size_t(t)].kind).valueCount;
            for (int v = 0; v < result.valueCount; ++v)
                setInvalid(result, v, fail(FailureCode::WrongUnit));
            result.failure = fail(FailureCode::WrongUnit);
            for (int v = 0; v < result.valueCount; ++v) {
                if (set.tools()[size_t(t)].limits[size_t(v)].isSet())
                    result.values[size_t(v)].verdict = Verdict::Failed;
            }
        }
        return;
    }

    // The measured points, in x order.
    const int n = std::max(profile.count, 0);
    // Only the points that markValidPoints marks in m_valid and that are finite are kept.
    markValidPoints(profile.x, profile.z, size_t(n), profile.unit, m_valid);
    m_px.clear();
    m_pz.clear();
    bool sorted = true;
    for (int i = 0; i < n; ++i) {
        const double x = profile.x[i], z = profile.z[i];
        if (!m_valid[size_t(i)] || !std::isfinite(x) || !std::isfinite(z))
            continue;
        // The sort runs only when some x goes backwards, so a profile already in x order costs no
        // sort.
        if (!m_px.empty() && x < m_px.back())
            sorted = false;
        m_px.push_back(x);
        m_pz.push_back(z);
    }
    if (!sorted) {
        const int m = int(m_px.size());
        m_order.resize(size_t(m));
        std::iota(m_order.begin(), m_order.end(), 0);
        // Equal x values keep their recorded order (a < b), so the sort is stable.
        std::sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            return m_px[size_t(a)] < m_px[size_t(b)] || (m_px[size_t(a)] == m_px[size_t(b)] && a < b);
        });
        m_filtered.resize(size_t(m));
        m_scratch.resize(size_t(m));
        for (int i = 0; i < m; ++i) {
            m_filtered[size_t(i)] = m_px[size_t(m_order[size_t(i)])];
            m_scratch[size_t(i)] = m_pz[size_t(m_order[size_t(i)])];
        }
        // The swap leaves the old arrays in m_filtered and m_scratch, to serve as scratch later.
        m_px.swap(m_filtered);
        m_pz.swap(m_scratch);
    }
    // Point spacing is worked out at most once per profile, on first use in pointSpacing.
    m_spacing = -1;

    // A following tool reads its anchor's result from out, so in set.order() the anchor must come
    // before it.
    for (int t : set.order())
        measureTool(t, out.tools[size_t(t)], out);
}

void ProfileMeasurer::measureTool(int tool, ToolResult& result, const ProfileMeasurement& done)
{
    const ToolSet& set = *m_tools;
    const ToolDefinition& def = set.tools()[size_t(tool)];
    const KindInfo& info = kindInfo(def.kind);
    result.valueCount = info.valueCount;
    // Values start as NaN, and a member that never sets one leaves it so.
    for (int v = 0; v < info.valueCount; ++v)
        setValue(result, v, kNaN);

    std::array<ToolRegion, kMaxToolRegions> regions = def.regions;
    Failure failure;
    // m_dz is the anchor's z shift for this tool; edge levels and the area level add it, so fixed
    // levels move with the part.
    m_dz = 0;
    const int anchor = set.anchorOf(tool);
    if (anchor >= 0) {
        const ToolResult& followed = done.tools[size_t(anchor)];
        // An anchor without a position fails this tool with AnchorNotValid, and its member is
        // never called.
        if (!followed.hasPosition) {
            failure = fail(FailureCode::AnchorNotValid);
        } else {
            // Regions move by the anchor's offset from its defined place: an anchor defined at x
            // 10 and found at 12.5 moves every region by +2.5 in x, and in z only when the anchor
            // follows z.
            const double dx = followed.position.x - def.anchor.x;
            m_dz = def.anchor.followsZ() ? followed.position.z - def.anchor.z : 0.0;
            for (int r = 0; r < def.regionCount; ++r)
                regions[size_t(r)] = def.regions[size_t(r)].moved(dx, m_dz);
        }
    }
    // The moved regions are kept for drawing even when the tool fails.
    result.geometry.regions = regions;
    result.geometry.regionCount = def.regionCount;

    if (failure.code == FailureCode::None) {
        // One member per kind, in the order of ToolKind.
        using Measure = Failure (ProfileMeasurer::*)(const ToolDefinition&, const ToolRegion*, ToolResult&);
        static constexpr Measure kMeasure[] = {
            &ProfileMeasurer::point, &ProfileMeasurer::line,   &ProfileMeasurer::step,
            &ProfileMeasurer::edge,  &ProfileMeasurer::width,  &ProfileMeasurer::gap,
            &ProfileMeasurer::groove, &ProfileMeasurer::intersection, &ProfileMeasurer::circle,
            &ProfileMeasurer::area,
        };
        static_assert(std::size(kMeasure) == kToolKinds, "a member for every kind");
        // A failure the member returns becomes the failure of every value it left unset.
        failure = (this->*kMeasure[size_t(def.kind)])(def, regions.data(), result);
    }

    // A value the tool did not get to fails with the tool; a result that is
    // not a number never passes for one.
    for (int v = 0; v < info.valueCount; ++v) {
        MeasuredValue& value = result.values[size_t(v)];
        // A value still marked valid but not finite (NaN from the reset, or an overflowing result)
        // takes the tool's failure, or FitFailed in region 1 when the tool returned none.
        if (value.valid() && !std::isfinite(value.value))
            value.failure = failure.code != FailureCode::None ? failure : fail(FailureCode::FitFailed, 1);
        if (!value.valid())
            value.value = kNaN;
        // The tool's failure is that of its first invalid value.
        if (!value.valid() && result.failure.code == FailureCode::None)
            result.failure = value.failure;
        const ValueLimits& limits = def.limits[size_t(v)];
        if (limits.isSet())
            value.verdict = value.valid() && limits.passes(value.value) ? Verdict::Passed : Verdict::Failed;
    }
    // A position with a non-finite coordinate is dropped, so tools anchored to it fail with
    // AnchorNotValid instead of moving by NaN.
    if (result.hasPosition && !(std::isfinite(result.position.x) && std::isfinite(result.position.z)))
        result.hasPosition = false;
}

void ProfileMeasurer::span(const ToolRegion& region, int& first, int& last) const
{
    // Binary searches on the sorted m_px give the first index with x >= x0 and one past the last
    // with x <= x1; first equals last when no point lies in range.
    first = int(std::lower_bound(m_px.begin(), m_px.end(), region.x0) - m_px.begin());
    last = int(std::upper_bound(m_px.begin(), m_px.end(), region.x1) - m_px.begin());
}

Failure ProfileMeasurer::collect(const ToolRegion& region, int regionNumber, int needed, Points& out) const
{
    out.clear();
    int first = 0, last = 0;
    span(region, first, last);
    for (int i = first; i < last; ++i) {
        const double z = m_pz[size_t(i)];
        if (z >= region.z0 && z <= region.z1) {
            out.x.push_back(m_px[size_t(i)]);
            out.z.push_back(z);
        }
    }
    // No point at all gives NoValidPoint and fewer than needed gives TooFewPoints, each naming the
    // region.
    if (out.size() == 0)
        return fail(FailureCode::NoValidPoint, regionNumber);
    if (out.size() < needed)
        return fail(FailureCode::TooFewPoints, regionNumber);
    return {};
}

double ProfileMeasurer::pointSpacing()
{
    if (m_spacing < 0) {
        // The median of up to 256 gaps spread over the profile: a sensor's
        // points lie evenly, and a run of missing ones is an exception.
        const int gaps = int(m_px.size()) - 1;
        // With 1000 points there are 999 gaps and a stride of 3, so 333 gaps are sampled.
        const int stride = std::max(1, gaps / 256);
        m_deviation.clear();
        for (int i = 0; i < gaps; i += stride)
            m_deviation.push_back(m_px[size_t(i + 1)] - m_px[size_t(i)]);
        m_spacing = median(m_deviation.data(), int(m_deviation.size()), m_scratch);
    }
    return m_spacing;
}

Failure ProfileMeasurer::fitRegion(const ToolRegion& region, int regionNumber, Points& points, LineFit& fit,
                                   ToolGeometry* drawn)
{
    // A line needs at least kLinePoints points in the region.
    if (Failure f = collect(region, regionNumber, kLinePoints, points); f.code != FailureCode::None)
        return f;
    fit = fitLine(points.x.data(), points.z.data(), points.size(), m_method, m_ws);
    if (!fit.ok)
        return fail(FailureCode::FitFailed, regionNumber);
    // drawn receives the fitted segment over the points; null draws nothing.
    if (drawn) {
        const GeometrySegment s = segmentOver(fit.line, points.x.data(), points.z.data(), points.size());
        drawn->addLine(s.from, s.to);
    }
    return {};
}

Failure ProfileMeasurer::fitBoth(const ToolRegion* regions, LineFit* fits, ToolGeometry* drawn)
{
    // Failures number the regions from 1; the first failing region ends the loop, so the second is
    // then not fitted.
    for (int r = 0; r < 2; ++r) {
        if (Failure f = fitRegion(regions[r], r + 1, m_points[r], fits[r], drawn); f.code != FailureCode::None)
            return f;
    }
    return {};
}

Failure ProfileMeasurer::point(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result)
{
    Points& p = m_points[0];
    if (Failure f = collect(regions[0], 1, 1, p); f.code != FailureCode::None)
        return f;
    const int n = p.size();
    // z is smoothed by a running median of def.parameters.median before choosing, while x stays as
    // collected.
    runningMedian(p.z.data(), n, def.parameters.median, m_filtered);
    const double* z = m_filtered.data();
    double x = 0, value = 0;
    switch (def.parameters.pointMode) {
    case PointMode::Highest:
    case PointMode::Lowest: {
        const bool highest = def.parameters.pointMode == PointMode::Highest;
        int best = 0;
        for (int i = 1; i < n; ++i) {
            // The strict comparison keeps the first, leftmost of equal extremes.
            if (highest ? z[i] > z[best] : z[i] < z[best])
                best = i;
        }
        x = p.x[size_t(best)];
        value = z[best];
        break;
    }
    case PointMode::Mean:
        for (int i = 0; i < n; ++i) {
            x += p.x[size_t(i)];
            value += z[i];
        }
        x /= n;
        value /= n;
        break;
    case PointMode::Median: {
        // The value is the median z itself; x is that of the point closest to it, the first among
        // ties.
        value = median(z, n, m_scratch);
        int best = 0;
        for (int i = 1; i < n; ++i) {
            if (std::fabs(z[i] - value) < std::fabs(z[best] - value))
                best = i;
        }
        x = p.x[size_t(best)];
        break;
    }
    }
    // Value 0 is z and value 1 is x.
    setValue(result, 0, value);
    setValue(result, 1, x);
    result.hasPosition = true;
    result.position = {x, value};
    result.geometry.addPoint(result.position);
    return {};
}

Failure ProfileMeasurer::line(const ToolDefinition&, const ToolRegion* regions, ToolResult& result)
{
    LineFit fit;
    if (Failure f = fitRegion(regions[0], 1, m_points[0], fit, &result.geometry); f.code != FailureCode::None)
        return f;
    // Value 0 is the slope in degrees, 1 the z at x = 0 (undefined for a vertical line), 2 and 3
    // the residuals, and 4 the number of points the fit used.
    setValue(result, 0, fit.line.slopeDegrees());
    if (fit.line.isVertical())
        setInvalid(result, 1, fail(FailureCode::LineVertical));
    else
        setValue(result, 1, fit.line.zAt(0));
    setValue(result, 2, fit.rms);
    setValue(result, 3, fit.maxResidual);
    setValue(result, 4, fit.used);
    return {};
}

Failure ProfileMeasurer::step(const ToolDefinition&, const ToolRegion* regions, ToolResult& result)
{
    LineFit fits[2];
    if (Failure f = fitBoth(regions, fits, &result.geometry); f.code != FailureCode::None)
        return f;
    if (fits[0].line.isVertical() || fits[1].line.isVertical())
        return fail(FailureCode::LineVertical);
    // Between the two levels, halfway between the regions' points.
    const double x = 0.5 * (fits[0].line.x0 + fits[1].line.x0);
    // The second level minus the first: level lines at z 1 and z 3.5 give 2.5 whatever x is.
    setValue(result, 0, fits[1].line.zAt(x) - fits[0].line.zAt(x));
    return {};
}

bool ProfileMeasurer::findEdge(const Points& points, const EdgeSearch& search, double& edgeX, double& edgeZ)
{
    const int n = points.size();
    runningMedian(points.z.data(), n, search.median, m_filtered);
    const double* x = points.x.data();
    const double* z = m_filtered.data();
    const auto wanted = [&](bool rising) {
        return search.direction == EdgeDirection::Any || rising == (search.direction == EdgeDirection::Rising);
    };
    bool found = false;

    if (search.method == EdgeMethod::Threshold) {
        // A NaN level means the level is found from the data; a set level moves with the anchor by
        // m_dz.
        double level = search.level + m_dz;
        if (std::isnan(level)) {
            // Halfway between the region's low and high, which must stand
            // clear of the noise: a flat region has no edge.
            const double low = quantile(z, n, 0.1, m_scratch);
            const double high = quantile(z, n, 0.9, m_scratch);
            // The spread between the 10 % and 90 % quantiles must exceed six times the noise; the
            // negated test also rejects NaN.
            if (!(high - low > kNoiseFactor * noiseOfProfile(z, n, m_scratch)))
                return false;
            level = 0.5 * (low + high);
        }
        // Runs of points on one side of the level; an edge lies between two
        // runs of at least confirm points on opposite sides, shorter runs
        // (noise, a lone outlier) between them are passed over.
        const int confirm = search.confirm;
        const auto above = [&](int i) { return z[i] >= level; };
        int runStart = 0, lastEnd = -1;
        bool haveLast = false, lastAbove = false;
        // i runs up to n so that the last run also ends; a run ends wherever the side changes.
        for (int i = 1; i <= n; ++i) {
            if (i < n && above(i) == above(i - 1))
                continue;
            // The run [runStart, i) ends here.
            if (i - runStart >= confirm) {
                const bool runAbove = above(runStart);
                // The direction is that of the later run: rising when it lies above the level.
                if (haveLast && runAbove != lastAbove && wanted(runAbove)) {
                    edgeX = levelCrossing(x, z, lastEnd, runStart, level);
                    edgeZ = level;
                    found = true;
                    // First returns the first edge found; otherwise the loop goes on and the last
                    // edge found is the one kept.
                    if (search.pick == EdgePick::First)
                        return true;
                }
                haveLast = true;
                lastAbove = runAbove;
                lastEnd = i - 1;
            }
            runStart = i;
        }
        return found;
    }

    // The derivative: the slope between the means of span points on either
    // side of each gap between neighbours; an edge is a peak of it.
    const int h = search.span;
    // Needs h points on each side of at least one gap.
    if (n < 2 * h + 1)
        return false;
    // Prefix sums of x and z, kept in the two halves of m_scratch, give every window mean in
    // constant time.
    m_scratch.assign(size_t(2 * (n + 1)), 0.0);
    double* sumX = m_scratch.data();
    double* sumZ = m_scratch.data() + n + 1;
    for (int i = 0; i < n; ++i) {
        sumX[i + 1] = sumX[i] + x[i];
        sumZ[i + 1] = sumZ[i] + z[i];
    }
    m_deviation.assign(size_t(n), 0.0); // slope at the gap after point k
    double* g = m_deviation.data();
    double steepest = 0;
    // The left window holds points k-h+1..k and the right one k+1..k+h; with h = 3 and n = 10, k
    // runs from 2 to 6.
    for (int k = h - 1; k + h < n; ++k) {
        const double xl = (sumX[k + 1] - sumX[k + 1 - h]) / h, zl = (sumZ[k + 1] - sumZ[k + 1 - h]) / h;
        const double xr = (sumX[k + 1 + h] - sumX[k + 1]) / h, zr = (sumZ[k + 1 + h] - sumZ[k + 1]) / h;
        g[k] = xr > xl ? (zr - zl) / (xr - xl) : 0.0;
        steepest = std::max(steepest, std::fabs(g[k]));
    }
    double threshold = search.slope;
    if (std::isnan(threshold)) {
        // Half the steepest, which must stand clear of what the noise makes
        // of the slope: sigma sqrt(2 / h) over the distance of the means.
        const double distance = h * (x[n - 1] - x[0]) / (n - 1);
        // The noise uses m_spare as scratch because m_scratch holds the prefix sums.
        const double noise = noiseOfProfile(z, n, m_spare) * std::sqrt(2.0 / h) / distance;
        // The steepest slope must exceed twice kNoiseFactor times that noise before half of it
        // becomes the threshold.
        if (!(steepest > 2 * kNoiseFactor * noise))
            return false;
        threshold = 0.5 * steepest;
    }
    // A set threshold above the steepest slope, or a profile with no slope at all, gives no edge.
    if (!(steepest > 0) || steepest < threshold)
        return false;
    for (int k = h - 1; k + h < n; ++k) {
        const double a = std::fabs(g[k]);
        const double before = k > h - 1 ? std::fabs(g[k - 1]) : 0.0;
        const double after = k + 1 + h < n ? std::fabs(g[k + 1]) : 0.0;
        // A peak is at least the threshold, not below the slope before and strictly above the one
        // after, so a flat top of equal slopes counts once, at its last gap.
        if (a < threshold || a < before || a <= after || !wanted(g[k] > 0))
            continue;
        // The peak between gaps by a parabola through three slopes.
        const double curvature = before - 2 * a + after;
        // The vertex of the parabola through before, a and after, limited to half a gap: 1, 3, 2
        // give curvature -3 and offset 1/6 towards the later gap.
        const double offset = curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        const double centre = 0.5 * (x[k] + x[k + 1]);
        // The centre of the neighbouring gap on the offset's side; the edge lies |offset| of the
        // way from this gap's centre to it.
        const double next = offset > 0 && k + 2 < n ? 0.5 * (x[k + 1] + x[k + 2])
                                                    : k > 0 ? 0.5 * (x[k - 1] + x[k]) : centre;
        const double xe = centre + std::fabs(offset) * (next - centre);
        // z on the straight piece between the points around the edge.
        int j = k;
        // Moves j so that x[j] <= xe <= x[j+1] where the profile allows, then z is interpolated on
        // that piece.
        while (j > 0 && x[j] > xe)
            --j;
        while (j + 2 < n && x[j + 1] < xe)
            ++j;
        edgeX = xe;
        edgeZ = x[j + 1] > x[j] ? z[j] + (z[j + 1] - z[j]) * (xe - x[j]) / (x[j + 1] - x[j]) : z[j];
        found = true;
        if (search.pick == EdgePick::First)
            return true;
    }
    return found;
}

Failure ProfileMeasurer::edge(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result)
{
    Points& p = m_points[0];
    // An edge needs at least two points in the region.
    if (Failure f = collect(regions[0], 1, 2, p); f.code != FailureCode::None)
        return f;
    double x = 0, z = 0;
    if (!findEdge(p, def.parameters.edge[0], x, z))
        return fail(FailureCode::NoEdge);
    setValue(result, 0, x);
    setValue(result, 1, z);
    result.hasPosition = true;
    result.position = {x, z};
    result.geometry.addPoint(result.position);
    return {};
}

Failure ProfileMeasurer::width(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result)
{
    double x[2] = {0, 0}, z[2] = {0, 0};
    for (int r = 0; r < 2; ++r) {
        Points& p = m_points[r];
        if (Failure f = collect(regions[r], r + 1, 2, p); f.code != FailureCode::None)
            return f;
        if (!findEdge(p, def.parameters.edge[r], x[r], z[r]))
            return fail(FailureCode::NoEdge, r + 1);
        result.geometry.addPoint({x[r], z[r]});
    }
    // The width line is drawn level at the first edge's z.
    result.geometry.addLine({x[0], z[0]}, {x[1], z[0]});
    // Signed: the second edge's x minus the first's.
    setValue(result, 0, x[1] - x[0]);
    return {};
}

bool ProfileMeasurer::surfaceEnd(const LineFit& fit, int from, int step, double limit, double threshold, int confirm,
                                 int hole, double& x)
{
    // The end lies between the last point on the surface and the first one
    // off it: halfway, as a wall between two points may stand anywhere there.
    const int n = int(m_px.size());
    // Walks the whole sorted profile, not just the region, from from in steps of step (+1 or -1)
    // until limit.
    const double spacing = pointSpacing();
    int inside = from, firstBeyond = -1, run = 0;
    for (int i = from + step; i >= 0 && i < n; i += step) {
        const double xi = m_px[size_t(i)];
        if (step > 0 ? xi >= limit : xi <= limit)
            break;
        // Points missing in a row: the surface ends where they begin.
        if (std::fabs(xi - m_px[size_t(i - step)]) > (hole + 0.5) * spacing) {
            x = run > 0 ? 0.5 * (m_px[size_t(inside)] + m_px[size_t(firstBeyond)])
                        : m_px[size_t(inside)] + step * 0.5 * spacing;
            return true;
        }
        // Points farther than threshold from the line build a run; confirm such points in a row
        // end the surface, and a point back on the line resets the run.
        if (std::fabs(fit.line.distance(xi, m_pz[size_t(i)])) > threshold) {
            if (run++ == 0)
                firstBeyond = i;
            if (run >= confirm) {
                x = 0.5 * (m_px[size_t(inside)] + m_px[size_t(firstBeyond)]);
                return true;
            }
        } else {
            run = 0;
            inside = i;
        }
    }
    return false;
}

Failure ProfileMeasurer::gap(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result)
{
    LineFit fits[2];
    if (Failure f = fitBoth(regions, fits, nullptr); f.code != FailureCode::None)
        return f;
    if (fits[0].line.isVertical() || fits[1].line.isVertical())
        return fail(FailureCode::LineVertical);
    const ToolParameters& p = def.parameters;
    // Each surface is followed from its region towards the other one.
    const bool firstOnLeft = m_points[0].x.front() <= m_points[1].x.front();
    double edges[2];
    for (int r = 0; r < 2; ++r) {
        const Points& points = m_points[r];
        // With region 1 on the left, surface 1 is followed rightwards from its last point and
        // surface 2 leftwards from its first.
        const bool towardsRight = (r == 0) == firstOnLeft;
        const double startX = towardsRight ? points.x.back() : points.x.front();
        // from is that end point's index in the whole profile: the last with x <= startX going
        // right, or the first with x >= startX going left.
        const int from = towardsRight
                             ? int(std::upper_bound(m_px.begin(), m_px.end(), startX) - m_px.begin()) - 1
                             : int(std::lower_bound(m_px.begin(), m_px.end(), startX) - m_px.begin());
        const ToolRegion& other = regions[1 - r];
        // With no threshold set, it is six times the fit's sigma, but at least 1e-9, so a fit with
        // zero sigma still has a threshold above zero.
        const double threshold = std::isnan(p.threshold) ? std::max(kNoiseFactor * fits[r].sigma, 1e-9)
                                                         : p.threshold;
        if (!surfaceEnd(fits[r], from, towardsRight ? 1 : -1, towardsRight ? other.x0 : other.x1, threshold,
                        p.confirm, p.hole, edges[r]))
            return fail(FailureCode::NoEdge, r + 1);
    }
    const double left = firstOnLeft ? edges[0] : edges[1];
    const double right = firstOnLeft ? edges[1] : edges[0];
    const double middle = 0.5 * (left + right);
    const double z0 = fits[0].line.zAt(middle), z1 = fits[1].line.zAt(middle);
    // Value 0 is the distance between the two ends; value 1 is the second line's z minus the
    // first's at their middle.
    setValue(result, 0, right - left);
    setValue(result, 1, z1 - z0);
    for (int r = 0; r < 2; ++r) {
        const Points& points = m_points[r];
        const FittedLine& line = fits[r].line;
        // Each surface is drawn from its collected point farthest from its end up to that end.
        const double far = std::fabs(points.x.front() - edges[r]) > std::fabs(points.x.back() - edges[r])
                               ? points.x.front()
                               : points.x.back();
        result.geometry.addLine({far, line.zAt(far)}, {edges[r], line.zAt(edges[r])});
        result.geometry.addPoint({edges[r], line.zAt(edges[r])});
    }
    result.hasPosition = true;
    result.position = {middle, 0.5 * (z0 + z1)};
    return {};
}

Failure ProfileMeasurer::groove(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result)
{
    const ToolParameters& p = def.parameters;
    const ToolRegion& region = regions[0];
    Points& all = m_points[0];
    if (Failure f = collect(region, 1, kGroovePoints, all); f.code != FailureCode::None)
        return f;
    const int n = all.size();
    // With no shoulder width set, each shoulder is a sixth of the region: a region from 0 to 12
    // gives shoulders up to 2 and from 10.
    const double shoulderWidth = std::isnan(p.shoulder) ? (region.x1 - region.x0) / 6 : p.shoulder;
    const double innerLeft = region.x0 + shoulderWidth, innerRight = region.x1 - shoulderWidth;

    // The shoulders: a line through the points at both ends of the region.
    Points& shoulders = m_points[1];
    shoulders.clear();
    int leftCount = 0, rightCount = 0;
    for (int i = 0; i < n; ++i) {
        const double x = all.x[size_t(i)];
        const bool left = x <= innerLeft, right = x >= innerRight;
        if (left || right) {
            shoulders.x.push_back(x);
            shoulders.z.push_back(all.z[size_t(i)]);
            leftCount += left;
            rightCount += right;
        }
    }
    // Each side needs two points, so the line rests on both sides of the groove.
    if (leftCount < 2 || rightCount < 2)
        return fail(FailureCode::NoShoulder);
    const LineFit top = fitLine(shoulders.x.data(), shoulders.z.data(), shoulders.size(), m_method, m_ws);
    if (!top.ok)
        return fail(FailureCode::NoShoulder);
    if (top.line.isVertical())
        return fail(FailureCode::LineVertical);

    // Depth below the shoulders, towards the bottom; its deepest stretch.
    const double sign = p.bottom == GrooveBottom::Lowest ? -1.0 : 1.0;
    m_deviation.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        m_deviation[size_t(i)] = sign * top.line.distance(all.x[size_t(i)], all.z[size_t(i)]);
    // A running median of 5 keeps a lone spike from being taken as the deepest point.
    runningMedian(m_deviation.data(), n, 5, m_filtered);
    int deepest = -1;
    for (int i = 0; i < n; ++i) {
        const double x = all.x[size_t(i)];
        // Only the inner part counts, and the first of equal depths is kept.
        if (x > innerLeft && x < innerRight && (deepest < 0 || m_filtered[size_t(i)] > m_filtered[size_t(deepest)]))
            deepest = i;
    }
    if (deepest < 0)
        return fail(FailureCode::NoGroove);
    const double roughDepth = m_filtered[size_t(deepest)];
    // The depth must exceed six times the shoulders' sigma (taken as at least 1e-12); the negated
    // test also fails on NaN.
    if (!(roughDepth > kNoiseFactor * std::max(top.sigma, 1e-12)))
        return fail(FailureCode::NoGroove);

    // The flanks: the points between 15 and 85 % of the depth on either side
    // of the deepest stretch.
    Points& leftFlank = m_points[1];
    Points& rightFlank = m_points[2];
    leftFlank.clear();
    rightFlank.clear();
    for (int i = 0; i < n; ++i) {
        const double x = all.x[size_t(i)];
        const double d = m_deviation[size_t(i)];
        // Flanks use the unfiltered depths: for a depth of 2, points between 0.3 and 1.7 below the
        // shoulders.
        if (x <= innerLeft || x >= innerRight || d < kFlankLow * roughDepth || d > kFlankHigh * roughDepth)
            continue;
        // Points before the deepest index, in x order, go to the left flank and the rest to the
        // right.
        Points& flank = i < deepest ? leftFlank : rightFlank;
        flank.x.push_back(x);
        flank.z.push_back(all.z[size_t(i)]);
    }
    if (leftFlank.size() < kLinePoints || rightFlank.size() < kLinePoints)
        return fail(FailureCode::NoGroove);
    const LineFit leftFit = fitLine(leftFlank.x.data(), leftFlank.z.data(), leftFlank.size(), m_method, m_ws);
    const LineFit rightFit = fitLine(rightFlank.x.data(), rightFlank.z.data(), rightFlank.size(), m_method, m_ws);
    if (!leftFit.ok || !rightFit.ok)
        return fail(FailureCode::NoGroove);

    GeometryPoint bottom;
    if (p.shape == GrooveShape::V) {
        // For a V, the bottom is where the two flank lines meet.
        if (!intersect(leftFit.line, rightFit.line, bottom.x, bottom.z))
            return fail(FailureCode::NoGroove);
    } else {
        Points& floor = m_points[3];
        floor.clear();
        for (int i = 0; i < n; ++i) {
            const double x = all.x[size_t(i)];
            // For a U, points at 80 % of the depth or deeper form the floor, and a parabola
            // through them gives the bottom.
            if (x > innerLeft && x < innerRight && m_deviation[size_t(i)] >= kBottomFraction * roughDepth) {
                floor.x.push_back(x);
                floor.z.push_back(all.z[size_t(i)]);
            }
        }
        if (floor.size() < kCirclePoints)
            return fail(FailureCode::NoGroove);
        const ParabolaFit bowl = fitParabola(floor.x.data(), floor.z.data(), floor.size(), m_method != LineFitMethod::LeastSquares, m_ws);
        // It must open away from the bottom.
        if (!bowl.ok || !(sign * bowl.c < 0))
            return fail(FailureCode::NoGroove);
        // The vertex t = -b / (2c), measured from xc and clamped to the floor's x span: b 0.4 and
        // c -0.1 give t = 2.
        const double t = std::clamp(-bowl.b / (2 * bowl.c), floor.x.front() - bowl.xc, floor.x.back() - bowl.xc);
        bottom = {bowl.xc + t, bowl.a + bowl.b * t + bowl.c * t * t};
    }
    const double depth = sign * top.line.distance(bottom.x, bottom.z);
    GeometryPoint corners[2];
    // The bottom must lie on the depth side of the shoulder line, and each flank must meet that
    // line, or there is no groove.
    if (!(depth > 0) || !intersect(leftFit.line, top.line, corners[0].x, corners[0].z)
        || !intersect(rightFit.line, top.line, corners[1].x, corners[1].z))
        return fail(FailureCode::NoGroove);

    // The opening angle between the flanks, each taken from the bottom
    // towards its corner.
    double direction[2][2];
    const LineFit* flanks[2] = {&leftFit, &rightFit};
    for (int s = 0; s < 2; ++s) {
        const FittedLine& l = flanks[s]->line;
        // Each flank's direction is turned to point towards its corner, so the angle is the
        // groove's opening rather than its supplement.
        const double towards = (corners[s].x - l.x0) * l.ux + (corners[s].z - l.z0) * l.uz;
        const double o = towards < 0 ? -1.0 : 1.0;
        direction[s][0] = o * l.ux;
        direction[s][1] = o * l.uz;
    }
    const double cosine = std::clamp(direction[0][0] * direction[1][0] + direction[0][1] * direction[1][1], -1.0, 1.0);

    setValue(result, 0, depth);
    // Value 1 is the distance between the corners, measured along the shoulder line.
    setValue(result, 1, std::hypot(corners[1].x - corners[0].x, corners[1].z - corners[0].z));
    setValue(result, 2, bottom.x);
    setValue(result, 3, bottom.z);
    // A cosine of 0 gives 90 degrees.
    setValue(result, 4, std::acos(cosine) * 180 / kPi);
    result.hasPosition = true;
    result.position = bottom;
    result.geometry.addLine({region.x0, top.line.zAt(region.x0)}, {region.x1, top.line.zAt(region.x1)});
    result.geometry.addLine(corners[0], bottom);
    result.geometry.addLine(bottom, corners[1]);
    result.geometry.addPoint(bottom);
    result.geometry.addPoint(corners[0]);
    result.geometry.addPoint(corners[1]);
    return {};
}

Failure ProfileMeasurer::intersection(const ToolDefinition&, const ToolRegion* regions, ToolResult& result)
{
    LineFit fits[2];
    if (Failure f = fitBoth(regions, fits, &result.geometry); f.code != FailureCode::None)
        return f;
    // As the sensor reports it: the difference of the two directions.
    setValue(result, 2, std::fabs(fits[0].line.directionDegrees() - fits[1].line.directionDegrees()));
    double x = 0, z = 0;
    // Parallel lines leave x and z invalid, but the angle stays and the tool returns no failure.
    if (!intersect(fits[0].line, fits[1].line, x, z)) {
        setInvalid(result, 0, fail(FailureCode::LinesParallel));
        setInvalid(result, 1, fail(FailureCode::LinesParallel));
        return {};
    }
    setValue(result, 0, x);
    setValue(result, 1, z);
    result.hasPosition = true;
    result.position = {x, z};
    result.geometry.addPoint(result.position);
    return {};
}

Failure ProfileMeasurer::circle(const ToolDefinition&, const ToolRegion* regions, ToolResult& result)
{
    Points& p = m_points[0];
    if (Failure f = collect(regions[0], 1, kCirclePoints, p); f.code != FailureCode::None)
        return f;
    // The flag is true for every fit method except least squares.
    const CircleFit fit = fitCircle(p.x.data(), p.z.data(), p.size(), m_method != LineFitMethod::LeastSquares, m_ws);
    if (!fit.ok)
        return fail(FailureCode::FitFailed, 1);
    setValue(result, 0, fit.radius);
    setValue(result, 1, fit.x);
    setValue(result, 2, fit.z);
    setValue(result, 3, fit.rms);
    result.hasPosition = true;
    result.position = {fit.x, fit.z};
    // The arc the points cover, about their mean direction from the centre.
    double cx = 0, cz = 0;
    for (int i = 0; i < p.size(); ++i) {
        const double d = std::hypot(p.x[size_t(i)] - fit.x, p.z[size_t(i)] - fit.z);
        if (d > 0) {
            cx += (p.x[size_t(i)] - fit.x) / d;
            cz += (p.z[size_t(i)] - fit.z) / d;
        }
    }
    // The unit vectors' sum points to the arc's middle, even when the arc crosses ±180 degrees.
    const double mean = std::atan2(cz, cx);
    double lo = 0, hi = 0;
    for (int i = 0; i < p.size(); ++i) {
        double a = std::atan2(p.z[size_t(i)] - fit.z, p.x[size_t(i)] - fit.x) - mean;
        // remainder keeps each angle within ±π of the mean; lo and hi start at 0, so the arc
        // always includes the mean.
        a = std::remainder(a, 2 * kPi);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    ToolGeometry& g = result.geometry;
    g.hasCircle = true;
    g.circleX = fit.x;
    g.circleZ = fit.z;
    g.radius = fit.radius;
    // The arc's ends, in degrees, run from mean + lo to mean + hi.
    g.arcFrom = (mean + lo) * 180 / kPi;
    g.arcTo = (mean + hi) * 180 / kPi;
    g.addPoint(result.position);
    return {};
}

Failure ProfileMeasurer::area(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result)
{
    const ToolParameters& p = def.parameters;
    FittedLine base;
    // Unless a fitted line replaces it, the baseline is a default line whose z0 is p.level plus
    // the anchor's shift.
    base.z0 = p.level + m_dz;
    if (p.baseline == Baseline::Line) {
        // Fitted in the second region beside the first: drawn across the
        // part, it takes both sides of the feature measured.
        Points& outside = m_points[1];
        // needed 0: only an empty region fails here, because the count is checked after points
        // inside region 1 are dropped.
        if (Failure f = collect(regions[1], 2, 0, outside); f.code != FailureCode::None)
            return f;
        int kept = 0;
        for (int i = 0; i < outside.size(); ++i) {
            // Keeps, compacted in place, only the points outside region 1's x span.
            if (outside.x[size_t(i)] < regions[0].x0 || outside.x[size_t(i)] > regions[0].x1) {
                outside.x[size_t(kept)] = outside.x[size_t(i)];
                outside.z[size_t(kept++)] = outside.z[size_t(i)];
            }
        }
        outside.x.resize(size_t(kept));
        outside.z.resize(size_t(kept));
        if (kept < kLinePoints)
            return fail(kept == 0 ? FailureCode::NoValidPoint : FailureCode::TooFewPoints, 2);
        const LineFit fit = fitLine(outside.x.data(), outside.z.data(), kept, m_method, m_ws);
        if (!fit.ok)
            return fail(FailureCode::FitFailed, 2);
        if (fit.line.isVertical())
            return fail(FailureCode::LineVertical);
        base = fit.line;
    }
    Points& points = m_points[0];
    if (Failure f = collect(regions[0], 1, 2, points); f.code != FailureCode::None)
        return f;
    const int n = points.size();
    runningMedian(points.z.data(), n, p.median, m_filtered);
    const double* x = points.x.data();
    const double* z = m_filtered.data();
    // Trapezoids between neighbours, split where the profile crosses the
    // baseline; a run of missing points is bridged by a straight line.
    double above = 0, below = 0;
    double d0 = z[0] - base.zAt(x[0]);
    // Each step adds a trapezoid of heights d0 and d1 above the baseline, times dx, to above or to
    // below.
    for (int i = 0; i + 1 < n; ++i) {
        const double d1 = z[i + 1] - base.zAt(x[i + 1]);
        const double dx = x[i + 1] - x[i];
        if (d0 >= 0 && d1 >= 0) {
            above += 0.5 * (d0 + d1) * dx;
        } else if (d0 <= 0 && d1 <= 0) {
            below -= 0.5 * (d0 + d1) * dx;
        } else {
            // t is the fraction of dx at which the profile reaches the baseline: d0 2 and d1 -1
            // give t = 2/3, so 0.5·2·(2/3)·dx goes above and 0.5·1·(1/3)·dx below.
            const double t = d0 / (d0 - d1);
            const double part0 = 0.5 * d0 * t * dx, part1 = 0.5 * d1 * (1 - t) * dx;
            (d0 > 0 ? above : below) += std::fabs(part0);
            (d1 > 0 ? above : below) += std::fabs(part1);
        }
        d0 = d1;
    }
    setValue(result, 0, above);
    setValue(result, 1, below);
    // The net area is above minus below.
    setValue(result, 2, above - below);
    // The baseline is drawn across the x span of the points.
    result.geometry.addLine({x[0], base.zAt(x[0])}, {x[n - 1], base.zAt(x[n - 1])});
    return {};
}
