// The floors of the benchmark: publishes pairs with nothing but the bare JNI
// sequence a publishing native cannot avoid (two NewStringUTF, one
// CallVoidMethod of setPropertyValue, ExceptionCheck, two DeleteLocalRef per
// pair); replays the vendor calls a native made, as the simulated library's
// journal recorded them, bare through each vendor library's own entry
// points; and reads the process's malloc heap for the native heap figures.
#include <dlfcn.h>
#include <jni.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "snia/hbaapi.h"

namespace {

// Pairs as the bench packs them: per pair one byte naming the collection
// (0, 1, 2), the key and its zero byte, the value and its zero byte.
jint publish(JNIEnv *env, jobjectArray collections, jobject pairs, jint count) {
    const char *at = static_cast<const char *>(env->GetDirectBufferAddress(pairs));
    const jlong size = env->GetDirectBufferCapacity(pairs);
    if (at == nullptr || size < 0) return -1;
    const char *const end = at + size;
    jclass cls = env->FindClass("com/corvexa/common/sanutil/PropertyCollection");
    if (cls == nullptr) return -1;
    jmethodID set = env->GetMethodID(cls, "setPropertyValue", "(Ljava/lang/String;Ljava/lang/String;)V");
    env->DeleteLocalRef(cls);
    if (set == nullptr) return -1;
    jobject targets[3];
    for (jsize i = 0; i < 3; ++i) targets[i] = env->GetObjectArrayElement(collections, i);
    jint published = 0;
    for (; published < count && at < end; ++published) {
        const unsigned which = static_cast<unsigned char>(*at++);
        const char *key = at;
        at += strnlen(at, end - at) + 1;
        const char *value = at;
        at += strnlen(at, end - at) + 1;
        if (which > 2 || at > end) break;
        // The bare sequence of one pair.
        jstring k = env->NewStringUTF(key);
        jstring v = env->NewStringUTF(value);
        env->CallVoidMethod(targets[which], set, k, v);
        const bool thrown = env->ExceptionCheck();
        env->DeleteLocalRef(k);
        env->DeleteLocalRef(v);
        if (thrown) break;
    }
    for (jobject t : targets) env->DeleteLocalRef(t);
    return published;
}

// ---- the vendor calls of a native, replayed bare ----

enum class Op {
    RegisterLibrary, GetVersion, LoadLibrary, FreeLibrary, GetNumberOfAdapters, GetAdapterName, OpenAdapter,
    CloseAdapter, GetAdapterAttributes, GetAdapterPortAttributes, GetPortStatistics, GetDiscoveredPortAttributes,
    RefreshInformation, SendCTPassThru,
};
const std::pair<const char *, Op> kOps[] = {
    {"RegisterLibrary", Op::RegisterLibrary},
    {"GetVersion", Op::GetVersion},
    {"LoadLibrary", Op::LoadLibrary},
    {"FreeLibrary", Op::FreeLibrary},
    {"GetNumberOfAdapters", Op::GetNumberOfAdapters},
    {"GetAdapterName", Op::GetAdapterName},
    {"OpenAdapter", Op::OpenAdapter},
    {"CloseAdapter", Op::CloseAdapter},
    {"GetAdapterAttributes", Op::GetAdapterAttributes},
    {"GetAdapterPortAttributes", Op::GetAdapterPortAttributes},
    {"GetPortStatistics", Op::GetPortStatistics},
    {"GetDiscoveredPortAttributes", Op::GetDiscoveredPortAttributes},
    {"RefreshInformation", Op::RefreshInformation},
    {"SendCTPassThru", Op::SendCTPassThru},
};

// The response room the library gives every CT request: one CT IU.
constexpr size_t kCtResponseSize = 16 + 4096;

// One journal line. The replay is for the benchmark's own libraries, whose
// adapter names have no blanks.
struct Call {
    Op op{};
    unsigned long a = 0, b = 0, d = 0;  // handle, index or size, as the line has them
    std::string name;                   // OpenAdapter's
    std::vector<unsigned char> bytes;   // SendCTPassThru's request
};

struct Library {
    std::string path;
    std::vector<Call> calls;
};

struct Script {
    std::vector<Library> libraries;
};

bool hexBytes(const std::string &text, std::vector<unsigned char> *out) {
    if (text.size() % 2 != 0) return false;
    for (size_t k = 0; k < text.size(); k += 2) {
        unsigned int byte;
        if (sscanf(text.c_str() + k, "%2x", &byte) != 1) return false;
        out->push_back(static_cast<unsigned char>(byte));
    }
    return true;
}

// One journal line as a call; false for a line of another operation (the
// replay would be less than the native's work) or a malformed one.
bool parseCall(const std::string &line, Call *call) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    bool known = false;
    for (const auto &entry : kOps)
        if (op == entry.first) {
            call->op = entry.second;
            known = true;
        }
    if (!known) return false;
    switch (call->op) {
    case Op::OpenAdapter: {
        std::string arrow;
        return static_cast<bool>(words >> call->name >> arrow >> call->a) && arrow == "->";
    }
    case Op::SendCTPassThru: {
        std::string hex;
        return static_cast<bool>(words >> call->a >> call->b >> hex) && hexBytes(hex, &call->bytes) &&
               call->bytes.size() == call->b;
    }
    case Op::GetAdapterName:
    case Op::CloseAdapter:
    case Op::GetAdapterAttributes:
    case Op::RefreshInformation:
        return static_cast<bool>(words >> call->a);
    case Op::GetAdapterPortAttributes:
    case Op::GetPortStatistics:
        return static_cast<bool>(words >> call->a >> call->b);
    case Op::GetDiscoveredPortAttributes:
        return static_cast<bool>(words >> call->a >> call->b >> call->d);
    default:
        return true;
    }
}

Script *prepare(JNIEnv *env, jobjectArray paths, jobjectArray journals, std::string *why) {
    const jsize n = env->GetArrayLength(paths);
    if (env->GetArrayLength(journals) != n) return nullptr;
    Script *script = new Script();
    for (jsize i = 0; i < n; ++i) {
        Library library;
        for (int k = 0; k < 2; ++k) {
            jstring text = static_cast<jstring>(env->GetObjectArrayElement(k == 0 ? paths : journals, i));
            const char *chars = text != nullptr ? env->GetStringUTFChars(text, nullptr) : nullptr;
            if (chars != nullptr) {
                if (k == 0) {
                    library.path = chars;
                } else {
                    std::istringstream lines(chars);
                    std::string line;
                    while (std::getline(lines, line)) {
                        Call call;
                        if (!parseCall(line, &call)) *why = line;
                        library.calls.push_back(std::move(call));
                    }
                }
                env->ReleaseStringUTFChars(text, chars);
            }
            if (text != nullptr) env->DeleteLocalRef(text);
        }
        script->libraries.push_back(std::move(library));
    }
    if (!why->empty()) {
        delete script;
        return nullptr;
    }
    return script;
}

// The recorded handle a call names, as the replay's own OpenAdapter gave it.
HBA_HANDLE handleOf(const std::vector<std::pair<unsigned long, HBA_HANDLE>> &open, unsigned long recorded) {
    for (const auto &h : open)
        if (h.first == recorded) return h.second;
    return 0;
}

// The calls of every library in turn: dlopen, the recorded calls through its
// entry points (registration included), dlclose. Returns the calls made, -1
// when a library cannot be loaded or registered.
jint replay(const Script &script) {
    jint made = 0;
    static unsigned char response[kCtResponseSize];
    for (const Library &library : script.libraries) {
        void *lib = dlopen(library.path.c_str(), RTLD_LAZY);
        if (lib == nullptr) return -1;
        HBARegisterLibraryFunc registerLibrary;
        void *symbol = dlsym(lib, "HBA_RegisterLibrary");
        memcpy(&registerLibrary, &symbol, sizeof symbol);
        if (symbol == nullptr) {
            dlclose(lib);
            return -1;
        }
        HBA_ENTRYPOINTS ep;
        memset(&ep, 0, sizeof ep);
        std::vector<std::pair<unsigned long, HBA_HANDLE>> open;
        bool ok = true, registered = false;
        for (const Call &c : library.calls) {
            const HBA_HANDLE h = handleOf(open, c.a);
            // Every entry point comes from the registration, which the
            // journal names first; without it nothing can be called.
            if (!registered && c.op != Op::RegisterLibrary) {
                ok = false;
                break;
            }
            ++made;
            switch (c.op) {
            case Op::RegisterLibrary:
                ok = registered = registerLibrary(&ep) == HBA_STATUS_OK;
                break;
            case Op::GetVersion:
                ep.GetVersionHandler();
                break;
            case Op::LoadLibrary:
                ep.LoadLibraryHandler();
                break;
            case Op::FreeLibrary:
                ep.FreeLibraryHandler();
                break;
            case Op::GetNumberOfAdapters:
                ep.GetNumberOfAdaptersHandler();
                break;
            case Op::GetAdapterName: {
                char name[256];
                ep.GetAdapterNameHandler(static_cast<HBA_UINT32>(c.a), name);
                break;
            }
            case Op::OpenAdapter: {
                char name[256];
                snprintf(name, sizeof name, "%s", c.name.c_str());
                open.emplace_back(c.a, ep.OpenAdapterHandler(name));
                break;
            }
            case Op::CloseAdapter:
                ep.CloseAdapterHandler(h);
                break;
            case Op::GetAdapterAttributes: {
                HBA_ADAPTERATTRIBUTES attrs;
                ep.GetAdapterAttributesHandler(h, &attrs);
                break;
            }
            case Op::GetAdapterPortAttributes: {
                HBA_PORTATTRIBUTES attrs;
                ep.GetAdapterPortAttributesHandler(h, static_cast<HBA_UINT32>(c.b), &attrs);
                break;
            }
            case Op::GetPortStatistics: {
                HBA_PORTSTATISTICS stats;
                ep.GetPortStatisticsHandler(h, static_cast<HBA_UINT32>(c.b), &stats);
                break;
            }
            case Op::GetDiscoveredPortAttributes: {
                HBA_PORTATTRIBUTES attrs;
                ep.GetDiscoveredPortAttributesHandler(h, static_cast<HBA_UINT32>(c.b),
                                                      static_cast<HBA_UINT32>(c.d), &attrs);
                break;
            }
            case Op::RefreshInformation:
                ep.RefreshInformationHandler(h);
                break;
            case Op::SendCTPassThru: {
                // The request is sent from a copy, as a caller's buffer would be.
                unsigned char request[kCtResponseSize];
                const size_t size = c.bytes.size() < sizeof request ? c.bytes.size() : sizeof request;
                memcpy(request, c.bytes.data(), size);
                ep.SendCTPassThruHandler(h, request, static_cast<HBA_UINT32>(size), response, sizeof response);
                break;
            }
            }
            if (!ok) break;
        }
        dlclose(lib);
        if (!ok) return -1;
    }
    return made;
}

jlong mallocHeapBytes(JNIEnv *, jclass) {
    struct mallinfo2 mi = mallinfo2();
    return static_cast<jlong>(mi.uordblks + mi.hblkhd);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_corvexa_bench_Floor_publish(JNIEnv *env, jclass, jobjectArray collections,
                                                            jobject pairs, jint count) {
    return publish(env, collections, pairs, count);
}

JNIEXPORT jlong JNICALL Java_com_corvexa_bench_Floor_mallocHeapBytes(JNIEnv *env, jclass cls) {
    return mallocHeapBytes(env, cls);
}

JNIEXPORT jlong JNICALL Java_com_corvexa_bench_Floor_prepareReplay(JNIEnv *env, jclass, jobjectArray libraries,
                                                                   jobjectArray journals) {
    std::string why;
    Script *script = prepare(env, libraries, journals, &why);
    if (script == nullptr && !why.empty()) fprintf(stderr, "floor: a journal line the replay cannot make: %s\n", why.c_str());
    return reinterpret_cast<jlong>(script);
}

JNIEXPORT jint JNICALL Java_com_corvexa_bench_Floor_replay(JNIEnv *, jclass, jlong script) {
    return script != 0 ? replay(*reinterpret_cast<const Script *>(script)) : -1;
}

JNIEXPORT void JNICALL Java_com_corvexa_bench_Floor_freeReplay(JNIEnv *, jclass, jlong script) {
    delete reinterpret_cast<Script *>(script);
}

}
