#pragma once

#include "productevaluator.h"
#include "productparameterset.h"
#include "sensorparameterset.h"
#include "sensorscene.h"

#include <cstdint>
#include <vector>

// Data frame payloads of one run, in the run's DataMode:
//   1  the 8-bit image of the pixel region, (ROI_DX_PIX x ROI_DY_PIX) >> SubSample;
//   6  the same image thresholded at RlcThresh to 0 / 255;
//   2  one z per sampled column: the line's sensor row in 1/16 pixel as int16
//      (Algorithm 0) or in pixels as float (Algorithm 1), -1 where none was found;
//      x start ROI_X_PIX, x step 2^SubSample;
//   3  as 2, plus per point the line's peak brightness (0 where none was found);
//   4  (x, z) in millimetres per sampled column, z NaN where none was found;
//   9  the points of 4 and the result of the angle evaluation over the product
//      regions.
// At high rates the scene is rendered at most every kRenderIntervalS of scene
// time; frames in between repeat it with their own Cnt.
class FrameGenerator {
public:
    static constexpr double kRenderIntervalS = 0.010;

    FrameGenerator(const SensorScene& scene, const SensorParameterSet& sensor,
                   const ProductParameterSet& product);

    int dataMode() const { return dataMode_; }
    void setProduct(const ProductParameterSet& product);

    // The payload of the frame with this Cnt at this scene time; valid until the next call.
    const std::vector<uint8_t>& frame(uint32_t cnt, double seconds);
    // A frame of another DataMode, one the receiver of this run's frames refuses.
    std::vector<uint8_t> foreignFrame(uint32_t cnt, double seconds);

    static SceneSettings sceneSettings(const SensorParameterSet& sensor);
    static void productRegions(const ProductParameterSet& product, ProductRegion regions[2]);

private:
    void render(double seconds);
    std::vector<uint8_t> payloadFor(int dataMode, uint32_t cnt, double seconds);

    const SensorScene& scene_;
    SceneSettings settings_;
    int dataMode_;
    bool integerFormat_;
    int threshold_;
    ProductRegion regions_[2];

    std::vector<uint8_t> payload_;
    bool rendered_ = false;
    double renderedAt_ = 0;
    std::vector<uint8_t> pixels_;   // scratch
};
