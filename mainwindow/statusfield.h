#pragma once

#include <QString>

class QLineEdit;

// The states the status field of the tool bar shows.
enum class ConnectionStatus { Disconnected, Connected, Capturing, Recording, Offline };

struct StatusFieldLook {
    QString text;
    QString styleSheet;
};

StatusFieldLook statusFieldLook(ConnectionStatus status);

// An opened recording: its file name (after the last "/", every ".txt"
// removed) on the offline colour.
StatusFieldLook statusFieldForFile(const QString& path);

void applyStatusField(QLineEdit* field, const StatusFieldLook& look);
