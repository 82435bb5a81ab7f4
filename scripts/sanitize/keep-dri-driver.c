// Preloaded into the sanitized test run only. Mesa's DRI driver keeps
// allocations that only its own globals point to, and libGLX unloads it at
// exit, before LeakSanitizer looks: the allocations then read as leaks from
// an unknown module, which no suppression can name. Keeping the driver
// loaded leaves them reachable, as they are while the process runs.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle)
{
    static int (*next)(void*);
    if (!next)
        next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && strstr(map->l_name, "/dri/"))
        return 0;
    return next(handle);
}
