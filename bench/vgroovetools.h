#pragma once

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
