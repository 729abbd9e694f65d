#pragma once

#include <QString>

// A message box an operation asks the window to show. The window shows it as
// it stands; kind None means there is nothing to show.
struct OperatorMessage {
    enum Kind { None, Information, Critical };

    Kind kind = None;
    QString title;
    QString text;

    bool isNone() const { return kind == None; }
};
