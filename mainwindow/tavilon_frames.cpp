#include "tavilon.h"

#include "fpstext.h"
#include "framelayout.h"
#include "tcpthread.h"
#include "ui_tavilon.h"

#include <QStatusBar>

namespace {

// Gives the frame back to the worker when the slot is done with it, on every
// path: until then the worker reads nothing from the sensor.
class FrameRelease {
public:
    explicit FrameRelease(TcpThread& thread) : thread(thread) {}
    ~FrameRelease() { thread.frameState = 0; }
    FrameRelease(const FrameRelease&) = delete;
    FrameRelease& operator=(const FrameRelease&) = delete;

private:
    TcpThread& thread;
};

} // namespace

void Tavilon::loadImage(unsigned char* ImgBuf, int Width, int Height, float receiveFPS)
{
    const FrameRelease release(*tcpThread);
    // A frame of a run being stopped is dropped unread.
    if (tcpThread->stopFlag)
        return;
    const bool first = imageDisplay->currentImage.isNull();
    imageDisplay->loadImage(ImgBuf, Width, Height);
    ui->statusBar->showMessage(fpsText(receiveFPS));
    // Now there is an image to save.
    if (first)
        checkGUIEnabled();
}

// While recording, the recorder writes every frame on its own thread; this
// slot and the next only draw.
void Tavilon::loadProfile(int* intDataX, short* intDataZ, float* floatDataX, float* floatDataZ, bool isInteger,
                          int points, float receiveFPS)
{
    {
        const FrameRelease release(*tcpThread);
        if (tcpThread->stopFlag)
            return;
        const int dataMode = sensorParameters.DataMode;
        profilePlot->collapseItems();
        profilePlot->showPoints({intDataX, intDataZ, floatDataX, floatDataZ, isInteger, points}, dataMode,
                                MillimetreRoi::of(sensorParameters));
        profilePlot->fitFirstFrame(dataMode);
        ui->customPlot->replot();
        ui->statusBar->showMessage(fpsText(receiveFPS));
    }
}

void Tavilon::loadProduct(float* floatDataX, float* floatDataZ, int points, unsigned char* ProductRes,
                          float receiveFPS)
{
    {
        const FrameRelease release(*tcpThread);
        if (tcpThread->stopFlag)
            return;
        // The text lies in the worker's frame, which is handed back at the end.
        const QByteArray text = copyProductText(ProductRes, Frame::kPointByteCapacity);
        productDisplay->loadProduct({floatDataX, floatDataZ, points, text}, sensorParameters.DataMode,
                                    MillimetreRoi::of(sensorParameters), productParameters,
                                    [this] { takeProductData(); });
        ui->statusBar->showMessage(fpsText(receiveFPS));
    }
}
