#pragma once

#include <cstdint>
#include <vector>

// The simulated part under the laser, and what the sensor makes of it.
//
// Geometry (millimetres; x across the laser line, z the measured distance,
// growing with the sensor row): a flat top face at z = ROI_Z_MM + 0.7 ROI_DZ_MM
// with a V-groove cut into it. The groove's left face rises at 35 degrees and its
// right face at 45 degrees against the x axis, so the faces meet at an opening
// angle of 100 degrees. The apex (the groove's deepest point, at the smallest z)
// swings +-3 % of ROI_DX_MM around the middle of the x range (period 20 s) and
// the depth varies as (0.24 +- 0.03) ROI_DZ_MM (period 13 s); the phases follow
// the seed. With the default calibration (-250..250, 58..558) the apex moves over
// x -15..15 at z 273..303 and the top lies at z 408.
//
// Calibration is linear onto the whole 2048 x 1024 sensor: column u sees
// x = ROI_X_MM + (u + 0.5) ROI_DX_MM / 2048, and z maps to the row
// (z - ROI_Z_MM) 1024 / ROI_DZ_MM.
//
// Every z carries Gaussian noise (0.15 mm) and three short dropouts move along
// the line twice a second; all of it is a function of seed and time.

constexpr int kSensorWidth = 2048;
constexpr int kSensorHeight = 1024;

// What of the sensor's settings the scene depends on.
struct SceneSettings {
    int roiX = 0, roiY = 0, roiDx = kSensorWidth, roiDy = kSensorHeight;
    int subSample = 0; // every 2^subSample-th column and row
    double mmX = -250, mmZ = 58, mmDx = 500, mmDz = 500;
    bool laserOn = true;
    double laserPeak = 170; // brightness of the line on the top face, above the background
    double noiseGain = 1;   // scales the background noise with the gain
    int threshold = 48;     // the line is found where it is at least this bright

    int step() const { return 1 << (subSample < 0 ? 0 : subSample > 2 ? 2 : subSample); }
    int columns() const { return roiDx / step(); }
    int rows() const { return roiDy / step(); }
    int columnOf(int index) const { return roiX + index * step(); }
    int rowOf(int index) const { return roiY + index * step(); }

    // Brightness of the line for a gain and an exposure time: 170 at the
    // default gain 64 and 1000 us; 255 and above saturate.
    static double peakFor(int gain, double exposureUs);
};

struct SceneGeometry {
    static constexpr double kLeftFaceDeg = 35;
    static constexpr double kRightFaceDeg = 45;
    static constexpr double kOpeningDeg = 180 - kLeftFaceDeg - kRightFaceDeg;

    double apexX = 0, apexZ = 0, topZ = 0;

    double surfaceZ(double x) const;
    // Fraction of the light each face sends back: top, left face, right face.
    double reflectivity(double x) const;
};

// The laser line as the sensor sees it: one entry per sampled column of the
// pixel region.
struct LaserLine {
    int xStart = 0; // first sensor column
    int xStep = 1;
    std::vector<float> row;        // centre row of the line, sub-pixel
    std::vector<float> peak;       // brightness above the background; 0 where no light comes back
    std::vector<uint8_t> found;    // 1 where the sensor extracts a point
    std::vector<float> xMm, zMm;   // calibrated point; z is NaN where none was found

    int count() const { return int(row.size()); }
};

// Pure: the same seed, time and settings always give the same line and image.
class SensorScene {
public:
    explicit SensorScene(uint64_t seed);

    SceneGeometry geometryAt(double seconds, const SceneSettings& settings) const;
    LaserLine laserLine(double seconds, const SceneSettings& settings) const;

    // The 8-bit image of the pixel region (columns() x rows(), row after row)
    // showing the line on a dark, noisy background.
    void renderImage(const LaserLine& line, const SceneSettings& settings, double seconds,
                     std::vector<uint8_t>& pixels) const;
    // 255 where a pixel reaches the threshold, 0 elsewhere.
    static void binarize(std::vector<uint8_t>& pixels, int threshold);

    static constexpr double kNoiseMm = 0.15;
    static constexpr double kLineSigmaRows = 1.3;
    static constexpr int kBackgroundLevel = 4;

private:
    uint64_t seed_;
    double apexPhase_, depthPhase_;
};
