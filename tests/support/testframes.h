#pragma once

// Frames as the acquisition worker fills them, for the tests and benchmarks
// that hand frames to the views and the window.

#include "frame.h"

#include <QByteArray>
#include <QVector>

// width x height gray values, row after row.
FramePtr imageFrame(const unsigned char* pixels, int width, int height);
// A profile of float points, as a millimetre profile (DataMode 4) is sent.
FramePtr floatProfileFrame(const QVector<float>& x, const QVector<float>& z,
                           int dataMode = DataMode::MillimetreProfile);
// A product result: its points and its result text.
FramePtr productFrame(const QVector<float>& x, const QVector<float>& z, const QByteArray& text);
