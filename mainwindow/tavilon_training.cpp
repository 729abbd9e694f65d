/*
 * Forwards the region-training button and the image's mouse events to roiTrainer, which does all
 * the work.
 */
#include "tavilon.h"

#include "ui_tavilon.h"

void Tavilon::pushButton_ROI_KS()
{
    // Any sender other than pBACTrainROI1 selects region 1.
    roiTrainer->pushButton_ROI_KS(sender() == ui->pBACTrainROI1 ? 0 : 1);
}

void Tavilon::mousePressKS(QMouseEvent* event)
{
    roiTrainer->mousePressKS(event);
}

void Tavilon::mouseMoveKS(QMouseEvent* event)
{
    roiTrainer->mouseMoveKS(event);
}

void Tavilon::mouseReleaseKS(QMouseEvent* event)
{
    roiTrainer->mouseReleaseKS(event);
}
