#pragma once

#include <QString>

// A file dialog an operation asks the window for. The answer is the chosen
// path, or an empty text when the operator cancels.
struct FileDialogRequest {
    enum Kind { Open, Save };

    Kind kind = Open;
    QString title;
    QString startPath;   // folder, or a file name to preselect
    QString filter;
};
