#pragma once

// Tool sets of the benchmarks: ten tools each, one of each kind.

// Ten tools, one of each kind, on the simulator's V-groove in millimetre mode
// (apex wandering over x -15..15 at z 273..303, the top at z 408); four
// follow the apex by an anchor. For the benchmarks that record or measure
// the simulator's profiles with a tool set.
inline const char* const kVGrooveTenTools = R"({ "version": 1, "unit": "mm", "tools": [
    { "name": "bottom", "kind": "point", "regions": [ { "x": [-40, 40] } ], "parameters": { "mode": "lowest", "median": 5 } },
    { "name": "groove", "kind": "groove", "regions": [ { "x": [-240, 240] } ],
      "parameters": { "bottom": "lowest", "shoulder": 40 }, "limits": { "depth": { "min": 100, "max": 140 } } },
    { "name": "faces", "kind": "intersect", "regions": [ { "x": [-130, -30], "z": [250, 420] }, { "x": [25, 85], "z": [250, 420] } ],
      "anchor": { "tool": "bottom", "x": 0 }, "limits": { "angle": { "min": 99, "max": 101 } } },
    { "name": "left face", "kind": "line", "regions": [ { "x": [-100, -40] } ], "anchor": { "tool": "bottom", "x": 0 },
      "limits": { "rms": { "max": 0.3 } } },
    { "name": "left rim", "kind": "edge", "regions": [ { "x": [-220, -120] } ],
      "parameters": { "direction": "falling", "level": 400 } },
    { "name": "opening", "kind": "width", "regions": [ { "x": [-220, -120] }, { "x": [80, 180] } ],
      "parameters": { "first": { "direction": "falling", "level": 400 }, "second": { "direction": "rising", "level": 400 } } },
    { "name": "level", "kind": "step", "regions": [ { "x": [-245, -200] }, { "x": [200, 245] } ],
      "limits": { "height": { "min": -1, "max": 1 } } },
    { "name": "sides", "kind": "gap", "regions": [ { "x": [-245, -190] }, { "x": [150, 245] } ] },
    { "name": "tip", "kind": "circle", "regions": [ { "x": [-4, 4] } ], "anchor": { "tool": "bottom", "x": 0 } },
    { "name": "section", "kind": "area", "regions": [ { "x": [-200, 150] } ], "parameters": { "baseline": "level", "level": 408 } } ] })";

// For the plate of orvane-makerecording (millimetres).
// The plate has a V groove 4 mm deep (its bottom at the largest z) that
// wanders over x -10 to 10; its flanks rise at 45 degrees.
inline const char* const kPlateTenTools = R"({ "version": 1, "unit": "mm", "tools": [
    { "name": "bottom", "kind": "point", "regions": [ { "x": [-15, 15] } ], "parameters": { "mode": "highest", "median": 5 } },
    { "name": "groove", "kind": "groove", "regions": [ { "x": [-8, 8] } ],
      "parameters": { "bottom": "highest", "shoulder": 2 }, "anchor": { "tool": "bottom", "x": 0 },
      "limits": { "depth": { "min": 3.8, "max": 4.2 } } },
    { "name": "flanks", "kind": "intersect", "regions": [ { "x": [-3.5, -0.5] }, { "x": [0.5, 3.5] } ],
      "anchor": { "tool": "bottom", "x": 0 }, "limits": { "angle": { "min": 89, "max": 91 } } },
    { "name": "rim", "kind": "edge", "regions": [ { "x": [-6, -2] } ], "parameters": { "direction": "rising" },
      "anchor": { "tool": "bottom", "x": 0 } },
    { "name": "opening", "kind": "width", "regions": [ { "x": [-6, -2] }, { "x": [2, 6] } ],
      "parameters": { "first": { "direction": "rising" }, "second": { "direction": "falling" } },
      "anchor": { "tool": "bottom", "x": 0 } },
    { "name": "plate", "kind": "line", "regions": [ { "x": [-35, -25] } ] },
    { "name": "tilt", "kind": "step", "regions": [ { "x": [-35, -25] }, { "x": [25, 35] } ] },
    { "name": "sides", "kind": "gap", "regions": [ { "x": [-35, -16] }, { "x": [16, 35] } ] },
    { "name": "tip", "kind": "circle", "regions": [ { "x": [-1, 1] } ], "anchor": { "tool": "bottom", "x": 0 } },
    { "name": "section", "kind": "area", "regions": [ { "x": [-5, 5] }, { "x": [-9, 9] } ],
      "parameters": { "baseline": "line" }, "anchor": { "tool": "bottom", "x": 0 } } ] })";
