#pragma once

// Measures one profile with a tool set: every tool's values with their
// validity and verdicts, and the geometry each tool found (regions as placed,
// fitted lines, edges and points, the circle) for drawing over the profile.
//
//   auto tools = loadToolFile(path, &error);            // toolfile.h
//   ProfileMeasurer measurer(tools);
//   ProfileMeasurement result;
//   measurer.measure({x, z, n, ProfileUnit::Millimetre}, result);
//
// A measurer keeps its buffers from profile to profile: after the first
// profile of the largest size measuring allocates nothing. One measurer
// belongs to one thread at a time; measurers of several threads share one
// ToolSet.

#include "fits.h"
#include "toolset.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum class FailureCode : uint8_t {
    None,
    NoValidPoint,   // "no valid point in region N"
    TooFewPoints,   // "too few valid points in region N"
    NoEdge,         // "no edge found" (in region N)
    NoGroove,       // "no groove found"
    NoShoulder,     // "too few points on the shoulders"
    LinesParallel,  // "lines parallel"
    LineVertical,   // "line vertical"
    FitFailed,      // "fit failed in region N"
    AnchorNotValid, // "anchor "NAME" not valid: its reason"
    WrongUnit,      // "the profile is in px, the tools measure in mm"
};

// Why a value is not valid; region counts from 1, 0 for none.
struct Failure {
    FailureCode code = FailureCode::None;
    int region = 0;
};

enum class Verdict : uint8_t {
    None,   // the value has no limits
    Passed,
    Failed, // outside its limits, or not valid
};

struct MeasuredValue {
    double value = 0;
    Failure failure;
    Verdict verdict = Verdict::None;

    bool valid() const { return failure.code == FailureCode::None; }
};

struct GeometryPoint {
    double x = 0, z = 0;
};

struct GeometrySegment {
    GeometryPoint from, to;
};

// What a tool found on a profile, for drawing; only what it got to.
struct ToolGeometry {
    std::array<ToolRegion, kMaxToolRegions> regions; // as placed on this profile
    int regionCount = 0;
    std::array<GeometrySegment, 3> lines;            // fitted lines, the groove's shoulder and flanks, a baseline
    int lineCount = 0;
    std::array<GeometryPoint, 4> points;             // edges, a point, the groove's bottom and corners, an intersection
    int pointCount = 0;
    bool hasCircle = false;
    double circleX = 0, circleZ = 0, radius = 0;
    double arcFrom = 0, arcTo = 0;                   // degrees, counter-clockwise from +x, from < to

    void addLine(GeometryPoint a, GeometryPoint b)
    {
        if (lineCount < int(lines.size()))
            lines[size_t(lineCount++)] = {a, b};
    }
    void addPoint(GeometryPoint p)
    {
        if (pointCount < int(points.size()))
            points[size_t(pointCount++)] = p;
    }
};

struct ToolResult {
    std::array<MeasuredValue, kMaxToolValues> values;
    int valueCount = 0;
    Failure failure;           // the first value's failure, None when all are valid
    ToolGeometry geometry;
    bool hasPosition = false;  // the point other tools anchored to it follow
    GeometryPoint position;
};

struct ProfileMeasurement {
    std::vector<ToolResult> tools;

    // Whether any value's verdict is Failed.
    bool anyFailed() const;
};

// The point set of a profile as it was shown or recorded: x and z of count
// points, a coordinate of 0 marking a point not measured (pointvalidity.h).
struct ProfileInput {
    const double* x = nullptr;
    const double* z = nullptr;
    int count = 0;
    ProfileUnit unit = ProfileUnit::Millimetre;
};

// The reason a value is not valid, for people: "no valid point in region 1",
// "anchor "left edge" not valid: no edge found".
QString failureText(const ToolSet& tools, const ProfileMeasurement& measurement, int tool, const Failure& failure);
// The same, appended to out as UTF-8 (the CSV writer's form).
void appendFailureText(QByteArray& out, const ToolSet& tools, const ProfileMeasurement& measurement, int tool,
                       const Failure& failure);

class ProfileMeasurer {
public:
    // The robust fits use method; others are there to compare against.
    explicit ProfileMeasurer(std::shared_ptr<const ToolSet> tools, LineFitMethod method = LineFitMethod::HuberBiweight);

    const ToolSet& tools() const { return *m_tools; }
    const std::shared_ptr<const ToolSet>& toolSet() const { return m_tools; }

    void measure(const ProfileInput& profile, ProfileMeasurement& out);

private:
    struct Points {
        std::vector<double> x, z;
        int size() const { return int(x.size()); }
        void clear()
        {
            x.clear();
            z.clear();
        }
    };
    // The valid points of a region, in x order; a failure when there are
    // fewer than needed.
    Failure collect(const ToolRegion& region, int regionNumber, int needed, Points& out) const;
    // Indices [first, last) of the profile's valid points in region's x span.
    void span(const ToolRegion& region, int& first, int& last) const;
    double pointSpacing();

    void measureTool(int tool, ToolResult& result, const ProfileMeasurement& done);
    Failure point(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure line(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure step(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure edge(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure width(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure gap(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure groove(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure intersection(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure circle(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);
    Failure area(const ToolDefinition& def, const ToolRegion* regions, ToolResult& result);

    // The line through a region's points; drawn into the geometry given.
    Failure fitRegion(const ToolRegion& region, int regionNumber, Points& points, LineFit& fit,
                      ToolGeometry* drawn = nullptr);
    // The lines of both regions, each into m_points of its number.
    Failure fitBoth(const ToolRegion* regions, LineFit* fits, ToolGeometry* drawn);
    bool findEdge(const Points& points, const EdgeSearch& search, double& x, double& z);
    // Where a surface fitted by fit ends, going from index from in direction
    // step (+1 or -1) over the profile's points up to x limit.
    bool surfaceEnd(const LineFit& fit, int from, int step, double limit, double threshold, int confirm, int hole,
                    double& x);

    std::shared_ptr<const ToolSet> m_tools;
    LineFitMethod m_method;

    // The profile: its valid points in x order.
    std::vector<unsigned char> m_valid;
    std::vector<double> m_px, m_pz;
    std::vector<int> m_order;
    double m_spacing = -1; // median distance of neighbours, found when first asked for
    double m_dz = 0;       // how far the tool measured follows its anchor in z

    Points m_points[4];
    std::vector<double> m_filtered, m_scratch, m_deviation, m_spare;
    FitWorkspace m_ws;
};
