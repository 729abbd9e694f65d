#include "tavilon.h"

#include "ui_tavilon.h"

#include <QComboBox>

void Tavilon::loadRegistry()
{
    registry.load();
    profilePlot->lastProfileRanges = registry.readRanges();
}

void Tavilon::refreshSensorLists()
{
    sensorComboBox->clear();
    ui->lWSensorList->clear();
    sensorComboBox->addItems(registry.sensorNames());
    ui->lWSensorList->addItems(registry.sensorNames());
}

void Tavilon::addSensor()
{
    NewSensorEntry entry;
    entry.name = ui->lESensorName->text();
    entry.addressParts = {ui->lEIPAddress1->text(), ui->lEIPAddress2->text(), ui->lEIPAddress3->text(),
                          ui->lEIPAddress4->text()};
    entry.port = ui->sBPort->value();
    applyRegistryChange(registry.addSensor(entry));
}

void Tavilon::removeSensor()
{
    applyRegistryChange(registry.removeSensor(ui->lWSensorList->currentRow()));
}

void Tavilon::displayInfo()
{
    const SensorEntryAddress entry = registry.entryAddress(ui->lWSensorList->currentRow());
    ui->lEIP->setText(entry.address);
    ui->lEPort->setText(entry.port);
}

void Tavilon::applyRegistryChange(const RegistryChange& change)
{
    if (change.changed) {
        refreshSensorLists();
        ui->lWSensorList->setCurrentRow(change.currentRow);
        displayInfo();
    }
    showMessage(change.message);
}
