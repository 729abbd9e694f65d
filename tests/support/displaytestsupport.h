#pragma once

// For tests that run on a real display (under Xvfb) in the sanitizer build.
//
// Two libraries below the toolkit keep memory to the end: the session bus
// client, and the software OpenGL driver, which holds memory of every context
// until it is unloaded, and then nobody can name it. Kept loaded, the driver's
// allocations can be told apart from ours in the leak report.

#include "opengldriver.h"

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:/dri/\n";
}
