/*
 * Turns a tool set's results into CSV text. header() and appendRow() walk the tools in the same
 * order and, per tool, each value, an optional verdict and one status column, so every row's cells
 * line up with the header's columns. Text fields go through appendField, which quotes only when
 * needsQuotes finds a comma, quote or line end. Numbers go through appendNumber, which uses
 * std::to_chars, so the output does not depend on the process locale.
 */
#include "measurementcsv.h"

#include <charconv>
#include <cmath>

namespace {

// Scans every byte for the characters that would break a CSV field; an empty field never needs
// quotes.
bool needsQuotes(const char* data, int size)
{
    for (int i = 0; i < size; ++i) {
        if (data[i] == ',' || data[i] == '"' || data[i] == '\n' || data[i] == '\r')
            return true;
    }
    return false;
}

void appendField(QByteArray& out, const char* data, int size)
{
    if (!needsQuotes(data, size)) {
        out.append(data, size);
        return;
    }
    // A quote inside the field is doubled, so a"b is written as "a""b".
    out.append('"');
    for (int i = 0; i < size; ++i) {
        if (data[i] == '"')
            out.append('"');
        out.append(data[i]);
    }
    out.append('"');
}

void appendField(QByteArray& out, const QByteArray& text)
{
    appendField(out, text.constData(), text.size());
}

// whole picks integer output: counts are rounded to the nearest integer by llround, so 2.6 is
// written as 3.
void appendNumber(QByteArray& out, double value, bool whole)
{
    // Fixed notation of the largest double with four decimals fits.
    char buffer[330];
    // Rounds to "-0.0000" is written as 0.
    if (std::fabs(value) < (whole ? 0.5 : 0.00005))
        value = 0;
    // Fixed notation with precision 4 rounds at the fourth decimal, so 120.04167 is written as
    // 120.0417; ptr marks the end of the written text.
    const std::to_chars_result r = whole ? std::to_chars(buffer, buffer + sizeof buffer, (long long)std::llround(value))
                                         : std::to_chars(buffer, buffer + sizeof buffer, value,
                                                         std::chars_format::fixed, 4);
    out.append(buffer, int(r.ptr - buffer));
}

} // namespace

MeasurementCsv::MeasurementCsv(std::shared_ptr<const ToolSet> tools) : m_tools(std::move(tools))
{
}

QByteArray MeasurementCsv::header() const
{
    QByteArray out("profile");
    for (const ToolDefinition& tool : m_tools->tools()) {
        const KindInfo& info = kindInfo(tool.kind);
        const QByteArray name = tool.name.toUtf8();
        for (int v = 0; v < info.valueCount; ++v) {
            const ValueInfo& value = info.values[size_t(v)];
            QByteArray column = name + '.' + value.name;
            const char* unit = unitName(value.unit, m_tools->unit());
            // A count's unit name is empty, so its column gets no bracket; e.g. "groove.depth
            // [mm]" but a bare name for a count.
            if (*unit)
                column += QByteArray(" [") + unit + ']';
            out += ',';
            appendField(out, column);
            if (tool.limits[size_t(v)].isSet()) {
                out += ',';
                appendField(out, name + '.' + value.name + " verdict");
            }
        }
        out += ',';
        appendField(out, name + ".status");
    }
    out += '\n';
    return out;
}

void MeasurementCsv::appendRow(qint64 profile, const ProfileMeasurement& measurement, QByteArray& out) const
{
    // 24 bytes hold any qint64 in decimal, since its longest form with a sign is 20 characters.
    char buffer[24];
    out.append(buffer, int(std::to_chars(buffer, buffer + sizeof buffer, profile).ptr - buffer));
    const ToolSet& set = *m_tools;
    for (int t = 0; t < set.size(); ++t) {
        const ToolDefinition& tool = set.tools()[size_t(t)];
        const KindInfo& info = kindInfo(tool.kind);
        // If the measurement holds fewer tool results than the set has tools, the missing tools
        // still get every column: empty values, "fail" verdicts and an empty status.
        const ToolResult* result = size_t(t) < measurement.tools.size() ? &measurement.tools[size_t(t)] : nullptr;
        for (int v = 0; v < info.valueCount; ++v) {
            out.append(',');
            const MeasuredValue* value = result && v < result->valueCount ? &result->values[size_t(v)] : nullptr;
            if (value && value->valid())
                appendNumber(out, value->value, info.values[size_t(v)].unit == ValueUnit::Count);
            if (tool.limits[size_t(v)].isSet())
                out.append(value && value->verdict == Verdict::Passed ? ",pass" : ",fail");
        }
        out.append(',');
        if (result && result->failure.code != FailureCode::None) {
            // The failure text is appended straight into out and quoted afterwards only if needed,
            // so the usual unquoted case copies nothing.
            const int start = out.size();
            appendFailureText(out, set, measurement, t, result->failure);
            // Quoted only when it must be (a tool name with a comma, say).
            if (needsQuotes(out.constData() + start, out.size() - start)) {
                const QByteArray text = out.mid(start);
                out.truncate(start);
                appendField(out, text);
            }
        }
    }
    out.append('\n');
}
