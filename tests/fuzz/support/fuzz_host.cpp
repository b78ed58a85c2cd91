/*
 * Builds a JNI function table by hand whose entries work on plain C++ objects, so code under test
 * can run against a JNIEnv without a JVM. Strings join a set in newStringUtf and leave it in
 * deleteLocalRef; character copies join another in getStringUtfChars and leave it in
 * releaseStringUtfChars, so a misuse aborts at the call that makes it. hostReset empties both sets
 * before an input, and hostCheckBalanced afterwards reports what is left. The sets are plain
 * globals without locks, so calls must come from one thread at a time.
 */
#include "fuzz_host.h"

#include <cstdarg>
#include <cstring>
#include <set>

#include "fuzz_support.h"

namespace cxsfuzz {

namespace {

// Every object the stand-in hands out; its address is the reference.
struct Object {
    enum Kind { Class, Collection, String } kind;
    std::string text;  // a string's modified UTF-8
};

// The order is fixed: findClass pairs its names with these entries by index, and isInstanceOf
// compares against entries 2 and 3.
Object g_classes[4] = {{Object::Class, "list"}, {Object::Class, "map"}, {Object::Class, "pc"},
                       {Object::Class, "string"}};
Object g_collection = {Object::Collection, ""};
std::set<Object *> g_strings;        // alive
std::set<const char *> g_charCopies;  // handed out, not released
char g_method;  // only its address: every method ID

Object *object(jobject ref) { return reinterpret_cast<Object *>(ref); }
jobject ref(Object *o) { return reinterpret_cast<jobject>(o); }

Object *liveString(jobject s) {
    Object *o = object(s);
    // Looks up the address alone, so a stale reference is reported before anything reads the freed
    // object.
    FUZZ_CHECK(g_strings.count(o) == 1, "a string reference that is not alive was used");
    return o;
}

jboolean exceptionCheck(JNIEnv *) { return JNI_FALSE; }

jclass findClass(JNIEnv *, const char *name) {
    const char *const names[4] = {"java/util/List", "java/util/Map", "com/corvexa/common/sanutil/PropertyCollection",
                                  "java/lang/String"};
    for (int i = 0; i < 4; ++i)
        if (strcmp(name, names[i]) == 0) return reinterpret_cast<jclass>(&g_classes[i]);
    FUZZ_CHECK(false, "look-up of a class the host stand-in does not know");
}

jmethodID getMethodId(JNIEnv *, jclass, const char *, const char *) { return reinterpret_cast<jmethodID>(&g_method); }

jboolean isInstanceOf(JNIEnv *, jobject obj, jclass cls) {
    const Object *c = object(cls);
    const Object *o = object(obj);
    // The collection is recognised by address and belongs to the third class alone; a test against
    // the list or map class falls through to false.
    if (c == &g_classes[2]) return o == &g_collection ? JNI_TRUE : JNI_FALSE;
    if (c == &g_classes[3]) return o->kind == Object::String ? JNI_TRUE : JNI_FALSE;
    return JNI_FALSE;
}

jstring newStringUtf(JNIEnv *, const char *text) {
    FUZZ_CHECK(text != nullptr, "NewStringUTF of a null text");
    FUZZ_CHECK(isModifiedUtf8(text), "a text handed to the JVM is not modified UTF-8");
    Object *s = new Object{Object::String, text};
    g_strings.insert(s);
    return reinterpret_cast<jstring>(s);
}

void deleteLocalRef(JNIEnv *, jobject obj) {
    Object *o = object(obj);
    // The collection and the classes are static objects, so deleting a reference to them does
    // nothing and may be repeated. What remains must be a heap string.
    if (o == &g_collection) return;
    if (o >= g_classes && o < g_classes + 4) return;
    FUZZ_CHECK(g_strings.erase(o) == 1, "DeleteLocalRef of a string that is not alive (deleted twice?)");
    delete o;
}

void callVoidMethodV(JNIEnv *, jobject obj, jmethodID, va_list args) {
    FUZZ_CHECK(object(obj) == &g_collection, "a method called on something that is not the collection");
    // setPropertyValue(key, value): both must be strings still alive.
    liveString(va_arg(args, jstring));
    liveString(va_arg(args, jstring));
}

// The C++ wrapper of JNIEnv calls the va_list entry, a call through the table may use this one;
// both end in the same checks.
void callVoidMethod(JNIEnv *env, jobject obj, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    callVoidMethodV(env, obj, method, args);
    va_end(args);
}

const char *getStringUtfChars(JNIEnv *, jstring s, jboolean *isCopy) {
    const std::string &text = liveString(s)->text;
    char *copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    g_charCopies.insert(copy);
    if (isCopy) *isCopy = JNI_TRUE;
    return copy;
}

void releaseStringUtfChars(JNIEnv *, jstring s, const char *chars) {
    // The string must outlive its characters: deleting the reference first and releasing the
    // characters afterwards fails here.
    liveString(s);
    FUZZ_CHECK(g_charCopies.erase(chars) == 1, "characters released that were not handed out (released twice?)");
    delete[] chars;
}

JNINativeInterface_ makeTable() {
    JNINativeInterface_ t;
    memset(&t, 0, sizeof t);
    t.ExceptionCheck = exceptionCheck;
    t.FindClass = findClass;
    t.GetMethodID = getMethodId;
    t.IsInstanceOf = isInstanceOf;
    t.NewStringUTF = newStringUtf;
    t.DeleteLocalRef = deleteLocalRef;
    t.CallVoidMethod = callVoidMethod;
    t.CallVoidMethodV = callVoidMethodV;
    t.GetStringUTFChars = getStringUtfChars;
    t.ReleaseStringUTFChars = releaseStringUtfChars;
    return t;
}

}  // namespace

JNIEnv *hostEnv() {
    static const JNINativeInterface_ table = makeTable();
    // Both objects are static because the returned pointer leads to env, and env to table, for the
    // rest of the process.
    static JNIEnv env = {&table};
    return &env;
}

jobject hostPropertyCollection() { return ref(&g_collection); }

void hostReset() {
    // Frees what an unbalanced input left behind, so that it is not held against the next one.
    for (Object *s : g_strings) delete s;
    g_strings.clear();
    for (const char *c : g_charCopies) delete[] c;
    g_charCopies.clear();
}

void hostCheckBalanced() {
    FUZZ_CHECK(g_strings.empty(), "a string made for the host was never deleted");
    FUZZ_CHECK(g_charCopies.empty(), "characters of a host string were never released");
}

}  // namespace cxsfuzz
