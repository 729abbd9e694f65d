#pragma once

#include <QPixmap>

struct Frame;

#include <optional>

class CustomView;
class QGraphicsScene;
class QLabel;

// The window's side of the sensor image view: draws a frame into the scene
// (which then holds that one pixmap item), fits the view, reads gray levels.
//
// loadImage reads the caller's buffer only while it runs: the pixmap is a
// converted copy.
class ImageDisplay {
public:
    ImageDisplay(CustomView* view, QGraphicsScene* scene);

    QPixmap currentImage;        // null until the first image
    bool fitFirstImage = true;   // the first image drawn fills the view

    // Width x Height 8-bit gray values, rows Width bytes apart. The first
    // image is fitted with the aspect ratio ignored; later ones keep the
    // user's zoom and scroll position. A frame without pixels changes nothing.
    void loadImage(const unsigned char* ImgBuf, int Width, int Height);
    // A received image frame.
    void loadImage(const Frame& frame);
    // The scene into the view, aspect ratio ignored; zoom factors back to 1.
    void fitView();

    // (11 R + 16 G + 5 B) / 32 of pixel (x, y); none outside the image or
    // before the first one.
    std::optional<int> grayLevel(int x, int y) const;
    // The position always; the gray level, or an empty text where there is none.
    void showGraylevel(int x, int y, QLabel* labelX, QLabel* labelY, QLabel* labelGraylevel) const;

private:
    CustomView* view;
    QGraphicsScene* scene;
};
