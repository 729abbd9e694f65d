#pragma once

// For tests that run on a real display (under Xvfb) in the sanitizer build.
//
// Two libraries below the toolkit keep memory to the end: the session bus
// client, and the software OpenGL driver, which holds memory of every context
// until it is unloaded, and then nobody can name it. Kept loaded, the driver's
// allocations can be told apart from ours in the leak report.

#include <cstring>
#include <dlfcn.h>
#include <link.h>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:/dri/\n";
}

// Call once an OpenGL context exists.
inline void keepOpenGlDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
