#pragma once

// What to measure on a profile: a set of tools, each of one kind, with its
// regions, parameters, an optional anchor to another tool's result and
// limits per value. A ToolSet is checked when it is made and never changes
// afterwards, so the measurers of several threads share one.

#include "pointvalidity.h"

#include <QString>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

enum class ToolKind { Point, Line, Step, Edge, Width, Gap, Groove, Intersect, Circle, Area };
constexpr int kToolKinds = 10;
constexpr int kMaxToolValues = 5;
constexpr int kMaxToolRegions = 2;

enum class ValueUnit { Length, Angle, Area, Count };

struct ValueInfo {
    const char* name;
    ValueUnit unit;
};

struct KindInfo {
    ToolKind kind;
    const char* name;    // as in tool files
    int minRegions;
    int maxRegions;
    int valueCount;
    std::array<ValueInfo, kMaxToolValues> values;
    bool hasPosition;    // its result is a point another tool can be anchored to
};

const KindInfo& kindInfo(ToolKind kind);
// By the name tool files use; false for an unknown name.
bool kindFromName(const QString& name, ToolKind* kind);
// "a point tool", "an area tool": for messages.
QString kindPhrase(ToolKind kind);
// The value's index in its kind's list, -1 when the kind has no such value.
int valueIndex(ToolKind kind, const QString& name);
// "mm", "px", "deg", "mm^2", "px^2", or "" for a count.
const char* unitName(ValueUnit unit, ProfileUnit profileUnit);
const char* profileUnitName(ProfileUnit unit);

constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr double kNotSet = std::numeric_limits<double>::quiet_NaN();

// A rectangle in the profile's unit; z unbounded unless given.
struct ToolRegion {
    double x0 = 0, x1 = 0;
    double z0 = -kUnbounded, z1 = kUnbounded;

    bool hasZ() const { return z0 > -kUnbounded || z1 < kUnbounded; }
    ToolRegion moved(double dx, double dz) const { return {x0 + dx, x1 + dx, z0 + dz, z1 + dz}; }
};

enum class PointMode { Highest, Lowest, Mean, Median };
enum class EdgeDirection { Any, Rising, Falling };
enum class EdgePick { First, Last };
enum class EdgeMethod { Threshold, Derivative };
enum class GrooveBottom { Lowest, Highest };
enum class GrooveShape { V, U };
enum class Baseline { Level, Line };

// How an edge is searched in a region. Rising: z grows with x.
struct EdgeSearch {
    EdgeDirection direction = EdgeDirection::Any;
    EdgePick pick = EdgePick::First;
    EdgeMethod method = EdgeMethod::Threshold;
    double level = kNotSet;  // threshold: the z crossed; not set: halfway between the region's low and high
    double slope = kNotSet;  // derivative: the least |dz/dx| of an edge; not set: half the region's steepest
    int span = 3;            // derivative: points averaged on each side
    int confirm = 3;         // points that must lie on each side of an edge
    int median = 1;          // running median over z before searching (odd)
};

// The parameters of every kind; each kind reads its own (toolfile.h lists
// which).
struct ToolParameters {
    PointMode pointMode = PointMode::Highest;
    int median = 1;             // point, area: running median over z (odd)
    EdgeSearch edge[2];           // edge: [0]; width: one per region
    double threshold = kNotSet; // gap: distance from a surface's line that ends it; not set: from its noise
    int confirm = 3;            // gap: points beyond the threshold that make the end
    int hole = 5;               // gap: missing points in a row that end a surface
    GrooveBottom bottom = GrooveBottom::Lowest;
    GrooveShape shape = GrooveShape::V;
    double shoulder = kNotSet;  // groove: width of each shoulder at the region's ends; not set: a sixth of it
    Baseline baseline = Baseline::Level;
    double level = 0;           // area: the baseline's z with Baseline::Level
};

// The regions follow another tool's position (its x, and its z when z is
// set): they are where they were drawn while that position is (x, z). The
// levels of an edge and of an area's baseline follow in z with them.
struct ToolAnchor {
    QString tool;     // empty: no anchor
    double x = 0;
    double z = kNotSet;

    bool isSet() const { return !tool.isEmpty(); }
    bool followsZ() const { return !std::isnan(z); }
};

struct ValueLimits {
    double min = kNotSet;
    double max = kNotSet;

    bool isSet() const { return !std::isnan(min) || !std::isnan(max); }
    bool passes(double value) const { return !(value < min) && !(value > max); }
};

struct ToolDefinition {
    QString name;
    ToolKind kind = ToolKind::Point;
    int regionCount = 0;
    std::array<ToolRegion, kMaxToolRegions> regions;
    ToolParameters parameters;
    ToolAnchor anchor;
    std::array<ValueLimits, kMaxToolValues> limits;
};

// Why a tool set cannot be made: the tool (index from 0, -1 for the set) and
// the field, in the form of tool files ("regions[1].x", "anchor.tool").
struct ToolSetError {
    ToolSetError() = default;
    ToolSetError(int tool, const QString& field, const QString& problem) : tool(tool), field(field), problem(problem) {}

    int tool = -1;
    QString field;
    QString problem;
    QString toolName;

    bool isSet() const { return !problem.isEmpty(); }
    // "tool 2 "gap", field "anchor.tool": no tool is named "edge 9"".
    QString text() const;
};

class ToolSet {
public:
    // Checks every tool (names, regions, parameters, anchors, limits) before
    // anything is made: null with error set for a set that cannot be
    // measured.
    static std::shared_ptr<const ToolSet> make(ProfileUnit unit, std::vector<ToolDefinition> tools,
                                               ToolSetError* error);

    ProfileUnit unit() const { return m_unit; }
    const std::vector<ToolDefinition>& tools() const { return m_tools; }
    int size() const { return int(m_tools.size()); }
    // The tools in the order they are measured: every anchor before the tools
    // anchored to it.
    const std::vector<int>& order() const { return m_order; }
    // The anchor's tool index of each tool, -1 for none.
    int anchorOf(int tool) const { return m_anchor[size_t(tool)]; }
    int indexOf(const QString& name) const;

private:
    ToolSet() = default;

    ProfileUnit m_unit = ProfileUnit::Millimetre;
    std::vector<ToolDefinition> m_tools;
    std::vector<int> m_order;
    std::vector<int> m_anchor;
};
