#include "tavilon.h"

#include "panelenabling.h"
#include "paneltips.h"
#include "productpanel.h"
#include "settingspanel.h"
#include "statusfield.h"
#include "ui_tavilon.h"

#include <QAction>

void Tavilon::setupSettingsPanel()
{
    prepareRegistryInputs(this, this);
    prepareSettingsPanel(this);
    refreshSensorLists();

    showSensorData();
    checkGUIEnabled();
    showProductData();

    for (QAction* action : {disconnectAction, stopAction, captureAction, recordAction, saveImageAction, writeAction,
                            openDataAction, nextDataAction, previousDataAction, display3DAction})
        action->setEnabled(false);

    applyStatusField(statusLineEdit, statusFieldLook(ConnectionStatus::Disconnected));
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
    updatePanelEnabling(this, panelActions, isAcquiring, isConnected);
}
