/*
 * Saves and loads sensor settings and product parameter files through one save routine and one
 * open routine. These are driven by two static ParameterFileKind tables. Each table supplies the
 * dialog texts, the member holding the starting path, a function that turns the panel into text, a
 * loader that refreshes the window, and the dock whose title names the loaded file.
 */
#include "tavilon.h"

#include "parametercodec.h"
#include "parameterfile.h"
#include "ui_tavilon.h"

namespace {

// WriteAll is the one value handed to both exchange functions when a panel's set becomes text.
enum ExchangeKind { WriteAll = 1 };

} // namespace

// What differs between sensor settings and product parameter files: the
// dialogs' texts and starting file, the set written from the panel, the set
// read back with what it changes on the window, and the dock that names the
// file loaded.
struct Tavilon::ParameterFileKind {
    const char* saveTitle;
    const char* openTitle;
    const char* filter;
    // This is a member pointer, read through the window when a dialog opens, so the path current
    // at that time is used.
    QString Tavilon::*startPath;
    // The function first takes the panel's values into the window's set, then writes that set into
    // text.
    void (*toText)(Tavilon& window, QString& text);
    // The file loaded into the set (as orvane-record loads it), then shown.
    bool (*load)(Tavilon& window, const QString& path, QString* error);
    // This is a member pointer into the generated UI, resolved through ui only after a load
    // succeeds.
    QDockWidget* Ui::Tavilon::*dock;
    QString (*dockTitle)(const QString& path);
};

// The texts are only marked for translation here; tr translates them each time a dialog opens.
const Tavilon::ParameterFileKind Tavilon::sensorSettingsFile = {
    QT_TR_NOOP("Save Sensor Settings File"),
    QT_TR_NOOP("Load Sensor Settings File"),
    QT_TR_NOOP("Text files (*.txt)"),
    &Tavilon::defaultSettingsFile,
    [](Tavilon& w, QString& text) {
        w.takeSensorData();
        SensorParameterExchange(w.sensorParameters, WriteAll, text, false);
    },
    [](Tavilon& w, const QString& path, QString* error) {
        // On failure the error is set and the panel is left as it was.
        if (!loadSensorSettingsFile(path, w.sensorParameters, error))
            return false;
        w.showSensorData();
        w.checkGUIEnabled();
        return true;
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
    [](Tavilon& w, const QString& path, QString* error) {
        if (!loadProductParameterFile(path, w.productParameters, error))
            return false;
        w.showProductData();
        w.roiTrainer->setRoiTrainState(3);
        w.fitView();
        return true;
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
    // A failed write shows the writer's error; the text made from the panel is dropped.
    if (!writeParameterFile(path, text, &error))
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
}

void Tavilon::openParameterFile(const ParameterFileKind& kind)
{
    const QString path =
        askFileName({FileDialogRequest::Open, tr(kind.openTitle), this->*kind.startPath, tr(kind.filter)});
    if (path.isEmpty())
        return;
    QString error;
    // The dock title changes only after a successful load, so a failed one leaves it naming the
    // file loaded before.
    if (!kind.load(*this, path, &error)) {
        showMessage({OperatorMessage::Critical, tr("Orvane"), error, {}});
        return;
    }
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
