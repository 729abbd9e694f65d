#pragma once

#include <QString>

// A message box an operation asks the window to show. The window shows it as
// it stands; kind None means there is nothing to show. About is the toolkit's
// about box (title and text only).
struct OperatorMessage {
    enum Kind { None, Information, Critical, About };

    Kind kind = None;
    QString title;
    QString text;
    QString informativeText;   // optional second paragraph under the text

    bool isNone() const { return kind == None; }
};
