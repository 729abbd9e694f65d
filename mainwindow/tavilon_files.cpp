#include "tavilon.h"

#include "parametercodec.h"
#include "parameterfile.h"
#include "ui_tavilon.h"

namespace {

enum ExchangeKind { ReadAll = 3, WriteAll = 1 };

} // namespace

void Tavilon::saveSettingsFile()
{
    const QString path = askFileName({FileDialogRequest::Save, tr("Save Sensor Settings File"), defaultSettingsFile,
                                      tr("Text files (*.txt)")});
    if (path.isEmpty())
        return;
    takeSensorData();
    QString text;
    SensorParameterExchange(sensorParameters, WriteAll, text, false);
    QString error;
    if (!writeParameterFile(path, text, &error))
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
}

void Tavilon::openSettingsFile()
{
    const QString path = askFileName({FileDialogRequest::Open, tr("Load Sensor Settings File"), defaultSettingsFile,
                                      tr("Text files (*.txt)")});
    if (path.isEmpty())
        return;
    QString text;
    QString error;
    if (!readParameterFile(path, &text, &error)) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
        return;
    }
    StripComments(text);
    SensorParameterExchange(sensorParameters, ReadAll, text, true);
    showSensorData();
    checkGUIEnabled();
    ui->dWSettings->setWindowTitle(sensorSettingsDockTitle(path));
}

void Tavilon::exportProductFile()
{
    const QString path = askFileName({FileDialogRequest::Save, tr("Save Product Parameters"), defaultProductFile,
                                      tr("Parameter files (*.txt)")});
    if (path.isEmpty())
        return;
    takeProductData();
    QString text;
    ProductParameterExchange(productParameters, WriteAll, text, false);
    QString error;
    if (!writeParameterFile(path, text, &error))
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
}

void Tavilon::importProductFile()
{
    const QString path = askFileName({FileDialogRequest::Open, tr("Load Product Parameter"), defaultProductFile,
                                      tr("Parameter files (*.txt)")});
    if (path.isEmpty())
        return;
    QString text;
    QString error;
    if (!readParameterFile(path, &text, &error)) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
        return;
    }
    StripComments(text);
    ProductParameterExchange(productParameters, ReadAll, text, true);
    showProductData();
    roiTrainer->setRoiTrainState(3);
    fitView();
    ui->dWProduct->setWindowTitle(productParametersDockTitle(path));
}
