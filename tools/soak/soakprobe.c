/* The soak's view of the process's malloc heap: bytes in use in every arena
 * plus the blocks malloc mapped on its own (mallinfo2), or under a sanitizer,
 * whose allocator mallinfo2 does not see, the bytes its allocator has handed
 * out and not taken back. */
#include <jni.h>
#include <malloc.h>
#include <stddef.h>

size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));

JNIEXPORT jlong JNICALL Java_com_corvexa_soak_Soak_mallocInUse(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    if (__sanitizer_get_current_allocated_bytes != NULL) return (jlong)__sanitizer_get_current_allocated_bytes();
    struct mallinfo2 m = mallinfo2();
    return (jlong)(m.uordblks + m.hblkhd);
}
