/*
 * Turns the sensor scene into the bytes of data frame payloads for one run. The constructor copies
 * the sensor parameters into SceneSettings and the two product regions, and keeps a reference to
 * the scene, which must outlive the generator. frame caches one rendered payload, renders again
 * only once scene time has moved by kRenderIntervalS, and writes each caller's Cnt into the cached
 * bytes. foreignFrame renders a fresh payload on every call and leaves that cache alone.
 * payloadFor builds the payload for every DataMode.
 */
#include "framegenerator.h"

#include "framecodec.h"
#include "framelayout.h"

#include <algorithm>
#include <cmath>

FrameGenerator::FrameGenerator(const SensorScene& scene, const SensorParameterSet& sensor,
                               const ProductParameterSet& product)
    : scene_(scene)
    , settings_(sceneSettings(sensor))
    , dataMode_(sensor.DataMode)
    , integerFormat_(sensor.Algorithm == 0)
    , threshold_(sensor.RlcThresh)
{
    productRegions(product, regions_);
}

SceneSettings FrameGenerator::sceneSettings(const SensorParameterSet& sensor)
{
    SceneSettings settings;
    settings.roiX = sensor.ROI_X_PIX;
    settings.roiY = sensor.ROI_Y_PIX;
    settings.roiDx = sensor.ROI_DX_PIX;
    settings.roiDy = sensor.ROI_DY_PIX;
    settings.subSample = sensor.SubSample;
    settings.mmX = sensor.ROI_X_MM;
    settings.mmZ = sensor.ROI_Z_MM;
    // Millimetre sizes are held at 1 or more, so a zero or negative ROI size in the parameters
    // becomes 1.
    settings.mmDx = std::max(sensor.ROI_DX_MM, 1);
    settings.mmDz = std::max(sensor.ROI_DZ_MM, 1);
    settings.laserOn = sensor.LaserMode != 0;
    settings.threshold = sensor.RlcThresh;
    // GainVal 64 gives a noise gain of 1.0, and 128 gives 2.0.
    settings.noiseGain = sensor.GainVal / 64.0;
    switch (sensor.ExposureMode) {
    case 1: // automatic: the shutter is chosen to bring the line to the target
        // The automatic shutter value is taken as the peak itself, and no gain means no line:
        // GainVal 0 gives peak 0.
        settings.laserPeak = sensor.GainVal > 0 ? sensor.AutoShutterVal : 0;
        break;
    case 2: // double: the longer of the two exposures dominates
        settings.laserPeak = SceneSettings::peakFor(sensor.GainVal,
                                                    std::max(sensor.DoubleShutter1, sensor.DoubleShutter2));
        break;
    default:
        settings.laserPeak = SceneSettings::peakFor(sensor.GainVal, sensor.ShutterTime);
        break;
    }
    return settings;
}

void FrameGenerator::productRegions(const ProductParameterSet& product, ProductRegion regions[2])
{
    for (int g = 0; g < 2; ++g) {
        ProductRegion& region = regions[g];
        region.x0 = product.PolygonPointX[g][0];
        region.z0 = product.PolygonPointZ[g][0];
        region.x1 = product.PolygonPointX[g][1];
        region.z1 = product.PolygonPointZ[g][1];
        region.minPoints = product.MinNrLaserPoints[g];
        region.phiMin = product.PhiMin[g];
        region.phiMax = product.PhiMax[g];
    }
}

void FrameGenerator::setProduct(const ProductParameterSet& product)
{
    productRegions(product, regions_);
    // The product result is part of the cached payload, so the next frame must render again with
    // the new regions.
    rendered_ = false;
}

const std::vector<uint8_t>& FrameGenerator::frame(uint32_t cnt, double seconds)
{
    // fabs also renders again when scene time goes backwards. With renderedAt_ 1.000, a call at
    // 1.004 reuses the payload and one at 1.010 renders anew.
    if (!rendered_ || std::fabs(seconds - renderedAt_) >= kRenderIntervalS)
        render(seconds);
    // The cached payload is rendered with Cnt 0. Each caller's Cnt is written over it, and only
    // into payloads of at least 12 bytes.
    if (payload_.size() >= 12)
        wire::putU32(&payload_[PayloadWord::Cnt], cnt);
    return payload_;
}

void FrameGenerator::render(double seconds)
{
    payload_ = payloadFor(dataMode_, 0, seconds);
    rendered_ = true;
    renderedAt_ = seconds;
}

std::vector<uint8_t> FrameGenerator::foreignFrame(uint32_t cnt, double seconds)
{
    // Images meet a profile, profiles a product frame, products a profile.
    int other = DataMode::MillimetreProfile;
    if (dataMode_ == DataMode::PixelProfile || dataMode_ == DataMode::PixelProfileBytes
        || dataMode_ == DataMode::MillimetreProfile)
        other = DataMode::ProductResult;
    return payloadFor(other, cnt, seconds);
}

std::vector<uint8_t> FrameGenerator::payloadFor(int dataMode, uint32_t cnt, double seconds)
{
    const LaserLine line = scene_.laserLine(seconds, settings_);
    const int count = line.count();

    switch (dataMode) {
    case DataMode::SensorImage:
    case DataMode::BinaryImage:
        scene_.renderImage(line, settings_, seconds, pixels_);
        // pixels_ is reused between frames; a binary image thresholds that same buffer in place.
        if (dataMode == DataMode::BinaryImage)
            SensorScene::binarize(pixels_, threshold_);
        return FrameEncoder::image(dataMode, cnt, settings_.columns(), settings_.rows(), pixels_.data());

    case DataMode::PixelProfile:
    case DataMode::PixelProfileBytes: {
        std::vector<int16_t> zInt;
        std::vector<float> zFloat;
        std::vector<uint8_t> brightness(size_t(count), 0);
        if (integerFormat_)
            zInt.resize(size_t(count));
        else
            zFloat.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            const bool found = line.found[size_t(i)] != 0;
            const float row = line.row[size_t(i)];
            if (integerFormat_)
                zInt[size_t(i)] = found ? int16_t(std::lround(row * 16)) : int16_t(-1);
            else
                zFloat[size_t(i)] = found ? row : -1.0f;
            if (found)
                brightness[size_t(i)] = uint8_t(std::min(255.0, std::round(SensorScene::kBackgroundLevel
                                                                         + double(line.peak[size_t(i)]))));
        }
        return FrameEncoder::pixelProfile(dataMode, cnt, integerFormat_, line.xStart, line.xStep, count,
                                          zInt.data(), zFloat.data(), brightness.data());
    }

    case DataMode::MillimetreProfile:
        return FrameEncoder::millimetreProfile(cnt, count, line.xMm.data(), line.zMm.data());

    case DataMode::ProductResult:
    // Any DataMode not listed above also yields a product frame.
    default: {
        const ProductResult result = ProductEvaluator::evaluate(line.xMm.data(), line.zMm.data(), count, regions_);
        return FrameEncoder::product(cnt, count, line.xMm.data(), line.zMm.data(), result.text());
    }
    }
}
