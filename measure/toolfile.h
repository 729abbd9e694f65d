#pragma once

// Tool files: a tool set as JSON.
//
// {
//   "version": 1,
//   "unit": "mm",                                   // or "px"
//   "tools": [
//     { "name": "groove", "kind": "groove",
//       "regions": [ { "x": [-20, 20], "z": [250, 450] } ],   // z may be left out
//       "parameters": { "bottom": "lowest" },
//       "anchor": { "tool": "left edge", "x": -31.5 },       // "z" too to follow in z
//       "limits": { "depth": { "min": 110, "max": 130 } } }
//   ]
// }
//
// The kinds and their parameters (all optional):
//   point      mode ("highest", "lowest", "mean", "median"), median
//   line, step, intersect, circle: none
//   edge       direction ("any", "rising", "falling"), pick ("first", "last"),
//              method ("threshold", "derivative"), level, slope, span, confirm, median
//   width      first, second: the edge parameters for each region
//   gap        threshold, confirm, hole
//   groove     bottom ("lowest", "highest"), shape ("v", "u"), shoulder
//   area       baseline ("level", "line": fitted in the second region), level, median
// "comment" is allowed at the top and in every tool. Anything else is refused,
// as is a file that is not JSON, names an unknown kind, misses a region, or
// anchors to a tool that is not there or back to itself; the message names
// the file, the tool and the field.

#include "toolset.h"

#include <QByteArray>
#include <QString>

#include <memory>

constexpr int kToolFileVersion = 1;
// Larger files are refused unread.
constexpr qint64 kMaxToolFileBytes = qint64(4) << 20;

// Null, with error set ("tools.json: tool 2 "gap", field "regions": missing"),
// when the file cannot be read or is refused.
std::shared_ptr<const ToolSet> loadToolFile(const QString& path, QString* error);
// The same from the file's bytes; name stands for the file in messages.
std::shared_ptr<const ToolSet> parseToolFile(const QByteArray& bytes, const QString& name, QString* error);

// The file's text for a tool set: what parseToolFile reads back to the same set.
QByteArray toolFileText(const ToolSet& tools);
// Written whole or not at all (a temporary file that takes the name when
// complete); false with error set.
bool saveToolFile(const ToolSet& tools, const QString& path, QString* error);
