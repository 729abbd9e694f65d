#include "tavilon.h"

#include "parametercodec.h"
#include "parameterfile.h"
#include "ui_tavilon.h"

namespace {

enum ExchangeKind { ReadAll = 3, WriteAll = 1 };

} // namespace

// What differs between sensor settings and product parameter files: the
// dialogs' texts and starting file, the set written from the panel, the set
// read back with what it changes on the window, and the dock that names the
// file loaded.
struct Tavilon::ParameterFileKind {
    const char* saveTitle;
    const char* openTitle;
    const char* filter;
    QString Tavilon::*startPath;
    void (*toText)(Tavilon& window, QString& text);
    void (*fromText)(Tavilon& window, QString& text);
    QDockWidget* Ui::Tavilon::*dock;
    QString (*dockTitle)(const QString& path);
};

const Tavilon::ParameterFileKind Tavilon::sensorSettingsFile = {
    QT_TR_NOOP("Save Sensor Settings File"),
    QT_TR_NOOP("Load Sensor Settings File"),
    QT_TR_NOOP("Text files (*.txt)"),
    &Tavilon::defaultSettingsFile,
    [](Tavilon& w, QString& text) {
        w.takeSensorData();
        SensorParameterExchange(w.sensorParameters, WriteAll, text, false);
    },
    [](Tavilon& w, QString& text) {
        SensorParameterExchange(w.sensorParameters, ReadAll, text, true);
        w.showSensorData();
        w.checkGUIEnabled();
    },
    &Ui::Tavilon::dWSettings,
    sensorSettingsDockTitle,
};

const Tavilon::ParameterFileKind Tavilon::productParameterFile = {
    QT_TR_NOOP("Save Product Parameters"),
    QT_TR_NOOP("Load Product Parameter"),
    QT_TR_NOOP("Parameter files (*.txt)"),
    &Tavilon::defaultProductFile,
    [](Tavilon& w, QString& text) {
        w.takeProductData();
        ProductParameterExchange(w.productParameters, WriteAll, text, false);
    },
    [](Tavilon& w, QString& text) {
        ProductParameterExchange(w.productParameters, ReadAll, text, true);
        w.showProductData();
        w.roiTrainer->setRoiTrainState(3);
        w.fitView();
    },
    &Ui::Tavilon::dWProduct,
    productParametersDockTitle,
};

void Tavilon::saveParameterFile(const ParameterFileKind& kind)
{
    const QString path =
        askFileName({FileDialogRequest::Save, tr(kind.saveTitle), this->*kind.startPath, tr(kind.filter)});
    if (path.isEmpty())
        return;
    QString text;
    kind.toText(*this, text);
    QString error;
    if (!writeParameterFile(path, text, &error))
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
}

void Tavilon::openParameterFile(const ParameterFileKind& kind)
{
    const QString path =
        askFileName({FileDialogRequest::Open, tr(kind.openTitle), this->*kind.startPath, tr(kind.filter)});
    if (path.isEmpty())
        return;
    QString text;
    QString error;
    if (!readParameterFile(path, &text, &error)) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
        return;
    }
    StripComments(text);
    kind.fromText(*this, text);
    (ui->*kind.dock)->setWindowTitle(kind.dockTitle(path));
}

void Tavilon::saveSettingsFile()
{
    saveParameterFile(sensorSettingsFile);
}

void Tavilon::openSettingsFile()
{
    openParameterFile(sensorSettingsFile);
}

void Tavilon::exportProductFile()
{
    saveParameterFile(productParameterFile);
}

void Tavilon::importProductFile()
{
    openParameterFile(productParameterFile);
}
