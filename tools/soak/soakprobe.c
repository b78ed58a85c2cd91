/* The soak's native helpers, loaded before the library:
 *
 * - its view of the process's malloc heap: bytes in use in every arena plus
 *   the blocks malloc mapped on its own (mallinfo2), or under a sanitizer,
 *   whose allocator mallinfo2 does not see, the bytes its allocator has
 *   handed out and not taken back;
 * - the sanitizer symbolizer set up before any vendor library is loaded.
 *   GCC's sanitizers symbolize in process: the first symbolization (under
 *   ThreadSanitizer the first race in the JVM, matched against the
 *   suppressions, whenever it comes) reads the debug sections of every
 *   object loaded at that moment and keeps them mapped for good. A copy
 *   the library had loaded just then would stay in /proc/self/maps after
 *   its unload, as if it had leaked. Once set up, the symbolizer never looks
 *   at objects loaded later. */
#include <jni.h>
#include <malloc.h>
#include <stddef.h>

size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));
void __sanitizer_symbolize_pc(void *pc, const char *fmt, char *out, size_t size) __attribute__((weak));

JNIEXPORT jlong JNICALL Java_com_corvexa_soak_Soak_mallocInUse(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    if (__sanitizer_get_current_allocated_bytes != NULL) return (jlong)__sanitizer_get_current_allocated_bytes();
    struct mallinfo2 m = mallinfo2();
    return (jlong)(m.uordblks + m.hblkhd);
}

/* Any symbolization sets the symbolizer up; none without a sanitizer. */
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
    (void)vm;
    (void)reserved;
    if (__sanitizer_symbolize_pc != NULL) {
        char out[256];
        __sanitizer_symbolize_pc((void *)(size_t)&Java_com_corvexa_soak_Soak_mallocInUse, "%F", out, sizeof out);
    }
    return JNI_VERSION_1_8;
}
