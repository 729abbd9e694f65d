/*
 * Reads and writes tool files: a JSON object with a version, a unit ("mm" or "px") and a list of
 * tools, each with a name, a kind, regions and optional parameters, anchor, limits and comment.
 * parseToolFile scans the raw bytes for a key given twice in one object, then lets Qt parse the
 * text, checks the root, and hands each tool to Reader, which stops at the first problem and
 * records the tool's index, name and field path. ToolSet::make then judges the definitions as a
 * whole. toolFileText writes the same shape back, spelling choices from the same tables the reader
 * accepts, and saveToolFile replaces a file only when the whole text is written.
 */
#include "toolfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// One JSON spelling of an enum value; each table below serves both reading (Reader::choice) and
// writing (nameOf), so a spelling changed in a table changes both directions at once.
template <typename E>
struct Choice {
    const char* name;
    E value;
};

// The first entry of each table is also what nameOf falls back to for a value the table lacks.
const Choice<PointMode> kPointModes[] = {{"highest", PointMode::Highest},
                                         {"lowest", PointMode::Lowest},
                                         {"mean", PointMode::Mean},
                                         {"median", PointMode::Median}};
const Choice<EdgeDirection> kDirections[] = {
    {"any", EdgeDirection::Any}, {"rising", EdgeDirection::Rising}, {"falling", EdgeDirection::Falling}};
const Choice<EdgePick> kPicks[] = {{"first", EdgePick::First}, {"last", EdgePick::Last}};
const Choice<EdgeMethod> kMethods[] = {{"threshold", EdgeMethod::Threshold}, {"derivative", EdgeMethod::Derivative}};
const Choice<GrooveBottom> kBottoms[] = {{"lowest", GrooveBottom::Lowest}, {"highest", GrooveBottom::Highest}};
const Choice<GrooveShape> kShapes[] = {{"v", GrooveShape::V}, {"u", GrooveShape::U}};
const Choice<Baseline> kBaselines[] = {{"level", Baseline::Level}, {"line", Baseline::Line}};

// Looks the value up by a linear scan; a value missing from the table gets the first entry's name
// rather than an error, so writing always yields a spelling the reader accepts.
template <typename E, size_t N>
const char* nameOf(const Choice<E> (&choices)[N], E value)
{
    for (const Choice<E>& c : choices) {
        if (c.value == value)
            return c.name;
    }
    return choices[0].name;
}

// Keys of one edge search, allowed both in an Edge tool's parameters and in each of a Width tool's
// "first" and "second" objects.
const char* const kEdgeKeys[] = {"direction", "pick", "method", "level", "slope", "span", "confirm", "median"};

// The parameter keys each kind allows, for onlyKeys; an empty list (Line, Step, Intersect, Circle)
// makes any key there refused with "takes none". Width lists only its two objects; their inner
// keys are checked later by edge.
QStringList keysOf(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Point:
        return {QStringLiteral("mode"), QStringLiteral("median")};
    case ToolKind::Edge: {
        QStringList keys;
        for (const char* key : kEdgeKeys)
            keys << QLatin1String(key);
        return keys;
    }
    case ToolKind::Width:
        return {QStringLiteral("first"), QStringLiteral("second")};
    case ToolKind::Gap:
        return {QStringLiteral("threshold"), QStringLiteral("confirm"), QStringLiteral("hole")};
    case ToolKind::Groove:
        return {QStringLiteral("bottom"), QStringLiteral("shape"), QStringLiteral("shoulder")};
    case ToolKind::Area:
        return {QStringLiteral("baseline"), QStringLiteral("level"), QStringLiteral("median")};
    case ToolKind::Line:
    case ToolKind::Step:
    case ToolKind::Intersect:
    case ToolKind::Circle:
        break;
    }
    return {};
}

// Joins names for messages, each in double quotes: {"v", "u"} gives "v", "u".
QString quoted(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << QStringLiteral("\"%1\"").arg(n);
    return out.join(QStringLiteral(", "));
}

// Reads one document; the first problem ends it.
class Reader {
public:
    // Only the first problem is kept; later failures leave it as it is.
    ToolSetError error;
    // Index of the tool being read in the "tools" list; -1 while the root keys are checked, so a
    // root error names no tool.
    int tool = -1;
    // Set as soon as a tool's name is read, so every later error for that tool carries it.
    QString toolName;

    bool failed() const { return error.isSet(); }
    // Returns false in every case, so a check can end with return fail(...); a second failure in
    // the same document does not overwrite the first.
    bool fail(const QString& field, const QString& problem)
    {
        if (!failed()) {
            error = ToolSetError(tool, field, problem);
            error.toolName = toolName;
        }
        return false;
    }

    // Refuses the first key in the object's iteration order that is not allowed; prefix turns it
    // into a field path such as "parameters.mode", and the message lists the allowed keys or says
    // the thing takes none.
    bool onlyKeys(const QJsonObject& object, const QString& prefix, const QStringList& allowed, const QString& what)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allowed.contains(it.key()))
                return fail(prefix + it.key(), allowed.isEmpty()
                                                   ? QStringLiteral("unknown: %1 takes none").arg(what)
                                                   : QStringLiteral("unknown: %1 takes %2").arg(what, quoted(allowed)));
        }
        return true;
    }

    // Refuses texts, booleans, null, lists, objects and non-finite values; out is written only on
    // success, so a field that fails never half-sets a default.
    bool number(const QJsonValue& value, const QString& field, double& out)
    {
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            return fail(field, QStringLiteral("must be a number"));
        out = value.toDouble();
        return true;
    }

    bool integer(const QJsonValue& value, const QString& field, int& out)
    {
        const double d = value.toDouble();
        if (!value.isDouble() || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9)
            return fail(field, QStringLiteral("must be a whole number"));
        out = int(d);
        return true;
    }

    // Exact, case-sensitive match against the table; names is complete only when nothing matched,
    // which is the only time the message needs it.
    template <typename E, size_t N>
    bool choice(const QJsonValue& value, const QString& field, const Choice<E> (&choices)[N], E& out)
    {
        QStringList names;
        for (const Choice<E>& c : choices) {
            names << QLatin1String(c.name);
            if (value.isString() && value.toString() == QLatin1String(c.name)) {
                out = c.value;
                return true;
            }
        }
        return fail(field, QStringLiteral("must be one of %1").arg(quoted(names)));
    }

    // [a, b] of two numbers.
    bool pair(const QJsonValue& value, const QString& field, double& a, double& b)
    {
        const QJsonArray array = value.toArray();
        if (!value.isArray() || array.size() != 2)
            return fail(field, QStringLiteral("must be a list of two numbers"));
        return number(array.at(0), field, a) && number(array.at(1), field, b);
    }

    // Every key is optional; a key that is absent leaves e's field as it was. The && chain checks
    // the keys in a fixed order and stops at the first failure.
    bool edge(const QJsonObject& object, const QString& prefix, EdgeSearch& e)
    {
        QStringList keys;
        for (const char* key : kEdgeKeys)
            keys << QLatin1String(key);
        if (!onlyKeys(object, prefix, keys, QStringLiteral("an edge")))
            return false;
        const auto has = [&](const char* key) { return object.contains(QLatin1String(key)); };
        const auto at = [&](const char* key) { return object.value(QLatin1String(key)); };
        const auto field = [&](const char* key) { return prefix + QLatin1String(key); };
        return (!has("direction") || choice(at("direction"), field("direction"), kDirections, e.direction))
               && (!has("pick") || choice(at("pick"), field("pick"), kPicks, e.pick))
               && (!has("method") || choice(at("method"), field("method"), kMethods, e.method))
               && (!has("level") || number(at("level"), field("level"), e.level))
               && (!has("slope") || number(at("slope"), field("slope"), e.slope))
               && (!has("span") || integer(at("span"), field("span"), e.span))
               && (!has("confirm") || integer(at("confirm"), field("confirm"), e.confirm))
               && (!has("median") || integer(at("median"), field("median"), e.median));
    }

    // The allowed keys depend on def.kind, so readTool reads the kind before calling this. Absent
    // keys keep def.parameters' existing values.
    bool parameters(const QJsonValue& value, ToolDefinition& def)
    {
        const QString prefix = QStringLiteral("parameters.");
        if (!value.isObject())
            return fail(QStringLiteral("parameters"), QStringLiteral("must be an object"));
        const QJsonObject object = value.toObject();
        const QString what = kindPhrase(def.kind);
        if (!onlyKeys(object, prefix, keysOf(def.kind), what))
            return false;
        ToolParameters& p = def.parameters;
        const auto has = [&](const char* key) { return object.contains(QLatin1String(key)); };
        const auto at = [&](const char* key) { return object.value(QLatin1String(key)); };
        const auto field = [&](const char* key) { return prefix + QLatin1String(key); };
        switch (def.kind) {
        case ToolKind::Point:
            return (!has("mode") || choice(at("mode"), field("mode"), kPointModes, p.pointMode))
                   && (!has("median") || integer(at("median"), field("median"), p.median));
        case ToolKind::Edge:
            return edge(object, prefix, p.edge[0]);
        case ToolKind::Width:
            // i = 0 reads "first" into edge[0] and i = 1 reads "second" into edge[1]; a missing
            // one keeps its values. Error paths nest, e.g. "parameters.first.level".
            for (int i = 0; i < 2; ++i) {
                const char* key = i == 0 ? "first" : "second";
                if (!has(key))
                    continue;
                if (!at(key).isObject())
                    return fail(field(key), QStringLiteral("must be an object of edge parameters"));
                if (!edge(at(key).toObject(), field(key) + QLatin1Char('.'), p.edge[i]))
                    return false;
            }
            return true;
        case ToolKind::Gap:
            return (!has("threshold") || number(at("threshold"), field("threshold"), p.threshold))
                   && (!has("confirm") || integer(at("confirm"), field("confirm"), p.confirm))
                   && (!has("hole") || integer(at("hole"), field("hole"), p.hole));
        case ToolKind::Groove:
            return (!has("bottom") || choice(at("bottom"), field("bottom"), kBottoms, p.bottom))
                   && (!has("shape") || choice(at("shape"), field("shape"), kShapes, p.shape))
                   && (!has("shoulder") || number(at("shoulder"), field("shoulder"), p.shoulder));
        case ToolKind::Area:
            return (!has("baseline") || choice(at("baseline"), field("baseline"), kBaselines, p.baseline))
                   && (!has("level") || number(at("level"), field("level"), p.level))
                   && (!has("median") || integer(at("median"), field("median"), p.median));
        case ToolKind::Line:
        case ToolKind::Step:
        case ToolKind::Intersect:
        case ToolKind::Circle:
            break;
        }
        return true;
    }

    // The count is checked against kMaxToolRegions before any region is written, so the loop never
    // indexes def.regions past that bound; the number quoted in the message is the kind's own
    // maxRegions.
    bool regions(const QJsonValue& value, ToolDefinition& def)
    {
        const KindInfo& info = kindInfo(def.kind);
        if (!value.isArray())
            return fail(QStringLiteral("regions"), QStringLiteral("must be a list of regions"));
        const QJsonArray array = value.toArray();
        if (array.size() > kMaxToolRegions)
            return fail(QStringLiteral("regions"),
                        QStringLiteral("too many: %1 takes at most %2").arg(kindPhrase(def.kind)).arg(info.maxRegions));
        // Set before the regions are filled; if a later region fails, the whole parse is refused,
        // so a partly filled definition is never used.
        def.regionCount = int(array.size());
        for (int r = 0; r < def.regionCount; ++r) {
            const QString prefix = QStringLiteral("regions[%1]").arg(r);
            if (!array.at(r).isObject())
                return fail(prefix, QStringLiteral("must be an object with \"x\" and \"z\""));
            const QJsonObject region = array.at(r).toObject();
            if (!onlyKeys(region, prefix + QLatin1Char('.'), {QStringLiteral("x"), QStringLiteral("z")},
                          QStringLiteral("a region")))
                return false;
            ToolRegion& out = def.regions[size_t(r)];
            // "x" is required and "z" is optional; without "z" the region's z0 and z1 keep the
            // values they had.
            if (!region.contains(QLatin1String("x")))
                return fail(prefix + QStringLiteral(".x"), QStringLiteral("missing"));
            if (!pair(region.value(QLatin1String("x")), prefix + QStringLiteral(".x"), out.x0, out.x1))
                return false;
            if (region.contains(QLatin1String("z"))
                && !pair(region.value(QLatin1String("z")), prefix + QStringLiteral(".z"), out.z0, out.z1))
                return false;
        }
        return true;
    }

    // Checks only the form of the anchor; whether a tool of that name exists is not decided here.
    // A missing "tool" and a wrong or empty one get different messages.
    bool anchor(const QJsonValue& value, ToolDefinition& def)
    {
        if (!value.isObject())
            return fail(QStringLiteral("anchor"), QStringLiteral("must be an object with \"tool\" and \"x\""));
        const QJsonObject object = value.toObject();
        if (!onlyKeys(object, QStringLiteral("anchor."),
                      {QStringLiteral("tool"), QStringLiteral("x"), QStringLiteral("z")}, QStringLiteral("an anchor")))
            return false;
        const QJsonValue tool = object.value(QLatin1String("tool"));
        if (!tool.isString() || tool.toString().isEmpty())
            return fail(QStringLiteral("anchor.tool"), tool.isUndefined() ? QStringLiteral("missing")
                                                                          : QStringLiteral("must be a tool's name"));
        def.anchor.tool = tool.toString();
        if (!object.contains(QLatin1String("x")))
            return fail(QStringLiteral("anchor.x"),
                        QStringLiteral("missing: the x of the anchor's position the regions were set at"));
        if (!number(object.value(QLatin1String("x")), QStringLiteral("anchor.x"), def.anchor.x))
            return false;
        // "z" is optional; when absent, def.anchor.z keeps its value.
        return !object.contains(QLatin1String("z"))
               || number(object.value(QLatin1String("z")), QStringLiteral("anchor.z"), def.anchor.z);
    }

    // Each key must be one of the kind's value names, which valueIndex maps to a slot of
    // def.limits; names is built only for the message listing them. Each entry needs "min", "max"
    // or both, as finite numbers.
    bool limits(const QJsonValue& value, ToolDefinition& def)
    {
        const KindInfo& info = kindInfo(def.kind);
        if (!value.isObject())
            return fail(QStringLiteral("limits"), QStringLiteral("must be an object of values"));
        const QJsonObject object = value.toObject();
        QStringList names;
        for (int v = 0; v < info.valueCount; ++v)
            names << QLatin1String(info.values[size_t(v)].name);
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString field = QStringLiteral("limits.") + it.key();
            const int v = valueIndex(def.kind, it.key());
            if (v < 0)
                return fail(field, QStringLiteral("no such value: %1 gives %2").arg(kindPhrase(def.kind), quoted(names)));
            if (!it.value().isObject())
                return fail(field, QStringLiteral("must be an object with \"min\", \"max\" or both"));
            const QJsonObject bounds = it.value().toObject();
            if (!onlyKeys(bounds, field + QLatin1Char('.'), {QStringLiteral("min"), QStringLiteral("max")},
                          QStringLiteral("a limit")))
                return false;
            // An empty object would set no bound at all, so it is refused rather than silently
            // ignored.
            if (bounds.isEmpty())
                return fail(field, QStringLiteral("must have \"min\", \"max\" or both"));
            ValueLimits& out = def.limits[size_t(v)];
            if (bounds.contains(QLatin1String("min"))
                && !number(bounds.value(QLatin1String("min")), field + QStringLiteral(".min"), out.min))
                return false;
            if (bounds.contains(QLatin1String("max"))
                && !number(bounds.value(QLatin1String("max")), field + QStringLiteral(".max"), out.max))
                return false;
        }
        return true;
    }

    // The check order matters: the name comes first so later errors carry it, and the kind comes
    // before the parameters because the kind decides which keys are allowed. "regions" is
    // required, while parameters, anchor and limits are optional. A "comment" key is accepted and
    // otherwise ignored.
    bool readTool(const QJsonValue& value, ToolDefinition& def)
    {
        if (!value.isObject())
            return fail(QString(), QStringLiteral("must be an object"));
        const QJsonObject object = value.toObject();
        const QJsonValue name = object.value(QLatin1String("name"));
        if (!name.isString())
            return fail(QStringLiteral("name"), name.isUndefined() ? QStringLiteral("missing")
                                                                   : QStringLiteral("must be a text"));
        def.name = name.toString();
        // Stored before the key check, so even an unknown key in this tool is reported with the
        // tool's name.
        toolName = def.name;
        if (!onlyKeys(object, QString(),
                      {QStringLiteral("name"), QStringLiteral("kind"), QStringLiteral("regions"),
                       QStringLiteral("parameters"), QStringLiteral("anchor"), QStringLiteral("limits"),
                       QStringLiteral("comment")},
                      QStringLiteral("a tool")))
            return false;
        const QJsonValue kind = object.value(QLatin1String("kind"));
        if (kind.isUndefined())
            return fail(QStringLiteral("kind"), QStringLiteral("missing"));
        if (!kind.isString())
            return fail(QStringLiteral("kind"), QStringLiteral("must be a text"));
        // An unknown kind gets a message listing every kind, from 0 to kToolKinds - 1.
        if (!kindFromName(kind.toString(), &def.kind)) {
            QStringList kinds;
            for (int k = 0; k < kToolKinds; ++k)
                kinds << QLatin1String(kindInfo(ToolKind(k)).name);
            return fail(QStringLiteral("kind"),
                        QStringLiteral("unknown kind \"%1\"; the kinds are %2").arg(kind.toString(), quoted(kinds)));
        }
        if (object.contains(QLatin1String("parameters")) && !parameters(object.value(QLatin1String("parameters")), def))
            return false;
        if (!object.contains(QLatin1String("regions")))
            return fail(QStringLiteral("regions"), QStringLiteral("missing"));
        if (!regions(object.value(QLatin1String("regions")), def))
            return false;
        if (object.contains(QLatin1String("anchor")) && !anchor(object.value(QLatin1String("anchor")), def))
            return false;
        return !object.contains(QLatin1String("limits")) || limits(object.value(QLatin1String("limits")), def);
    }
};

// The first key that an object of the text holds twice: the parser would
// keep the last without a word (and Qt 5.15's leaks the first when it is a
// list or an object). False when there is none; the text need not be JSON.
bool duplicateKey(const QByteArray& text, QString* key, int* offset)
{
    // One level per open bracket. object tells '{' from '['. expectKey is true right after '{' or
    // after a comma in an object, so only the next string counts as a key and value strings are
    // passed over. keys holds the key bytes already seen in that object.
    struct Level {
        bool object;
        bool expectKey;
        QSet<QByteArray> keys;
    };
    std::vector<Level> levels;
    const char* p = text.constData();
    const int size = text.size();
    // Strings are skipped as a whole, so braces, brackets and commas inside them never change the
    // levels.
    for (int i = 0; i < size; ++i) {
        const char c = p[i];
        if (c == '"') {
            const int start = i + 1;
            bool escaped = false;
            // escaped flips on each backslash and is cleared by any other byte: in "a\\" the
            // second backslash clears the flag, so the quote after it closes the string.
            for (++i; i < size && (p[i] != '"' || escaped); ++i)
                escaped = !escaped && p[i] == '\\';
            // Strings in lists, strings in value position and strings outside any bracket are not
            // keys.
            if (levels.empty() || !levels.back().object || !levels.back().expectKey)
                continue;
            levels.back().expectKey = false;
            QByteArray raw(p + start, i - start);
            if (raw.contains('\\')) {
                // Escapes spelled differently are the same key.
                const QJsonDocument one = QJsonDocument::fromJson("[\"" + raw + "\"]");
                raw = one.array().at(0).toString().toUtf8();
            }
            // The offset is the byte index of the opening quote of the second occurrence, as the
            // message reports it.
            if (levels.back().keys.contains(raw)) {
                *key = QString::fromUtf8(raw);
                *offset = start - 1;
                return true;
            }
            levels.back().keys.insert(raw);
        } else if (c == '{' || c == '[') {
            // A '[' starts a level that never expects keys.
            levels.push_back({c == '{', c == '{', {}});
        } else if ((c == '}' || c == ']') && !levels.empty()) {
            levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            levels.back().expectKey = true;
        }
    }
    return false;
}

// Prefixes a message with the file's name or path, as "name: text".
QString refusal(const QString& name, const QString& text)
{
    return QStringLiteral("%1: %2").arg(name, text);
}

// Two numbers as a JSON list, the form Reader::pair reads back.
QJsonArray pairOf(double a, double b)
{
    return QJsonArray{a, b};
}

// Direction, pick and method are always written. Level and slope are written only when they are
// not NaN. Span, confirm and median are written only when they differ from a default EdgeSearch;
// reading leaves an absent key at that same value.
QJsonObject edgeObject(const EdgeSearch& e)
{
    QJsonObject o;
    const EdgeSearch defaults;
    o.insert(QStringLiteral("direction"), QLatin1String(nameOf(kDirections, e.direction)));
    o.insert(QStringLiteral("pick"), QLatin1String(nameOf(kPicks, e.pick)));
    o.insert(QStringLiteral("method"), QLatin1String(nameOf(kMethods, e.method)));
    if (!std::isnan(e.level))
        o.insert(QStringLiteral("level"), e.level);
    if (!std::isnan(e.slope))
        o.insert(QStringLiteral("slope"), e.slope);
    if (e.span != defaults.span)
        o.insert(QStringLiteral("span"), e.span);
    if (e.confirm != defaults.confirm)
        o.insert(QStringLiteral("confirm"), e.confirm);
    if (e.median != defaults.median)
        o.insert(QStringLiteral("median"), e.median);
    return o;
}

} // namespace

// Returns null on any refusal, with the text in *error when error is given, prefixed by name. The
// duplicate scan runs on the raw bytes before parsing, because a parsed object holds only one
// value per key.
std::shared_ptr<const ToolSet> parseToolFile(const QByteArray& bytes, const QString& name, QString* error)
{
    // Writes the error only when a pointer was given, and returns an empty pointer so each check
    // can end with return refuse(...).
    const auto refuse = [&](const QString& text) {
        if (error)
            *error = refusal(name, text);
        return std::shared_ptr<const ToolSet>();
    };
    QString key;
    int at = 0;
    if (duplicateKey(bytes, &key, &at))
        return refuse(QStringLiteral("field \"%1\" given twice in one object, at character %2").arg(key).arg(at));
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not JSON: %1 at character %2").arg(parse.errorString()).arg(parse.offset));
    if (!document.isObject())
        return refuse(QStringLiteral("not a tool file: the document must be a JSON object"));
    const QJsonObject root = document.object();

    Reader reader;
    // The reader's error already holds the tool's index, name and field; only the file's name is
    // added.
    const auto refuseReader = [&]() { return refuse(reader.error.text()); };
    if (!reader.onlyKeys(root, QString(),
                         {QStringLiteral("version"), QStringLiteral("unit"), QStringLiteral("tools"),
                          QStringLiteral("comment")},
                         QStringLiteral("a tool file")))
        return refuseReader();
    const QJsonValue version = root.value(QLatin1String("version"));
    if (version.isUndefined())
        return refuse(QStringLiteral("field \"version\": missing"));
    int versionNumber = 0;
    // The version must be a whole number of at least 1: 0, 1.5 or "1" get "must be" the current
    // version, while a larger whole number is refused separately as newer than this program reads.
    if (!reader.integer(version, QStringLiteral("version"), versionNumber) || versionNumber < 1)
        return refuse(QStringLiteral("field \"version\": must be %1").arg(kToolFileVersion));
    if (versionNumber > kToolFileVersion)
        return refuse(QStringLiteral("field \"version\": %1 is newer than this program reads (%2)")
                          .arg(versionNumber)
                          .arg(kToolFileVersion));
    const QJsonValue unit = root.value(QLatin1String("unit"));
    ProfileUnit profileUnit;
    // Compared as exact JSON texts: "MM", a number or null are refused; a missing unit gets its
    // own message.
    if (unit == QJsonValue(QStringLiteral("mm")))
        profileUnit = ProfileUnit::Millimetre;
    else if (unit == QJsonValue(QStringLiteral("px")))
        profileUnit = ProfileUnit::Pixel;
    else
        return refuse(unit.isUndefined() ? QStringLiteral("field \"unit\": missing")
                                         : QStringLiteral("field \"unit\": must be \"mm\" or \"px\""));
    const QJsonValue tools = root.value(QLatin1String("tools"));
    if (tools.isUndefined())
        return refuse(QStringLiteral("field \"tools\": missing"));
    if (!tools.isArray())
        return refuse(QStringLiteral("field \"tools\": must be a list of tools"));

    const QJsonArray array = tools.toArray();
    // Definitions are sized up front and each is read in place. toolName is cleared per tool so
    // that a tool whose name fails is not reported under the previous tool's name.
    std::vector<ToolDefinition> definitions(size_t(array.size()));
    for (int i = 0; i < array.size(); ++i) {
        reader.tool = i;
        reader.toolName.clear();
        if (!reader.readTool(array.at(i), definitions[size_t(i)]))
            return refuseReader();
    }
    ToolSetError setError;
    // The definitions are moved in; checks across tools are left to ToolSet::make, and its error
    // text is used as it is.
    std::shared_ptr<const ToolSet> set = ToolSet::make(profileUnit, std::move(definitions), &setError);
    if (!set)
        return refuse(setError.text());
    return set;
}

// Opens first, so an unreadable path reports the system's reason; a directory or a file over the
// cap is refused before anything is read.
std::shared_ptr<const ToolSet> loadToolFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = refusal(path, QStringLiteral("cannot be read: %1").arg(file.errorString()));
        return nullptr;
    }
    if (QFileInfo(path).isDir() || file.size() > kMaxToolFileBytes) {
        if (error)
            *error = refusal(path, QStringLiteral("not a tool file: larger than %1 MB").arg(kMaxToolFileBytes >> 20));
        return nullptr;
    }
    // Reads one byte more than the cap, so text that goes on past the cap is caught even when
    // size() did not show it.
    const QByteArray bytes = file.read(kMaxToolFileBytes + 1);
    if (bytes.size() > kMaxToolFileBytes) {
        if (error)
            *error = refusal(path, QStringLiteral("not a tool file: larger than %1 MB").arg(kMaxToolFileBytes >> 20));
        return nullptr;
    }
    return parseToolFile(bytes, path, error);
}

// Writes the tools in the set's order with the keys and spellings Reader accepts; comments are not
// written, so a comment that was read in is not kept. Kinds without parameters get no "parameters"
// key.
QByteArray toolFileText(const ToolSet& tools)
{
    QJsonArray array;
    for (const ToolDefinition& def : tools.tools()) {
        const KindInfo& info = kindInfo(def.kind);
        QJsonObject tool;
        tool.insert(QStringLiteral("name"), def.name);
        tool.insert(QStringLiteral("kind"), QLatin1String(info.name));
        QJsonArray regions;
        for (int r = 0; r < def.regionCount; ++r) {
            const ToolRegion& region = def.regions[size_t(r)];
            QJsonObject o;
            o.insert(QStringLiteral("x"), pairOf(region.x0, region.x1));
            // z is written only when the region has one. Infinite bounds are clamped to the
            // largest finite double, because number() refuses non-finite values when the file is
            // read back.
            if (region.hasZ())
                o.insert(QStringLiteral("z"), pairOf(std::max(region.z0, -std::numeric_limits<double>::max()),
                                                     std::min(region.z1, std::numeric_limits<double>::max())));
            regions.append(o);
        }
        tool.insert(QStringLiteral("regions"), regions);

        const ToolParameters& p = def.parameters;
        QJsonObject parameters;
        switch (def.kind) {
        case ToolKind::Point:
            parameters.insert(QStringLiteral("mode"), QLatin1String(nameOf(kPointModes, p.pointMode)));
            parameters.insert(QStringLiteral("median"), p.median);
            break;
        case ToolKind::Edge:
            parameters = edgeObject(p.edge[0]);
            break;
        case ToolKind::Width:
            parameters.insert(QStringLiteral("first"), edgeObject(p.edge[0]));
            parameters.insert(QStringLiteral("second"), edgeObject(p.edge[1]));
            break;
        case ToolKind::Gap:
            // A NaN threshold is left out; confirm and hole are always written.
            if (!std::isnan(p.threshold))
                parameters.insert(QStringLiteral("threshold"), p.threshold);
            parameters.insert(QStringLiteral("confirm"), p.confirm);
            parameters.insert(QStringLiteral("hole"), p.hole);
            break;
        case ToolKind::Groove:
            parameters.insert(QStringLiteral("bottom"), QLatin1String(nameOf(kBottoms, p.bottom)));
            parameters.insert(QStringLiteral("shape"), QLatin1String(nameOf(kShapes, p.shape)));
            if (!std::isnan(p.shoulder))
                parameters.insert(QStringLiteral("shoulder"), p.shoulder);
            break;
        case ToolKind::Area:
            parameters.insert(QStringLiteral("baseline"), QLatin1String(nameOf(kBaselines, p.baseline)));
            // The level is written only for a level baseline; a line baseline writes none.
            if (p.baseline == Baseline::Level)
                parameters.insert(QStringLiteral("level"), p.level);
            parameters.insert(QStringLiteral("median"), p.median);
            break;
        case ToolKind::Line:
        case ToolKind::Step:
        case ToolKind::Intersect:
        case ToolKind::Circle:
            break;
        }
        if (!parameters.isEmpty())
            tool.insert(QStringLiteral("parameters"), parameters);
        // z is written only when the anchor follows z, so reading back sets it only then.
        if (def.anchor.isSet()) {
            QJsonObject anchor{{QStringLiteral("tool"), def.anchor.tool}, {QStringLiteral("x"), def.anchor.x}};
            if (def.anchor.followsZ())
                anchor.insert(QStringLiteral("z"), def.anchor.z);
            tool.insert(QStringLiteral("anchor"), anchor);
        }
        // Only limits that are set are written, keyed by the kind's value names that valueIndex
        // maps back; each bound is left out when it is NaN.
        QJsonObject limits;
        for (int v = 0; v < info.valueCount; ++v) {
            const ValueLimits& l = def.limits[size_t(v)];
            if (!l.isSet())
                continue;
            QJsonObject bounds;
            if (!std::isnan(l.min))
                bounds.insert(QStringLiteral("min"), l.min);
            if (!std::isnan(l.max))
                bounds.insert(QStringLiteral("max"), l.max);
            limits.insert(QLatin1String(info.values[size_t(v)].name), bounds);
        }
        if (!limits.isEmpty())
            tool.insert(QStringLiteral("limits"), limits);
        array.append(tool);
    }
    QJsonObject root;
    // The current version is written whatever version the set was read from.
    root.insert(QStringLiteral("version"), kToolFileVersion);
    root.insert(QStringLiteral("unit"), QLatin1String(profileUnitName(tools.unit())));
    root.insert(QStringLiteral("tools"), array);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The text is built before the file is opened. QSaveFile writes to a temporary file and replaces
// path only on commit, so a failed open, a short write or a failed commit leaves any older file as
// it was and reports the reason.
bool saveToolFile(const ToolSet& tools, const QString& path, QString* error)
{
    QSaveFile file(path);
    const QByteArray text = toolFileText(tools);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
