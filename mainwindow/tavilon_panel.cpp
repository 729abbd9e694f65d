#include "tavilon.h"

#include "panelenabling.h"
#include "productpanel.h"
#include "settingspanel.h"
#include "statusfield.h"
#include "ui_tavilon.h"

#include <QAction>
#include <QSpinBox>

void Tavilon::setupSettingsPanel()
{
    prepareRegistryInputs(this, this);
    prepareSettingsPanel(this);
    refreshSensorLists();

    showSensorData();
    checkGUIEnabled();
    showProductData();

    for (QAction* action : {disconnectAction, stopAction, captureAction, recordAction, saveImageAction, writeAction,
                            openDataAction, nextDataAction, previousDataAction, display3DAction, playAction})
        action->setEnabled(false);
    profileSpinBox->setEnabled(false);
    playRateSpinBox->setEnabled(false);

    applyStatusField(statusLineEdit, statusFieldLook(ConnectionStatus::Disconnected));
    ui->sBNBRLines->setValue(-1);
    ui->lWSensorList->setCurrentRow(0);
    displayInfo();
}

void Tavilon::showSensorData()
{
    ::showSensorData(this, sensorParameters);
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
