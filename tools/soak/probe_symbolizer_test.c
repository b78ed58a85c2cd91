/* Under a sanitizer: a library loaded and unloaded after the soak probe has
 * set the symbolizer up leaves nothing mapped, even when something is
 * symbolized while it is loaded (as a race report in the JVM may be).
 *
 *   probe_symbolizer_test PROBE LIBRARY [--no-probe]
 *
 * With --no-probe the symbolizer is first set up while LIBRARY is loaded:
 * the control case, which must find LIBRARY still mapped after its unload. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

void __sanitizer_symbolize_pc(void *pc, const char *fmt, char *out, size_t size);

/* Prints and counts the lines of /proc/self/maps that map path. */
static int mappedLines(const char *path, const char *when) {
    FILE *maps = fopen("/proc/self/maps", "r");
    if (maps == NULL) return -1;
    char line[4096];
    int n = 0;
    while (fgets(line, sizeof line, maps) != NULL) {
        const char *at = strchr(line, '/');
        if (at == NULL || strncmp(at, path, strlen(path)) != 0 || at[strlen(path)] != '\n') continue;
        printf("%s: %s", when, line);
        ++n;
    }
    fclose(maps);
    return n;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: probe_symbolizer_test PROBE LIBRARY [--no-probe]\n");
        return 2;
    }
    const char *library = argv[2];
    if (argc < 4 || strcmp(argv[3], "--no-probe") != 0) {
        void *probe = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        void *onLoad = probe != NULL ? dlsym(probe, "JNI_OnLoad") : NULL;
        if (onLoad == NULL) {
            fprintf(stderr, "cannot load the probe's JNI_OnLoad: %s\n", dlerror());
            return 2;
        }
        int (*call)(void *, void *);
        memcpy(&call, &onLoad, sizeof call);
        call(NULL, NULL);
    }
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
        return 2;
    }
    if (mappedLines(library, "loaded") <= 0) {
        fprintf(stderr, "%s is loaded but not in /proc/self/maps\n", library);
        return 2;
    }
    char out[256];
    __sanitizer_symbolize_pc((void *)(size_t)&mappedLines, "%F", out, sizeof out);
    dlclose(handle);
    int left = mappedLines(library, "unloaded");
    if (left != 0) {
        printf("%s still mapped after its unload (%d lines)\n", library, left);
        return 1;
    }
    printf("%s unmapped after its unload\n", library);
    return 0;
}
