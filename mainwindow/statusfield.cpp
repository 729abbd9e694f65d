/*
 * Turns a connection state, or an opened recording's path, into the text and style sheet of the
 * tool bar's status field. It applies them only when they differ from what the field already
 * shows.
 */
#include "statusfield.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {

struct StatusRow {
    ConnectionStatus status;
    const char* text;
    const char* styleSheet;
};

const char* const kOfflineStyle = "background-color: blue";

// Searched linearly by statusFieldLook(). Offline shares kOfflineStyle with statusFieldForFile(),
// so a recording's name shows in the offline colour.
const StatusRow kRows[] = {
    {ConnectionStatus::Disconnected, QT_TRANSLATE_NOOP("Tavilon", "Disconnected"), "background-color: red"},
    {ConnectionStatus::Connected, QT_TRANSLATE_NOOP("Tavilon", "Connected"), "background-color: green"},
    {ConnectionStatus::Capturing, QT_TRANSLATE_NOOP("Tavilon", "Capturing..."), "background-color: green"},
    {ConnectionStatus::Recording, QT_TRANSLATE_NOOP("Tavilon", "Recording..."), "background-color: green"},
    {ConnectionStatus::Offline, QT_TRANSLATE_NOOP("Tavilon", "Offline"), kOfflineStyle},
};

} // namespace

StatusFieldLook statusFieldLook(ConnectionStatus status)
{
    for (const StatusRow& row : kRows) {
        if (row.status == status)
            return {QCoreApplication::translate("Tavilon", row.text), QLatin1String(row.styleSheet)};
    }
    // A state with no row gives empty text and an empty style.
    return {};
}

StatusFieldLook statusFieldForFile(const QString& path)
{
    // With no "/" in the path, lastIndexOf gives -1 and the whole path is kept; "/data/run.txt"
    // gives "run".
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    name.remove(QStringLiteral(".txt"));
    return {name, QLatin1String(kOfflineStyle)};
}

void applyStatusField(QLineEdit* field, const StatusFieldLook& look)
{
    // A new style sheet restyles the field; the state is applied often.
    if (field->text() == look.text && field->styleSheet() == look.styleSheet)
        return;
    field->setText(look.text);
    // A recording's name is longer than the field: its start is what names it.
    field->setCursorPosition(0);
    field->setStyleSheet(look.styleSheet);
}
