#include "tavilon.h"

#include "ui_tavilon.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The registry list shows its names whole up to this width, and scrolls
// sideways beyond.
constexpr int kSensorListMinimumWidth = 120;
constexpr int kSensorListMaximumWidth = 320;
// The tool bar's list keeps one width whatever the names, so that a long
// name cannot push the tool bars behind it out of the window; its popup and
// its tip show the whole name.
constexpr int kSensorComboCharacters = 12;

} // namespace

void Tavilon::loadRegistry()
{
    registry.load();
    profilePlot->lastProfileRanges = registry.readRanges();
}

void Tavilon::refreshSensorLists()
{
    // The caller chooses the row; the lists follow each other from there.
    const QSignalBlocker comboQuiet(sensorComboBox);
    const QSignalBlocker listQuiet(ui->lWSensorList);
    sensorComboBox->clear();
    ui->lWSensorList->clear();
    const QStringList& names = registry.sensorNames();
    sensorComboBox->addItems(names);
    ui->lWSensorList->addItems(names);

    const QFontMetrics metrics(ui->lWSensorList->font());
    int widest = 0;
    for (int i = 0; i < names.size(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(names[i]));
        sensorComboBox->setItemData(i, names[i], Qt::ToolTipRole);
    }
    const int listChrome = 2 * ui->lWSensorList->frameWidth() + ui->lWSensorList->verticalScrollBar()->sizeHint().width()
                         + metrics.averageCharWidth() * 2;
    ui->lWSensorList->setMinimumWidth(
        std::clamp(widest + listChrome, kSensorListMinimumWidth, kSensorListMaximumWidth));
    sensorComboBox->view()->setMinimumWidth(widest + listChrome);
}

void Tavilon::prepareSensorLists()
{
    sensorComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sensorComboBox->setMinimumContentsLength(kSensorComboCharacters);
    // Both lists name the same entries; choosing in one shows it in the other.
    connect(sensorComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), ui->lWSensorList,
            QOverload<int>::of(&QListWidget::setCurrentRow));
    connect(ui->lWSensorList, &QListWidget::currentRowChanged, this, [this](int row) {
        // While connected the tool bar keeps naming the sensor in use.
        if (sensorComboBox->isEnabled() && row >= 0)
            sensorComboBox->setCurrentIndex(row);
    });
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
