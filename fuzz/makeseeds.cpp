// orvane-fuzz-seeds <folder>: writes the seed corpus of every fuzz target into
// <folder>/<target>/, made with the project's own encoders and writers: frames
// of the simulated sensor, commands and replies, message streams as the
// simulator shapes them, parameter texts, flash files and recordings.
#include "commandpayload.h"
#include "framecodec.h"
#include "framegenerator.h"
#include "messageshaping.h"
#include "parametercodec.h"
#include "productevaluator.h"
#include "recordingwriter.h"
#include "sensorscene.h"
#include "sensorstate.h"
#include "toolfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Root folder of the corpus, set once in main before any seed is written; each target gets a
// subfolder of it.
QDir g_root;

// Writes one seed as <root>/<target>/seed-<name>, making the target folder on first use and
// truncating any earlier file of that name; a failed open or a short write ends the program with
// status 1.
void write(const char* target, const char* name, const Bytes& bytes)
{
    g_root.mkpath(QLatin1String(target));
    QFile file(g_root.filePath(QStringLiteral("%1/seed-%2").arg(QLatin1String(target), QLatin1String(name))));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Raw bytes of the text with no terminating zero; the QString overload goes through toStdString,
// so its bytes are UTF-8.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes bytesOf(const QString& text) { return bytesOf(text.toStdString()); }

// Joins the parts in order, e.g. {lead, requests} gives the five lead bytes followed by the whole
// command stream.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A frame of the simulated sensor with its settings changed by change.
template <typename Change>
Bytes frame(Change change, uint32_t cnt = 7)
{
    // Built once and shared by every call, so frames differ only in the settings changed, cnt and
    // the fixed 0.5 passed to the generator.
    static const SensorScene scene(1);
    SensorState state;
    SensorParameterSet sensor = state.sensor();
    // The generator gets state.sensor() read back after setSensor, not the edited copy itself.
    change(sensor);
    state.setSensor(sensor);
    FrameGenerator generator(scene, state.sensor(), state.product());
    return generator.frame(cnt, 0.5);
}

// A small pixel region in the middle of the sensor.
void smallRegion(SensorParameterSet& s, int dx = 64, int dy = 32)
{
    // Origin fixed at pixel 992, 256; dx and dy give the size, 64 by 32 unless a caller passes
    // others.
    s.ROI_X_PIX = 992;
    s.ROI_Y_PIX = 256;
    s.ROI_DX_PIX = dx;
    s.ROI_DY_PIX = dy;
}

// Keeps at most size bytes; a size at or past the end returns the input whole.
Bytes cut(Bytes bytes, size_t size)
{
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

// A message as it leaves the simulator, all its chunks one after the other.
Bytes shaped(const Bytes& payload, uint32_t msgCnt, Shaping shaping = Shaping())
{
    // The chunks' bytes back to back, with whatever the shaping put into them, so a target reads
    // them as one stream.
    Bytes out;
    for (const OutgoingChunk& chunk : shapeMessage(payload, msgCnt, shaping).chunks)
        out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
    return out;
}

// A command as the client frames it.
Bytes command(uint32_t parId, uint32_t hostCnt, const QString& text = QString())
{
    // hostCnt goes both into the payload and to appendMessage, and the client timeout constant is
    // passed for the header.
    const Bytes payload = CommandPayload::buildRequest(parId, hostCnt, text.toStdString());
    Bytes out;
    appendMessage(out, payload.data(), payload.size(), hostCnt, MessageHeader::kClientTimeoutMs);
    return out;
}

QString sensorText(int kind, void (*change)(SensorParameterSet&) = nullptr)
{
    // Starts from the power-on set, applies change if given, and passes kind on to the exchange;
    // the seeds use kinds 1 and 2.
    SensorParameterSet set = SensorState::powerOnSensor();
    if (change)
        change(set);
    QString text;
    SensorParameterExchange(set, kind, text, false);
    return text;
}

QString productText(const ProductParameterSet& product)
{
    ProductParameterSet set = product;
    QString text;
    ProductParameterExchange(set, 1, text, false);
    return text;
}

void frames()
{
    // Kept in a variable so the cut seed below is exactly its first half.
    const Bytes image = frame([](SensorParameterSet& s) { smallRegion(s); });
    write("image_frame", "image", image);
    write("image_frame", "binary-image", frame([](SensorParameterSet& s) { smallRegion(s); s.DataMode = 6; }));
    write("image_frame", "image-subsampled", frame([](SensorParameterSet& s) { smallRegion(s); s.SubSample = 1; }));
    write("image_frame", "image-cut", cut(image, image.size() / 2));
    write("image_frame", "profile", frame([](SensorParameterSet& s) { smallRegion(s); s.DataMode = 2; }));

    // A small-region frame with the given DataMode and Algorithm; the profile seeds below vary
    // only these two numbers.
    const auto profile = [](int mode, int algorithm) {
        return frame([=](SensorParameterSet& s) {
            smallRegion(s);
            s.DataMode = mode;
            s.Algorithm = algorithm;
        });
    };
    write("profile_frame", "pixel-int", profile(2, 0));
    write("profile_frame", "pixel-float", profile(2, 1));
    write("profile_frame", "pixel-bytes", profile(3, 0));
    write("profile_frame", "millimetre", profile(4, 0));
    write("profile_frame", "millimetre-cut", cut(profile(4, 0), 100));
    // An 8 by 8 region in the default mode, so the profile target also meets a frame of another
    // mode.
    write("profile_frame", "image", frame([](SensorParameterSet& s) { smallRegion(s, 8, 8); }));

    // The whole width, every fourth column, so the product regions hold points.
    const Bytes product = frame([](SensorParameterSet& s) { s.DataMode = 9; s.SubSample = 2; });
    write("product_frame", "product", product);
    // The 64-pixel region instead of the whole width, which the seed's name expects to give no
    // fit.
    write("product_frame", "product-no-fit", frame([](SensorParameterSet& s) { smallRegion(s); s.DataMode = 9; }));
    // Drops the last 20 bytes of the whole-width product frame.
    write("product_frame", "product-cut-text", cut(product, product.size() - 20));
    // The same millimetre frame as the profile target's seed, given to the product target.
    write("product_frame", "millimetre", profile(4, 0));
}

void payloads()
{
    // Bare payloads without message framing; the arguments are parameter id, host counter and
    // text.
    write("request_payload", "reset", CommandPayload::buildRequest(0, 0, ""));
    write("request_payload", "get-sensor", CommandPayload::buildRequest(44, 1, ""));
    write("request_payload", "set-sensor", CommandPayload::buildRequest(43, 2, sensorText(2).toStdString()));
    write("request_payload", "set-product",
          CommandPayload::buildRequest(40, 3, productText(SensorState::powerOnProduct()).toStdString()));
    // The last 4 bytes of a request carrying an 11-byte text are removed.
    Bytes cutShort = CommandPayload::buildRequest(43, 4, "DataMode=2\n");
    write("request_payload", "text-shorter-than-announced", cut(cutShort, cutShort.size() - 4));

    // A default state, so the reply texts are the ones it starts with.
    const SensorState state;
    write("reply_payload", "sensor", CommandPayload::buildReply(44, 1, state.sensorText().toStdString()));
    write("reply_payload", "product", CommandPayload::buildReply(41, 2, state.productText().toStdString()));
    write("reply_payload", "empty", CommandPayload::buildReply(43, 3, ""));
    // A frame, not a command reply, in the reply target's corpus.
    write("reply_payload", "frame", frame([](SensorParameterSet& s) { smallRegion(s, 8, 8); s.DataMode = 2; }));
}

void streams()
{
    const SensorState state;
    const Bytes sensorReply = CommandPayload::buildReply(44, 1, state.sensorText().toStdString());
    const Bytes emptyReply = CommandPayload::buildReply(43, 2, "");
    // Profile frames of 32 by 8 pixels; the image of 256 by 256 is the largest frame in these
    // seeds.
    const Bytes profile = frame([](SensorParameterSet& s) { smallRegion(s, 32, 8); s.DataMode = 4; });
    const Bytes image = frame([](SensorParameterSet& s) { smallRegion(s, 256, 256); });

    // Each shaping differs from the default in one field: garbage before the message, an oversized
    // message before it, or the connection closed inside the payload.
    Shaping garbage;
    garbage.garbageBefore = true;
    Shaping oversized;
    oversized.oversizedBefore = true;
    Shaping closed;
    closed.delivery = Delivery::CloseMidPayload;

    // Message counters start at 0 in each stream and rise by one per message.
    const Bytes replies = concat({shaped(sensorReply, 0), shaped(emptyReply, 1)});
    // The profile with counter 2 goes unshaped between the faulted ones.
    const Bytes faults = concat({shaped(emptyReply, 0, garbage), shaped(profile, 1, oversized), shaped(profile, 2),
                                 shaped(profile, 3, closed)});
    // Each command's host counter also starts at 0 and rises by one.
    const Bytes requests = concat({command(0, 0), command(44, 1), command(43, 2, sensorText(2))});

    // Largest payload 4080, cut lengths 1, 7, 40 and 256, then the stream.
    const Bytes lead = {0xFF, 0, 6, 39, 255};
    write("message_stream", "requests", concat({lead, requests}));
    write("message_stream", "replies", concat({lead, replies}));
    write("message_stream", "faults", concat({lead, faults}));
    // The same requests behind another five-byte lead.
    write("message_stream", "too-large", concat({{0x01, 3, 3, 3, 3}, requests}));

    // The reader target gets the same streams without any lead bytes.
    write("message_reader", "replies", replies);
    write("message_reader", "frames", concat({shaped(profile, 0), shaped(profile, 1), shaped(emptyReply, 2)}));
    write("message_reader", "faults", faults);
    write("message_reader", "large-image", shaped(image, 0));
}

void parameterTexts()
{
    const SensorState state;
    // One flag byte, 0 or 1, then the text; only the text read back from a sensor state is flagged
    // true in the sensor seeds.
    const auto flagged = [](bool report, const QString& text) { return concat({{uint8_t(report)}, bytesOf(text)}); };
    write("sensor_parameter_text", "sensor-reply", flagged(true, state.sensorText()));
    write("sensor_parameter_text", "settings-file", flagged(false, sensorText(1)));
    // A comment line first, and two values changed, ShutterTime to -5 among them.
    write("sensor_parameter_text", "sent-to-sensor",
          flagged(false, QStringLiteral("# settings\n") + sensorText(2, [](SensorParameterSet& s) {
                             s.DataMode = 4;
                             s.ShutterTime = -5;
                         })));
    write("product_parameter_text", "power-on", flagged(true, productText(SensorState::powerOnProduct())));
    // Defaults with one angle set to -0.25, behind a comment line and a line carrying Min, Max and
    // a trailing comment.
    ProductParameterSet defaults;
    defaults.setDefaults();
    defaults.TargetAngle[1] = -0.25f;
    write("product_parameter_text", "defaults",
          flagged(false, QStringLiteral("# product\nJ00_TargetAngle=1 Min=0 Max=180 # range\n") + productText(defaults)));
}

void simulator()
{
    // The kind 2 sensor text with its DataMode=1 line rewritten to the mode; a text without that
    // exact line comes back unchanged.
    const auto run = [](int mode) {
        return sensorText(2, nullptr).replace(QStringLiteral("DataMode=1"), QStringLiteral("DataMode=%1").arg(mode));
    };
    // Every request stream starts its host counters at 0.
    write("simulator_requests", "settings", concat({command(0, 0), command(44, 1), command(41, 2)}));
    // Four seeds, each command 0 followed by command 43 carrying the text for one mode.
    for (int mode : {1, 2, 4, 9}) {
        const std::string name = "run-mode-" + std::to_string(mode);
        write("simulator_requests", name.c_str(), concat({command(0, 0), command(43, 1, run(mode))}));
    }
    write("simulator_requests", "product-and-flash",
          concat({command(40, 0, productText(SensorState::powerOnProduct())), command(33, 1), command(45, 2)}));
    // Junk bytes before the first command, so the simulator has to get past them.
    Bytes junk = garbageBytes();
    write("simulator_requests", "garbage-first", concat({junk, command(44, 0)}));

    // Two sensor settings changed, so this flash text differs from the power-on one.
    SensorState changed;
    SensorParameterSet sensor = changed.sensor();
    sensor.DataMode = 4;
    sensor.ROI_DX_PIX = 100;
    changed.setSensor(sensor);
    write("flash_file", "power-on", bytesOf(SensorState().flashText()));
    write("flash_file", "changed", bytesOf(changed.flashText()));
    // A hand-written text with one sensor value and an empty product section.
    write("flash_file", "sensor-only", bytesOf(QStringLiteral("[sensor]\nDataMode=2\n[product]\n")));
}

void recordings()
{
    // RecordingWriter writes straight to its path, not through write(), so the folder is made
    // here.
    const QString dir = g_root.filePath(QStringLiteral("offline_recording"));
    g_root.mkpath(QStringLiteral("offline_recording"));
    const auto record = [&](const char* name, bool millimetre, bool product) {
        const QString path = dir + QStringLiteral("/seed-") + QLatin1String(name);
        QFile::remove(path);
        RecordingWriter writer;
        // A failed start ends the program with the writer's message.
        if (!writer.start(path, 100)) {
            std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
            std::exit(1);
        }
        // Three profiles of 12, 9 and 6 points, from 12 - 3 * p for p of 0, 1 and 2.
        for (int p = 0; p < 3; ++p) {
            QVector<double> x, z;
            for (int i = 0; i < 12 - 3 * p; ++i) {
                // Millimetre x runs from -20 in steps of 2.5, pixel x from 100 in steps of 4; z
                // swings by up to 10 around 300.
                x.append(millimetre ? -20.0 + 2.5 * i : double(100 + 4 * i));
                z.append(300.0 + 10.0 * std::sin(i + p));
            }
            if (product)
                writer.writeProduct(x, z, "Phi=145.000 Cx=-0.574 Cy=-0.819 B=-240.1 Error=0 DiffAngle=100.000 ");
            else
                writer.writeProfile(x, z);
        }
        writer.stop();
    };
    record("pixel", false, false);
    record("millimetre", true, false);
    record("product", true, true);
    // The 3D view reads the same files.
    g_root.mkpath(QStringLiteral("surface_recording"));
    // The same three files copied for the surface target; old copies are removed first, since
    // QFile::copy does not overwrite an existing file.
    for (const char* name : {"pixel", "millimetre", "product"}) {
        const QString to = g_root.filePath(QStringLiteral("surface_recording/seed-%1").arg(QLatin1String(name)));
        QFile::remove(to);
        QFile::copy(dir + QStringLiteral("/seed-") + QLatin1String(name), to);
    }
}

// HDF5 recordings are made by the target from a description
// (targets/hdf5_recording.cpp): profiles, flags, first points, alterations
// and their bytes.
void hdf5Recordings()
{
    // Bytes follow the target's layout: profile count, flags, first profile's points minus one,
    // alteration bits, then the bytes those bits take.
    const auto seed = [](const char* name, Bytes bytes) { write("hdf5_recording", name, bytes); };
    // 5 profiles, first of 21 points, no flags and no alterations.
    seed("intact", {5, 0, 20, 0});
    // Flags 3 set product and compressed; 7 profiles, first of 41 points.
    seed("intact-product-compressed", {7, 3, 40, 0});
    // Flag bit 2 leaves the first of 4 profiles empty.
    seed("first-profile-empty", {4, 4, 10, 0});
    // No profiles at all, in a product recording.
    seed("no-profiles", {0, 1, 10, 0});
    // Bit 0 with byte 1 puts an 8-byte string in the format attribute; byte 2 in the next seed
    // puts an integer there.
    seed("format-another-name", {3, 0, 10, 0x01, 1});
    seed("format-a-number", {3, 0, 10, 0x01, 2});
    // Bit 1 writes 2 into the version attribute.
    seed("newer-version", {3, 0, 10, 0x02, 2});
    // Bit 2 with byte 2 removes kDatasets[2], the points dataset.
    seed("no-points", {3, 0, 10, 0x04, 2});
    // Bit 3: kDatasets[0] replaced by type choice 3, native int32, of rank 2 and size 3 by 12.
    seed("x-of-integers", {3, 0, 10, 0x08, 0, 3, 1, 3, 12});
    // The z dataset as native float of 3 by 10001, since a size byte of 255 means 10001.
    seed("z-too-wide", {3, 0, 10, 0x08, 1, 0, 1, 3, 255});
    // Product recording whose datasets each grow by 5 unwritten rows.
    seed("unwritten-rows", {6, 1, 10, 0x10, 5});
    // Three point counts written, at rows 0, 2 and 5.
    seed("odd-point-counts", {6, 0, 10, 0x20, 3, 0, 0x7f, 0xff, 0xff, 2, 0x80, 0, 0, 5, 0, 0, 3});
    // Product and compressed, 31 points first, and four chunk bytes changed.
    seed("chunk-bytes-changed", {6, 3, 30, 0x40, 4, 0, 1, 0, 0xff, 1, 7, 0, 0x55, 2, 0, 0, 0x80, 5, 3, 0, 1});
    // Bit 7 with 0x80, 0x00 keeps 32768 of 65536ths, half the file.
    seed("cut-short", {6, 0, 30, 0x80, 0x80, 0x00});
}

void productTexts()
{
    // Points on the two faces of a groove, and a region around each.
    std::vector<float> x, z;
    // 40 points, x from -40 to 38 in steps of 2; z falls by 0.7 per unit to 300 at x 0, then rises
    // by 1.0, e.g. 328 at -40 and 338 at 38.
    for (int i = 0; i < 40; ++i) {
        const float u = -40.0f + 2.0f * float(i);
        x.push_back(u);
        z.push_back(u < 0 ? 300.0f - 0.7f * u : 300.0f + 1.0f * u);
    }
    ProductRegion regions[2];
    // Left region x -40 to -5, right region 5 to 40, both z 250 to 400.
    regions[0] = {-40, 250, -5, 400, 8, 0, 180};
    regions[1] = {5, 250, 40, 400, 8, 0, 180};
    const ProductResult fitted = ProductEvaluator::evaluate(x.data(), z.data(), int(x.size()), regions);
    // Only the first three points, x -40, -38 and -36, all in the left region.
    const ProductResult few = ProductEvaluator::evaluate(x.data(), z.data(), 3, regions);
    // Two texts end with a zero byte and the third doesn't.
    write("product_result_text", "fitted", concat({bytesOf(fitted.text()), {0}}));
    write("product_result_text", "fit-failed", concat({bytesOf(few.text()), {0}}));
    write("product_result_text", "no-zero", bytesOf(fitted.text()));
}

// Tool sets as the loader takes them, written back by the saver, and two it
// refuses.
void toolFiles()
{
    // Parses the text, ending the program if it is refused, and returns the saver's output, so
    // these seeds are in the saver's form.
    const auto saved = [](const char* text) {
        QString error;
        const auto set = parseToolFile(QByteArray(text), QStringLiteral("seed"), &error);
        if (!set) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::exit(1);
        }
        return bytesOf(QString::fromUtf8(toolFileText(*set)));
    };
    write("tool_file", "every-kind", saved(R"({ "version": 1, "unit": "mm", "tools": [
        { "name": "top", "kind": "point", "regions": [ { "x": [-10, 10], "z": [0, 100] } ],
          "parameters": { "mode": "median", "median": 3 } },
        { "name": "face", "kind": "line", "regions": [ { "x": [-40, -20] } ],
          "anchor": { "tool": "edge", "x": -30, "z": 50 }, "limits": { "angle": { "min": -1, "max": 1 } } },
        { "name": "step", "kind": "step", "regions": [ { "x": [-40, -20] }, { "x": [20, 40] } ] },
        { "name": "edge", "kind": "edge", "regions": [ { "x": [-40, 0] } ],
          "parameters": { "direction": "rising", "method": "derivative" } },
        { "name": "width", "kind": "width", "regions": [ { "x": [-40, 0] }, { "x": [0, 40] } ],
          "parameters": { "second": { "direction": "falling", "pick": "last" } } },
        { "name": "gap", "kind": "gap", "regions": [ { "x": [-40, -5] }, { "x": [5, 40] } ] },
        { "name": "groove", "kind": "groove", "regions": [ { "x": [-30, 30] } ], "anchor": { "tool": "top", "x": 0 } },
        { "name": "angle", "kind": "intersect", "regions": [ { "x": [-40, -5] }, { "x": [5, 40] } ] },
        { "name": "arc", "kind": "circle", "regions": [ { "x": [-5, 5] } ] },
        { "name": "area", "kind": "area", "regions": [ { "x": [-10, 10] }, { "x": [-40, 40] } ],
          "parameters": { "baseline": "line" } } ] })"));
    write("tool_file", "pixel-u-groove", saved(R"({ "version": 1, "unit": "px", "tools": [
        { "name": "u", "kind": "groove", "regions": [ { "x": [100, 300] } ],
          "parameters": { "shape": "u", "bottom": "highest", "shoulder": 20 },
          "limits": { "depth": { "min": 2 } } } ] })"));
    // a anchors to b and b to a; written raw, since saved would end the program on a refused set.
    write("tool_file", "cycle", bytesOf(std::string(R"({ "version": 1, "unit": "mm", "tools": [
        { "name": "a", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "b", "x": 0 } },
        { "name": "b", "kind": "point", "regions": [ { "x": [0, 1] } ], "anchor": { "tool": "a", "x": 0 } } ] })")));
    // JSON cut off after "name":.
    write("tool_file", "not-json", bytesOf(std::string(R"({ "version": 1, "unit": "mm", "tools": [ { "name": )")));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-fuzz-seeds <folder>\n");
        return 2;
    }
    // mkpath(".") creates the root itself and any missing parents.
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    if (!g_root.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Each group writes its own targets; rerunning into the same folder replaces the seeds.
    frames();
    payloads();
    streams();
    parameterTexts();
    simulator();
    recordings();
    hdf5Recordings();
    productTexts();
    toolFiles();
    return 0;
}
