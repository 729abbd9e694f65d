#pragma once

// The software OpenGL driver holds memory of every context until it is
// unloaded, and then nobody can name it in a leak report. Kept loaded, its
// allocations can be told apart from ours. Call once an OpenGL context exists.

#include <cstring>
#include <dlfcn.h>
#include <link.h>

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
