// Tool files: every field is checked before a set is made, and a refusal
// names the file, the tool and the field; what is saved loads back the same.

#include "toolfile.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file around the given tools.
QByteArray file(const char* tools, const char* unit = "\"mm\"")
{
    return QByteArray("{ \"version\": 1, \"unit\": ") + unit + ", \"tools\": [" + tools + "] }";
}

const char* const kEdge = R"({ "name": "left", "kind": "edge", "regions": [ { "x": [-30, -10] } ] })";

} // namespace

class TestToolFile : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void everyKindLoadsAndSavesBack();
    void fileErrors();
};

void TestToolFile::refused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const QByteArray edge(kEdge);

    // The expected message ends in ": ", so refused() checks only this prefix. The rest of the
    // text comes from the JSON parser's own description and is not fixed here.
    QTest::newRow("not JSON") << QByteArray("{ \"version\": 1,") << "t.json: not JSON: ";
    // The character position is counted through the whole text that file() builds. Changing the
    // prefix in file() therefore shifts the expected numbers in this row and the next.
    QTest::newRow("a field twice") << file(R"({ "name": "a", "kind": "line", "regions": [ { "x": [0, 1], "x": [2, 3] } ] })")
                                   << "t.json: field \"x\" given twice in one object, at character 99";
    // The repeated key is caught with no tool named in the message. The duplicate check therefore
    // runs on the raw object before the fields of tool 1 are read.
    QTest::newRow("a name twice")
        << file(R"({ "name": "a", "kind": "line", "name": "b", "regions": [ { "x": [0, 1] } ] })")
        << "t.json: field \"name\" given twice in one object, at character 71";
    // A top-level array is valid JSON but is refused as not a tool file. This is a separate
    // message from the "not JSON" row.
    QTest::newRow("a list") << QByteArray("[]") << "t.json: not a tool file: the document must be a JSON object";
    QTest::newRow("no version") << QByteArray(R"({ "unit": "mm", "tools": [] })")
                                << "t.json: field \"version\": missing";
    // Any version above 1 is refused. The message gives the version this program reads in
    // parentheses.
    QTest::newRow("newer version") << QByteArray(R"({ "version": 2, "unit": "mm", "tools": [] })")
                                   << "t.json: field \"version\": 2 is newer than this program reads (1)";
    // A unit other than "mm" or "px" is refused even with an empty tools list, so the unit is
    // checked on its own.
    QTest::newRow("unknown unit") << file("", "\"inch\"") << "t.json: field \"unit\": must be \"mm\" or \"px\"";
    QTest::newRow("no tools") << QByteArray(R"({ "version": 1, "unit": "mm" })") << "t.json: field \"tools\": missing";
    // Unknown top-level fields are refused rather than skipped. The message lists the four that a
    // tool file accepts.
    QTest::newRow("misspelt field") << QByteArray(R"({ "version": 1, "unit": "mm", "tolls": [] })")
                                    << "t.json: field \"tolls\": unknown: a tool file takes \"version\", \"unit\", "
                                       "\"tools\", \"comment\"";
    // A tool that is not an object has no name to show, so it is named by its position only.
    // Positions count from 1.
    QTest::newRow("tool not an object") << file("3") << "t.json: tool 1: must be an object";
    QTest::newRow("no name") << file(R"({ "kind": "edge" })") << "t.json: tool 1, field \"name\": missing";
    QTest::newRow("unknown kind") << file(R"({ "name": "a", "kind": "angle", "regions": [] })")
                                  << "t.json: tool 1 \"a\", field \"kind\": unknown kind \"angle\"; the kinds are "
                                     "\"point\", \"line\", \"step\", \"edge\", \"width\", \"gap\", \"groove\", "
                                     "\"intersect\", \"circle\", \"area\"";
    // The first tool is valid, so the refusal names tool 2. Tools are checked in file order, and
    // the first fault found is the one reported.
    QTest::newRow("no regions") << file(QByteArray(edge + R"(, { "name": "gap", "kind": "gap" })"))
                                << "t.json: tool 2 \"gap\", field \"regions\": missing";
    // A gap tool needs two regions. A single region is reported as "missing", and the count
    // appears in the message.
    QTest::newRow("one region of two") << file(R"({ "name": "gap", "kind": "gap", "regions": [ { "x": [0, 1] } ] })")
                                       << "t.json: tool 1 \"gap\", field \"regions\": missing: a gap tool takes "
                                          "two regions";
    // For an area tool, the second region is the baseline. With "baseline" set to "line", one
    // region is not enough.
    QTest::newRow("baseline region missing")
        << file(R"({ "name": "a", "kind": "area", "regions": [ { "x": [0, 1] } ],
                     "parameters": { "baseline": "line" } })")
        << "t.json: tool 1 \"a\", field \"regions\": missing: an area tool takes two regions (the second for the "
           "baseline)";
    // Region indices in field paths count from 0, while tools count from 1. x must be written
    // [left, right] with left below right, so [5, 1] fails.
    QTest::newRow("region backwards") << file(R"({ "name": "a", "kind": "line", "regions": [ { "x": [5, 1] } ] })")
                                      << "t.json: tool 1 \"a\", field \"regions[0].x\": must be [left, right] with "
                                         "left < right";
    // Coordinates given as strings are refused, not converted to numbers.
    QTest::newRow("region x not numbers")
        << file(R"({ "name": "a", "kind": "line", "regions": [ { "x": ["0", 1] } ] })")
        << "t.json: tool 1 \"a\", field \"regions[0].x\": must be a number";
    // x is required in every region. A region carrying only z is refused, while z itself is
    // optional, as "face" in everyKindLoadsAndSavesBack shows.
    QTest::newRow("region without x") << file(R"({ "name": "a", "kind": "line", "regions": [ { "z": [0, 1] } ] })")
                                      << "t.json: tool 1 \"a\", field \"regions[0].x\": missing";
    // Parameter names are checked against the kind of the tool. The message lists the three names
    // a gap tool takes.
    QTest::newRow("misspelt parameter")
        << file(R"({ "name": "g", "kind": "gap", "regions": [ { "x": [0, 1] }, { "x": [2, 3] } ],
                     "parameters": { "treshold": 0.1 } })")
        << "t.json: tool 1 \"g\", field \"parameters.treshold\": unknown: a gap tool takes \"threshold\", "
           "\"confirm\", \"hole\"";
    // A line tool takes no parameters at all, so any key under "parameters" is refused.
    QTest::newRow("parameters of a line")
        << file(R"({ "name": "l", "kind": "line", "regions": [ { "x": [0, 1] } ], "parameters": { "median": 3 } })")
        << "t.json: tool 1 \"l\", field \"parameters.median\": unknown: a line tool takes none";
    // Choice parameters accept only their listed words. For "direction" these are "any", "rising"
    // and "falling".
    QTest::newRow("unknown choice")
        << file(R"({ "name": "e", "kind": "edge", "regions": [ { "x": [0, 1] } ], "parameters": { "direction": "up" } })")
        << "t.json: tool 1 \"e\", field \"parameters.direction\": must be one of \"any\", \"rising\", \"falling\"";
    // median must be odd as well as within 1 to 51, so 4 fails although it lies in the range.
    QTest::newRow("even median")
        << file(R"({ "name": "p", "kind": "point", "regions": [ { "x": [0, 1] } ], "parameters": { "median": 4 } })")
        << "t.json: tool 1 \"p\", field \"parameters.median\": must be an odd number of points, 1 to 51";
    // The nested "second" block of a width tool is checked field by field. The path in the message
    // carries the nesting, and a span of 0 is below the 1 to 100 range.
    QTest::newRow("width's second edge")
        << file(R"({ "name": "w", "kind": "width", "regions": [ { "x": [0, 1] }, { "x": [2, 3] } ],
                     "parameters": { "second": { "span": 0 } } })")
        << "t.json: tool 1 \"w\", field \"parameters.second.span\": must be 1 to 100 points";
    // Anchors are found by tool name, not by kind. "edge 9" matches no name, although tool 1 is of
    // kind edge.
    QTest::newRow("anchor to no tool")
        << file(QByteArray(edge + R"(, { "name": "b", "kind": "point", "regions": [ { "x": [0, 1] } ],
                                         "anchor": { "tool": "edge 9", "x": 0 } })"))
        << "t.json: tool 2 \"b\", field \"anchor.tool\": no tool is named \"edge 9\"";
    // A tool anchored to its own name gets its own message, not the cycle message.
    QTest::newRow("anchor to itself")
        << file(R"({ "name": "p", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "p", "x": 0 } })")
        << "t.json: tool 1 \"p\", field \"anchor.tool\": a tool cannot follow itself";
    // c follows a, a follows b, and b follows a. The refusal is reported at tool 2 "a" and prints
    // only the loop, a to b and back; c, which merely leads into it, is left out.
    QTest::newRow("anchors in a cycle")
        << file(R"({ "name": "c", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "a", "x": 0 } },
                   { "name": "a", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "b", "x": 0 } },
                   { "name": "b", "kind": "edge", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "a", "x": 0 } })")
        << "t.json: tool 2 \"a\", field \"anchor.tool\": the anchors make a cycle: \"a\" -> \"b\" -> \"a\"";
    // Only kinds that yield a position can be followed. Anchoring to a line tool is refused by the
    // kind of the target.
    QTest::newRow("anchor without position")
        << file(R"({ "name": "l", "kind": "line", "regions": [ { "x": [0, 1] } ] },
                   { "name": "p", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "l", "x": 0 } })")
        << "t.json: tool 2 \"p\", field \"anchor.tool\": \"l\" is a line tool, which has no position to follow";
    // An anchor needs its x, the anchor's position at which the regions were set; z is optional,
    // as "groove" below shows.
    QTest::newRow("anchor without x")
        << file(QByteArray(edge + R"(, { "name": "p", "kind": "point", "regions": [ { "x": [0, 1] } ],
                                         "anchor": { "tool": "left" } })"))
        << "t.json: tool 2 \"p\", field \"anchor.x\": missing: the x of the anchor's position the regions were set at";
    // Limits are keyed by the values a kind gives. A step tool gives only "height", so an "angle"
    // limit is refused.
    QTest::newRow("limit of no value")
        << file(R"({ "name": "s", "kind": "step", "regions": [ { "x": [0, 1] }, { "x": [2, 3] } ],
                     "limits": { "angle": { "max": 1 } } })")
        << "t.json: tool 1 \"s\", field \"limits.angle\": no such value: a step tool gives \"height\"";
    // When both ends are given, min must not be above max. Here 2.1 against 1.9 fails.
    QTest::newRow("limits crossed")
        << file(R"({ "name": "s", "kind": "step", "regions": [ { "x": [0, 1] }, { "x": [2, 3] } ],
                     "limits": { "height": { "min": 2.1, "max": 1.9 } } })")
        << "t.json: tool 1 \"s\", field \"limits.height\": min 2.1 is above max 1.9";
    // The second of two equal names is refused, and the message points back to the first by its
    // number.
    QTest::newRow("same name twice") << file(QByteArray(edge + ", " + edge))
                                     << "t.json: tool 2 \"left\", field \"name\": tool 1 has this name too";
    // A name made only of a space counts as empty. The message still quotes it as given, space
    // included.
    QTest::newRow("empty name") << file(R"({ "name": " ", "kind": "line", "regions": [ { "x": [0, 1] } ] })")
                                << "t.json: tool 1 \" \", field \"name\": must not be empty";
}

// On refusal, parseToolFile returns something that tests false and writes the reason into error.
// Every message begins with the file name passed in.
void TestToolFile::refused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!parseToolFile(text, QStringLiteral("t.json"), &error));
    // Rows whose message is cut before the parser's own detail end in ": " and are compared as a
    // prefix. Every other row must match to the character.
    if (message.endsWith(QLatin1String(": ")))
        QVERIFY2(error.startsWith(message), qPrintable(error));
    else
        QCOMPARE(error, message);
}

// A set of every kind with every parameter, anchors and limits set, saved
// and loaded again, is the same set: the same text, the same order.
void TestToolFile::everyKindLoadsAndSavesBack()
{
    // The ten tools are of ten different kinds. "face" anchors to "left, edge", which comes later
    // in the file, so an anchor may name a tool defined further down. The name with a comma and a
    // space tests how names are quoted. The values -30.25 and 50 are exact in binary, so they
    // compare equal after the round trip.
    const QByteArray text = file(R"(
        { "name": "top", "kind": "point", "regions": [ { "x": [-10, 10], "z": [0, 100] } ],
          "parameters": { "mode": "median", "median": 3 }, "comment": "the part's top" },
        { "name": "face", "kind": "line", "regions": [ { "x": [-40, -20] } ],
          "anchor": { "tool": "left, edge", "x": -30.25, "z": 50 }, "limits": { "angle": { "min": -1, "max": 1 } } },
        { "name": "step", "kind": "step", "regions": [ { "x": [-40, -20] }, { "x": [20, 40] } ],
          "limits": { "height": { "min": 1.9 } } },
        { "name": "left, edge", "kind": "edge", "regions": [ { "x": [-40, 0] } ],
          "parameters": { "direction": "rising", "pick": "last", "method": "derivative", "slope": 0.5, "span": 4,
                          "confirm": 2, "median": 5 } },
        { "name": "width", "kind": "width", "regions": [ { "x": [-40, 0] }, { "x": [0, 40] } ],
          "parameters": { "first": { "level": 52 }, "second": { "direction": "falling" } } },
        { "name": "gap", "kind": "gap", "regions": [ { "x": [-40, -5] }, { "x": [5, 40] } ],
          "parameters": { "threshold": 0.1, "confirm": 4, "hole": 8 } },
        { "name": "groove", "kind": "groove", "regions": [ { "x": [-20, 20] } ],
          "parameters": { "bottom": "highest", "shape": "u", "shoulder": 4 }, "anchor": { "tool": "top", "x": 0 } },
        { "name": "angle", "kind": "intersect", "regions": [ { "x": [-40, -5] }, { "x": [5, 40] } ],
          "limits": { "angle": { "min": 99.5, "max": 100.5 } } },
        { "name": "arc", "kind": "circle", "regions": [ { "x": [-5, 5] } ] },
        { "name": "area", "kind": "area", "regions": [ { "x": [-10, 10] }, { "x": [-40, 40] } ],
          "parameters": { "baseline": "line", "median": 3 } })");
    QString error;
    const auto set = parseToolFile(text, QStringLiteral("t.json"), &error);
    QVERIFY2(set, qPrintable(error));
    // With one tool per kind, the set's size equals kToolKinds.
    QCOMPARE(set->size(), kToolKinds);
    // Anchors first: "left, edge" before "face", "top" before "groove".
    const std::vector<int>& order = set->order();
    // place gives a tool's index within order(). A name that is absent would yield order.size().
    const auto place = [&](const char* name) {
        return int(std::find(order.begin(), order.end(), set->indexOf(QLatin1String(name))) - order.begin());
    };
    QVERIFY(place("left, edge") < place("face"));
    QVERIFY(place("top") < place("groove"));

    // The saved text is parsed again under another file name. The two saved texts are compared,
    // rather than the saved text against the input, so the comparison shows that what is saved
    // loads back to the same text.
    const QByteArray saved = toolFileText(*set);
    const auto again = parseToolFile(saved, QStringLiteral("saved"), &error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(toolFileText(*again), saved);
    // Spot checks that parsed values, not only the text, survive the round trip.
    const ToolDefinition& edge = again->tools()[size_t(again->indexOf(QStringLiteral("left, edge")))];
    QCOMPARE(edge.parameters.edge[0].method, EdgeMethod::Derivative);
    QCOMPARE(edge.parameters.edge[0].span, 4);
    const ToolDefinition& face = again->tools()[size_t(again->indexOf(QStringLiteral("face")))];
    QCOMPARE(face.anchor.x, -30.25);
    QCOMPARE(face.anchor.z, 50.0);
    QCOMPARE(face.limits[0].max, 1.0);
    // tools() keeps file order, so tools()[2] is "step". Its height limit sets only min, so the
    // unset max reads as NaN.
    QVERIFY(std::isnan(again->tools()[2].limits[0].max));
    // tools()[0] is "top", which has a z range. tools()[1] is "face", which has none, so hasZ() is
    // false.
    QCOMPARE(again->tools()[0].regions[0].z1, 100.0);
    QVERIFY(!again->tools()[1].regions[0].hasZ());
}

void TestToolFile::fileErrors()
{
    // The temporary folder and every file written into it are removed when folder is destroyed at
    // the end of the test.
    QTemporaryDir folder;
    QString error;
    const QString missing = folder.filePath(QStringLiteral("missing.json"));
    // A missing file fails with the path, then "cannot be read: ", then a reason that is not fixed
    // by the test.
    QVERIFY(!loadToolFile(missing, &error));
    QVERIFY2(error.startsWith(missing + QStringLiteral(": cannot be read: ")), qPrintable(error));

    // A folder path cannot be loaded either. Only the path and the separator are checked.
    QVERIFY(!loadToolFile(folder.path(), &error));
    QVERIFY2(error.startsWith(folder.path() + QStringLiteral(": ")), qPrintable(error));

    // Too large to be a tool file: refused unread.
    const QString large = folder.filePath(QStringLiteral("large.json"));
    QFile big(large);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize makes the file one byte larger than kMaxToolFileBytes. The exact message below shows
    // the file is refused on its size, and it ties that limit to the words "larger than 4 MB".
    QVERIFY(big.resize(kMaxToolFileBytes + 1));
    big.close();
    QVERIFY(!loadToolFile(large, &error));
    QCOMPARE(error, large + QStringLiteral(": not a tool file: larger than 4 MB"));

    // Saved whole, and loaded from the file.
    const auto set = parseToolFile(file(kEdge), QStringLiteral("t.json"), &error);
    QVERIFY2(set, qPrintable(error));
    const QString saved = folder.filePath(QStringLiteral("tools.json"));
    // The set parsed from kEdge is written into the temporary folder and then read back by
    // loadToolFile.
    QVERIFY2(saveToolFile(*set, saved, &error), qPrintable(error));
    const auto loaded = loadToolFile(saved, &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(loaded->tools()[0].name, QStringLiteral("left"));
    // Saving into folders that do not exist fails rather than creating them, and the error says
    // "cannot be written".
    QVERIFY(!saveToolFile(*set, folder.filePath(QStringLiteral("no/such/folder/tools.json")), &error));
    QVERIFY2(error.contains(QLatin1String("cannot be written")), qPrintable(error));
}

// QTEST_GUILESS_MAIN builds main() with a QCoreApplication and no GUI. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestToolFile)
#include "tst_toolfile.moc"
