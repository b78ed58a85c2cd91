/* The soak's view of the process's malloc heap: bytes in use in every arena
 * plus the blocks malloc mapped on its own (mallinfo2). */
#include <jni.h>
#include <malloc.h>

JNIEXPORT jlong JNICALL Java_com_corvexa_soak_Soak_mallocInUse(JNIEnv *env, jclass cls) {
    (void)env;
    (void)cls;
    struct mallinfo2 m = mallinfo2();
    return (jlong)(m.uordblks + m.hblkhd);
}
