// The library's own cost per published pair, without a JVM: updateNative
// runs against a host stand-in whose every JNI function is a stub that
// does nothing (strings are one shared object, a published pair is a
// count), so what is timed is the library and the vendor library alone.
// tools/bench/run runs it with the benchmark's fabric (--modes native).
//
//   cxsbench_owncost LIBRARY WALK_WWN CONTROL_WWN WARMUPS REPEATS
//
// Prints "owncost pairs N control_pairs N walk_us MEDIAN control_us MEDIAN
// ns_per_pair X min_ns_per_pair Y heap_before_bytes B heap_after_bytes A"
// (from the medians, and from the fastest walk and control walk; the malloc
// heap in use after the warm-ups and after the repeats, which in this
// process only the library and the vendor library use). Exit 1 when a walk
// fails or calls a JNI function the stand-in lacks.
#include <dlfcn.h>
#include <jni.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Only addresses matter: every reference the stand-in hands out is one of
// these.
char g_class, g_collection, g_string, g_method, g_object;
const char *g_requested = "";  // the characters of the port WWN string
long g_pairs = 0;

// A function of the table the library was not expected to call.
[[noreturn]] void missing(int slot) {
    fprintf(stderr, "owncost: the library called JNI function slot %d, which the stand-in lacks\n", slot);
    exit(1);
}

jboolean exceptionCheck(JNIEnv *) { return JNI_FALSE; }
jclass findClass(JNIEnv *, const char *) { return reinterpret_cast<jclass>(&g_class); }
jmethodID getMethodId(JNIEnv *, jclass, const char *, const char *) { return reinterpret_cast<jmethodID>(&g_method); }
jboolean isInstanceOf(JNIEnv *, jobject obj, jclass) {
    return obj == reinterpret_cast<jobject>(&g_collection) || obj == reinterpret_cast<jobject>(&g_string);
}
jstring newStringUtf(JNIEnv *, const char *) { return reinterpret_cast<jstring>(&g_string); }
void deleteLocalRef(JNIEnv *, jobject) {}
void callVoidMethodV(JNIEnv *, jobject, jmethodID, va_list) { ++g_pairs; }
void callVoidMethod(JNIEnv *, jobject, jmethodID, ...) { ++g_pairs; }
jobject callObjectMethodV(JNIEnv *, jobject, jmethodID, va_list) { return nullptr; }
jboolean callBooleanMethodV(JNIEnv *, jobject, jmethodID, va_list) { return JNI_TRUE; }
jint callIntMethodV(JNIEnv *, jobject, jmethodID, va_list) { return 0; }
jobject newObjectV(JNIEnv *, jclass, jmethodID, va_list) { return reinterpret_cast<jobject>(&g_object); }
const char *getStringUtfChars(JNIEnv *, jstring, jboolean *isCopy) {
    if (isCopy != nullptr) *isCopy = JNI_FALSE;
    return g_requested;
}
void releaseStringUtfChars(JNIEnv *, jstring, const char *) {}
jsize getStringUtfLength(JNIEnv *, jstring) { return static_cast<jsize>(strlen(g_requested)); }
jsize getStringLength(JNIEnv *, jstring) { return static_cast<jsize>(strlen(g_requested)); }
void getStringUtfRegion(JNIEnv *, jstring, jsize start, jsize len, char *buf) {
    memcpy(buf, g_requested + start, static_cast<size_t>(len));
    buf[len] = '\0';
}

// Every slot a trap first, then the stubs over them.
template <int N>
struct Traps {
    static void fill(void **slots) {
        slots[N] = reinterpret_cast<void *>(+[] { missing(N); });
        Traps<N - 1>::fill(slots);
    }
};
template <>
struct Traps<-1> {
    static void fill(void **) {}
};

JNIEnv *standInEnv() {
    static JNINativeInterface_ table;
    constexpr int kSlots = sizeof table / sizeof(void *);
    Traps<kSlots - 1>::fill(reinterpret_cast<void **>(&table));
    table.ExceptionCheck = exceptionCheck;
    table.FindClass = findClass;
    table.GetMethodID = getMethodId;
    table.IsInstanceOf = isInstanceOf;
    table.NewStringUTF = newStringUtf;
    table.DeleteLocalRef = deleteLocalRef;
    table.CallVoidMethod = callVoidMethod;
    table.CallVoidMethodV = callVoidMethodV;
    table.CallObjectMethodV = callObjectMethodV;
    table.CallBooleanMethodV = callBooleanMethodV;
    table.CallIntMethodV = callIntMethodV;
    table.NewObjectV = newObjectV;
    table.GetStringUTFChars = getStringUtfChars;
    table.ReleaseStringUTFChars = releaseStringUtfChars;
    table.GetStringUTFLength = getStringUtfLength;
    table.GetStringLength = getStringLength;
    table.GetStringUTFRegion = getStringUtfRegion;
    static JNIEnv env = {&table};
    return &env;
}

using UpdateNative = jint (*)(JNIEnv *, jobject, jobject, jobject, jobject, jobject, jobject, jstring);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: cxsbench_owncost LIBRARY WALK_WWN CONTROL_WWN WARMUPS REPEATS\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "owncost: %s\n", dlerror());
        return 1;
    }
    auto update = reinterpret_cast<UpdateNative>(
        dlsym(library, "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_updateNative"));
    if (update == nullptr) {
        fprintf(stderr, "owncost: the library has no updateNative\n");
        return 1;
    }
    const int warmups = atoi(argv[4]), repeats = atoi(argv[5]);
    if (warmups < 0 || repeats < 1) return 2;
    JNIEnv *env = standInEnv();
    // OWNCOST_TRACE=N sets the library's trace level, to see why a walk fails.
    if (const char *level = getenv("OWNCOST_TRACE")) {
        using SetOption = jint (*)(JNIEnv *, jobject, jstring);
        auto set = reinterpret_cast<SetOption>(
            dlsym(library, "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setInbandOptionNative"));
        static char option[32];
        snprintf(option, sizeof option, "DEBUGLEVEL=%d", atoi(level));
        g_requested = option;
        if (set != nullptr) set(env, reinterpret_cast<jobject>(&g_object), reinterpret_cast<jstring>(&g_string));
    }
    jobject pc = reinterpret_cast<jobject>(&g_collection);
    // The walk checks the adapters against the table the listing makes.
    using GetAdapters = jint (*)(JNIEnv *, jobject, jobject);
    auto list = reinterpret_cast<GetAdapters>(
        dlsym(library, "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getAdaptersNative"));
    if (list == nullptr || list(env, reinterpret_cast<jobject>(&g_object), reinterpret_cast<jobject>(&g_object)) < 0) {
        fprintf(stderr, "owncost: getAdaptersNative failed\n");
        return 1;
    }
    // OWNCOST_ADAPTERS=K lists the adapters K times more (for an instruction
    // count of getAdaptersNative's own work: the difference of two K).
    if (const char *more = getenv("OWNCOST_ADAPTERS")) {
        for (int k = atoi(more); k > 0; --k)
            if (list(env, reinterpret_cast<jobject>(&g_object), reinterpret_cast<jobject>(&g_object)) < 0) return 1;
    }
    auto walk = [&](const char *wwn, long *pairs) {
        g_requested = wwn;
        g_pairs = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const jint rc = update(env, reinterpret_cast<jobject>(&g_object), pc, pc, reinterpret_cast<jobject>(&g_object),
                               pc, reinterpret_cast<jobject>(&g_object), reinterpret_cast<jstring>(&g_string));
        const auto t1 = std::chrono::steady_clock::now();
        *pairs = g_pairs;
        if (rc != 0) {
            fprintf(stderr, "owncost: updateNative returned %d\n", rc);
            exit(1);
        }
        return std::chrono::duration<double, std::micro>(t1 - t0).count();
    };
    std::vector<double> walks, controls;
    walks.reserve(static_cast<size_t>(repeats));
    controls.reserve(static_cast<size_t>(repeats));
    long pairs = 0, controlPairs = 0;
    size_t heapBefore = 0;
    auto heap = [] {
        const struct mallinfo2 mi = mallinfo2();
        return mi.uordblks + mi.hblkhd;
    };
    for (int i = -warmups; i < repeats; ++i) {
        if (i == 0) heapBefore = heap();
        const double w = walk(argv[2], &pairs);
        const double c = walk(argv[3], &controlPairs);
        if (i < 0) continue;
        walks.push_back(w);
        controls.push_back(c);
    }
    const size_t heapAfter = heap();
    const double walkUs = median(walks), controlUs = median(controls);
    // The fastest repeat too: nothing but the machine makes a walk slower.
    const double fastestUs = *std::min_element(walks.begin(), walks.end());
    const double fastestControlUs = *std::min_element(controls.begin(), controls.end());
    const double perPair = 1000.0 / static_cast<double>(pairs - controlPairs);
    printf("owncost pairs %ld control_pairs %ld walk_us %.1f control_us %.1f ns_per_pair %.1f min_ns_per_pair %.1f "
           "heap_before_bytes %zu heap_after_bytes %zu\n",
           pairs, controlPairs, walkUs, controlUs, (walkUs - controlUs) * perPair,
           (fastestUs - fastestControlUs) * perPair, heapBefore, heapAfter);
    return 0;
}
