#include "tavilon.h"

#include "panelenabling.h"
#include "paneltips.h"
#include "productpanel.h"
#include "settingspanel.h"
#include "statusfield.h"
#include "surfacegraph.h"
#include "tooltablemodel.h"
#include "windowstate.h"
#include "ui_tavilon.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>

namespace {

// The settings tab of the 3D view, for offline work.
constexpr int kOfflineSettingsTab = 3;

// The form's white combo boxes paint their lists white, the hovered entry's
// highlight included, as menus do: as plain item lists they take the usual
// highlight back.
const char* const kComboListStyle =
    "selection-background-color: palette(highlight); selection-color: palette(highlighted-text);";

// Read-outs take focus only when clicked (to copy a value): when a capture
// disables the panel, focus must not move into one of them.
const char* const kReadOuts[] = {"lineEdit_AutoShError", "lEAutoTriggerError", "lineEdit", "lEIP", "lEPort"};

void keepPanelsReadable(QWidget* root)
{
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (combo->styleSheet().isEmpty())
            continue;
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        combo->view()->setStyleSheet(QLatin1String(kComboListStyle));
    }
    for (const char* name : kReadOuts) {
        if (auto* field = root->findChild<QLineEdit*>(QLatin1String(name))) {
            field->setFocusPolicy(Qt::ClickFocus);
            // What the sensor worked out is shown, never taken back.
            field->setReadOnly(true);
        }
    }
}

} // namespace

void Tavilon::setupSettingsPanel()
{
    prepareRegistryInputs(this, this);
    prepareSettingsPanel(this);
    keepPanelsReadable(this);
    refreshSensorLists();

    showSensorData();
    checkGUIEnabled();
    showProductData();

    ui->sBNBRLines->setValue(-1);
    ui->lWSensorList->setCurrentRow(0);
    displayInfo();
}

void Tavilon::showSensorData()
{
    ::showSensorData(this, sensorParameters);
    // The ranges come from the sensor, and so do the tips' ranges.
    updatePanelTips(this);
}

void Tavilon::takeSensorData()
{
    ::takeSensorData(this, sensorParameters);
}

void Tavilon::showProductData()
{
    ::showProductData(this, productParameters);
}

void Tavilon::takeProductData()
{
    ::takeProductData(this, productParameters);
}

void Tavilon::checkGUIEnabled()
{
    WindowStateInput input;
    input.mode = currentMode;
    input.displayTab = ui->tWDisplay->currentIndex();
    // The image view comes after the panel at construction.
    input.hasImage = imageDisplay && !imageDisplay->currentImage.isNull();
    input.shownFile = shownFile;
    // The 3D view comes after the panel at construction.
    input.surfaceShown = surfaceGraph && surfaceGraph->selection().source != nullptr;
    input.exposureIndex = ui->cBExposureMode->currentIndex();
    input.triggerIndex = ui->cBTriggerMode->currentIndex();
    input.dataMode = dataModeForSensorModeIndex(ui->cBSensorMode->currentIndex());
    const WindowControls controls = windowControls(input);

    // The one place the rules take effect.
    applyEnabling(this, actionsByName, controls.enabling);
    recordAction->setToolTip(controls.recordToolTip.isEmpty() ? recordToolTip : controls.recordToolTip);
    ui->tabWidget->setTabEnabled(kOfflineSettingsTab, controls.offlineSettingsTab);
    applyStatusField(statusLineEdit, controls.status);
    // The dock comes after the panel at construction.
    if (toolTable)
        toolTable->setLocked(!controls.toolsEditable);
}

void Tavilon::clearProductOverlays()
{
    profilePlot->collapseItems();
    ui->customPlot->replot();
}
