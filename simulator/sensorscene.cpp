/*
 * Computes a synthetic scene that depends only on seed, time and settings. geometryAt places a
 * V-groove whose apex and depth oscillate over time. laserLine samples the groove surface once per
 * sensor column, adding Gaussian noise and moving dropouts, and decides where a point is found.
 * renderImage paints that line onto a noisy background, and binarize is a separate step applied to
 * a rendered image. All randomness is mix applied to the seed and to the bit pattern of the time,
 * so repeated calls with the same inputs reproduce the same output.
 */
#include "sensorscene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kApexSwing = 0.03;  // of ROI_DX_MM
constexpr double kApexPeriodS = 20;
constexpr double kDepth = 0.24;      // of ROI_DZ_MM
constexpr double kDepthSwing = 0.03; // of ROI_DZ_MM
constexpr double kDepthPeriodS = 13;
constexpr double kTop = 0.7;         // of ROI_DZ_MM above ROI_Z_MM
constexpr int kDropouts = 3;
constexpr double kDropoutsPerSecond = 2;

// Scrambles a 64-bit value with an added constant and two xor-shift-multiply rounds. It derives
// seeds from keys and is also the output step of Random.
uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uses the raw bits of the double, so every distinct time gets its own noise, even fractions of a
// second.
uint64_t timeKey(double seconds)
{
    uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    return bits;
}

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Counter-based: value n of a sequence is mix(seed + n), so the sequence depends only on the
    // seed.
    uint64_t next() { return mix(state_++); }
    // The top 53 bits, scaled into [0, 1).
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double gaussian()
    {
        // Box-Muller transform: u is kept above 0 so the logarithm stays finite, and each normal
        // value uses two uniform draws.
        const double u = std::max(uniform(), 1e-300);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * uniform());
    }

private:
    uint64_t state_;
};

double radians(double degrees) { return degrees * kPi / 180; }

} // namespace

double SceneSettings::peakFor(int gain, double exposureUs)
{
    // Linear in both inputs: gain 64 and 1000 us give 170 * 64/64 * 1000/1000 = 170. Negative
    // inputs count as 0, and the result is not capped here.
    return 170.0 * std::max(gain, 0) / 64.0 * std::max(exposureUs, 0.0) / 1000.0;
}

double SceneGeometry::surfaceZ(double x) const
{
    // The slope is tan 35 ≈ 0.70 left of the apex and tan 45 = 1 right of it, so z rises 10 mm at
    // 10 mm right of the apex. The min with topZ cuts the flat top face.
    const double z = x < apexX ? apexZ + (apexX - x) * std::tan(radians(kLeftFaceDeg))
                               : apexZ + (x - apexX) * std::tan(radians(kRightFaceDeg));
    return std::min(z, topZ);
}

double SceneGeometry::reflectivity(double x) const
{
    if (surfaceZ(x) >= topZ)
        return 1.0;
    return x < apexX ? 0.8 : 0.6;
}

// The two phases come from different derived seeds, so the apex and depth motions are out of step
// with each other.
SensorScene::SensorScene(uint64_t seed)
    : seed_(seed)
    , apexPhase_(2 * kPi * Random(mix(seed)).uniform())
    , depthPhase_(2 * kPi * Random(mix(seed + 1)).uniform())
{
}

SceneGeometry SensorScene::geometryAt(double seconds, const SceneSettings& settings) const
{
    SceneGeometry geometry;
    // With mmX -250 and mmDx 500, the apex is at -250 + 500 * (0.5 ± 0.03), which is -15 to 15.
    geometry.apexX = settings.mmX + settings.mmDx
                     * (0.5 + kApexSwing * std::sin(2 * kPi * seconds / kApexPeriodS + apexPhase_));
    geometry.topZ = settings.mmZ + kTop * settings.mmDz;
    const double depth = settings.mmDz
                         * (kDepth + kDepthSwing * std::sin(2 * kPi * seconds / kDepthPeriodS + depthPhase_));
    geometry.apexZ = geometry.topZ - depth;
    return geometry;
}

LaserLine SensorScene::laserLine(double seconds, const SceneSettings& settings) const
{
    const SceneGeometry geometry = geometryAt(seconds, settings);
    const int count = std::max(settings.columns(), 0);
    const int step = settings.step();

    // Dropouts: a few spans of sensor columns that send no light back.
    int dropFrom[kDropouts];
    int dropTo[kDropouts];
    // At 2 per second, the key changes every half second: the dropouts stay put within a half
    // second and jump at the next one.
    const uint64_t dropKey = uint64_t(std::floor(seconds * kDropoutsPerSecond));
    for (int k = 0; k < kDropouts; ++k) {
        // Each dropout of a period gets its own hash. The centre can be any sensor column and the
        // half width is 2 to 5, so a span covers 5 to 11 columns and may reach past either edge.
        const uint64_t r = mix(seed_ ^ mix(dropKey * kDropouts + uint64_t(k)));
        const int centre = int(r % kSensorWidth);
        const int half = 2 + int((r >> 32) % 4);
        dropFrom[k] = centre - half;
        dropTo[k] = centre + half;
    }

    LaserLine line;
    line.xStart = settings.roiX;
    line.xStep = step;
    line.row.resize(size_t(count));
    line.peak.resize(size_t(count));
    line.found.resize(size_t(count));
    line.xMm.resize(size_t(count));
    line.zMm.resize(size_t(count));

    Random noise(mix(seed_ ^ mix(timeKey(seconds))));
    const double rowsPerMm = kSensorHeight / settings.mmDz;
    for (int c = 0; c < count; ++c) {
        const int u = settings.columnOf(c);
        // This is the centre of sensor column u. For example, u = 0 with the defaults gives -250 +
        // 0.5 * 500 / 2048 ≈ -249.88 mm.
        const double x = settings.mmX + (u + 0.5) * settings.mmDx / kSensorWidth;
        const double z = geometry.surfaceZ(x) + kNoiseMm * noise.gaussian();
        // The row counts from the top of the whole sensor, not of the region, which is why it is
        // compared with roiY below.
        const double row = (z - settings.mmZ) * rowsPerMm;
        bool lit = settings.laserOn;
        for (int k = 0; k < kDropouts && lit; ++k)
            lit = u < dropFrom[k] || u > dropTo[k];
        const double peak = lit ? settings.laserPeak * geometry.reflectivity(x) : 0.0;
        const bool inRegion = row >= settings.roiY && row < settings.roiY + settings.roiDy;
        // The background level is included and the sum saturates at 255. With threshold 48 and
        // background 4, the peak must reach 44.
        const bool bright = std::min(255.0, kBackgroundLevel + peak) >= settings.threshold;
        const bool found = lit && inRegion && bright;

        line.row[size_t(c)] = float(row);
        line.peak[size_t(c)] = float(peak);
        line.found[size_t(c)] = found ? 1 : 0;
        line.xMm[size_t(c)] = float(x);
        line.zMm[size_t(c)] = found ? float(z) : std::numeric_limits<float>::quiet_NaN();
    }
    return line;
}

void SensorScene::renderImage(const LaserLine& line, const SceneSettings& settings, double seconds,
                              std::vector<uint8_t>& pixels) const
{
    const int columns = std::max(settings.columns(), 0);
    const int rows = std::max(settings.rows(), 0);
    const size_t total = size_t(columns) * size_t(rows);
    pixels.resize(total);

    uint8_t background[256];
    // noiseGain is clamped to 0.25..16, so the amplitude runs from 2 to 128. Byte b maps to 4 + b
    // * amplitude / 256, which spans about 4 to 12 at gain 1.
    const double amplitude = 8 * std::clamp(settings.noiseGain, 0.25, 16.0);
    for (int b = 0; b < 256; ++b)
        background[b] = uint8_t(std::min(255.0, kBackgroundLevel + b * amplitude / 256));

    // The +1 gives the image noise a stream different from the point noise of laserLine at the
    // same time.
    Random noise(mix(seed_ ^ mix(timeKey(seconds) + 1)));
    size_t i = 0;
    // Each 64-bit draw fills 8 pixels, one byte each. One more draw fills the fewer than 8 pixels
    // left at the end.
    for (; i + 8 <= total; i += 8) {
        uint64_t r = noise.next();
        for (int k = 0; k < 8; ++k, r >>= 8)
            pixels[i + size_t(k)] = background[r & 0xFF];
    }
    for (uint64_t r = noise.next(); i < total; ++i, r >>= 8)
        pixels[i] = background[r & 0xFF];

    const int step = settings.step();
    const double reach = 5 * kLineSigmaRows;
    const double spread = 2 * kLineSigmaRows * kLineSigmaRows;
    for (int c = 0; c < std::min(columns, line.count()); ++c) {
        const double peak = line.peak[size_t(c)];
        if (peak <= 0)
            continue;
        const double centre = line.row[size_t(c)];
        // The ±5 sigma span (±6.5 rows) is converted to image row indices by subtracting roiY and
        // dividing by step. For example, centre 100, roiY 0 and step 2 give 93.5 / 2 → row 47 and
        // 106.5 / 2 → row 53.
        const int first = std::max(0, int(std::ceil((centre - reach - settings.roiY) / step)));
        const int last = std::min(rows - 1, int(std::floor((centre + reach - settings.roiY) / step)));
        for (int r = first; r <= last; ++r) {
            const double d = settings.rowOf(r) - centre;
            const double value = kBackgroundLevel + peak * std::exp(-d * d / spread);
            uint8_t& pixel = pixels[size_t(r) * size_t(columns) + size_t(c)];
            // The max keeps noise that is brighter than the line's tail.
            pixel = std::max(pixel, uint8_t(std::min(255.0, std::round(value))));
        }
    }
}

void SensorScene::binarize(std::vector<uint8_t>& pixels, int threshold)
{
    for (uint8_t& pixel : pixels)
        pixel = pixel >= threshold ? 255 : 0;
}
