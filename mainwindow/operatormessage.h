#pragma once

#include <QString>

// A message box an operation asks the window to show. The window shows it as
// it stands; kind None means there is nothing to show. About is the toolkit's
// about box (title and text only). A Question asks before something that
// cannot be taken back; its answer is No unless the operator says Yes.
struct OperatorMessage {
    enum Kind { None, Information, Critical, About, Question };

    Kind kind = None;
    QString title;
    QString text;
    QString informativeText;   // optional second paragraph under the text
    bool withoutParent = false; // a box of its own, not tied to the window

    bool isNone() const { return kind == None; }
};
