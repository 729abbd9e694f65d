// Compiles the generated form once here, so a broken form fails in this
// library and not first in the window that includes it.
#include "ui_tavilon.h"
