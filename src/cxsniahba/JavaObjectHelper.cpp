/*
 * Wraps the JNI calls that native code needs to read and fill Java lists, maps and property
 * collections, and to pass text both ways. The constructor resolves classes and method IDs; a
 * wrapper then checks the object's type, makes the call and lets afterCall() decide whether the
 * result counts. failed_ stays set after the first failure and turns later wrapper calls into
 * defaults such as null or 0, while thrown_ records that a Java exception is waiting for the host.
 * The classes are local references, so a helper belongs to one native call on one thread.
 */
#include "JavaObjectHelper.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "modified_utf8.h"
#include "snia_util_keys.h"
#include "snia_util_trace.h"

namespace {

const char kListClass[] = "java/util/List";
const char kMapClass[] = "java/util/Map";
const char kPcClass[] = "com/corvexa/common/sanutil/PropertyCollection";

// Looked up in this order, all of them, although only a few are called.
constexpr const char *kListMethods[][2] = {
    {"size", "()I"},
    {"isEmpty", "()Z"},
    {"contains", "(Ljava/lang/Object;)Z"},
    {"iterator", "()Ljava/util/Iterator;"},
    {"toArray", "()[Ljava/lang/Object;"},
    {"toArray", "([Ljava/lang/Object;)[Ljava/lang/Object;"},
    {"add", "(Ljava/lang/Object;)Z"},
    {"remove", "(Ljava/lang/Object;)Z"},
    {"containsAll", "(Ljava/util/Collection;)Z"},
    {"addAll", "(Ljava/util/Collection;)Z"},
    {"addAll", "(ILjava/util/Collection;)Z"},
    {"removeAll", "(Ljava/util/Collection;)Z"},
    {"retainAll", "(Ljava/util/Collection;)Z"},
    {"clear", "()V"},
    {"equals", "(Ljava/lang/Object;)Z"},
    {"hashCode", "()I"},
    {"get", "(I)Ljava/lang/Object;"},
    {"set", "(ILjava/lang/Object;)Ljava/lang/Object;"},
    {"add", "(ILjava/lang/Object;)V"},
    {"remove", "(I)Ljava/lang/Object;"},
    {"indexOf", "(Ljava/lang/Object;)I"},
    {"lastIndexOf", "(Ljava/lang/Object;)I"},
    {"listIterator", "()Ljava/util/ListIterator;"},
    {"listIterator", "(I)Ljava/util/ListIterator;"},
    {"subList", "(II)Ljava/util/List;"},
};
constexpr const char *kMapMethods[][2] = {
    {"size", "()I"},
    {"isEmpty", "()Z"},
    {"containsKey", "(Ljava/lang/Object;)Z"},
    {"containsValue", "(Ljava/lang/Object;)Z"},
    {"get", "(Ljava/lang/Object;)Ljava/lang/Object;"},
    {"put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;"},
    {"remove", "(Ljava/lang/Object;)Ljava/lang/Object;"},
    {"putAll", "(Ljava/util/Map;)V"},
    {"clear", "()V"},
    {"keySet", "()Ljava/util/Set;"},
    {"values", "()Ljava/util/Collection;"},
    {"entrySet", "()Ljava/util/Set;"},
    {"equals", "(Ljava/lang/Object;)Z"},
    {"hashCode", "()I"},
};
constexpr const char *kPcMethod[][2] = {{"setPropertyValue", "(Ljava/lang/String;Ljava/lang/String;)V"}};

// lookUpMethods writes one ID per table row, so a row added without a matching slot would be
// written past the end of the member array.
static_assert(std::size(kListMethods) == JavaObjectHelper::LIST_METHODS, "list table and its slots agree");
static_assert(std::size(kMapMethods) == JavaObjectHelper::MAP_METHODS, "map table and its slots agree");

// The indices below are needed at compile time, where strcmp cannot be relied on. "add" and
// "addAll" part at '\0' against 'A' and so differ.
constexpr bool sameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// Position of a method in its look-up table; the table's size when absent,
// which the checks below refuse at compile time.
template <size_t N>
constexpr size_t methodIndex(const char *const (&table)[N][2], const char *name, const char *signature) {
    for (size_t i = 0; i < N; ++i)
        if (sameText(table[i][0], name) && sameText(table[i][1], signature)) return i;
    return N;
}

// Name and signature are matched together because some methods are overloaded: add(Object) is row
// 6 of the list table, add(int, Object) row 18. Rows may move without a change here.
constexpr size_t kListSize = methodIndex(kListMethods, "size", "()I");
constexpr size_t kListIsEmpty = methodIndex(kListMethods, "isEmpty", "()Z");
constexpr size_t kListAdd = methodIndex(kListMethods, "add", "(Ljava/lang/Object;)Z");
constexpr size_t kListGet = methodIndex(kListMethods, "get", "(I)Ljava/lang/Object;");
constexpr size_t kMapPut = methodIndex(kMapMethods, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
static_assert(kListSize < std::size(kListMethods) && kListIsEmpty < std::size(kListMethods) &&
                  kListAdd < std::size(kListMethods) && kListGet < std::size(kListMethods),
              "every list method called is looked up");
static_assert(kMapPut < std::size(kMapMethods), "every map method called is looked up");

// While gRenameFrom is empty no name is replaced. Both strings are shared by all helpers without a
// lock, so change them only while no look-up runs.
std::string gRenameFrom;
std::string gRenameTo;

const char *lookUpName(const char *name) {
    if (!gRenameFrom.empty() && gRenameFrom == name) return gRenameTo.c_str();
    return name;
}

}  // namespace

// Makes look-ups of one class or method name, "<init>" included, ask for another, so that a test
// can provoke a miss. A null name switches this off.
void javaObjectHelperRenameForTest(const char *name, const char *replacement) {
    gRenameFrom = name ? name : "";
    gRenameTo = replacement ? replacement : "";
}

JavaObjectHelper::JavaObjectHelper(JNIEnv *env)
    : env_(env),
      listClass_(nullptr),
      listMethods_(),
      mapClass_(nullptr),
      mapMethods_(),
      pcClass_(nullptr),
      pcSetPropertyValue_(nullptr),
      stringClass_(nullptr),
      adopted_(),
      adoptedCount_(0),
      failed_(false),
      thrown_(false) {
    if (env_ == nullptr) {
        failed_ = true;
        return;
    }
    // An exception the host already has pending must reach it untouched.
    if (env_->ExceptionCheck()) {
        failed_ = thrown_ = true;
        return;
    }
    // A failed stage skips the rest. The class members left null make instanceOf() answer false,
    // so no call goes through an unresolved ID.
    listClass_ = findClass(kListClass);
    if (!lookUpMethods(listClass_, kListMethods, LIST_METHODS, listMethods_)) return;
    mapClass_ = findClass(kMapClass);
    if (!lookUpMethods(mapClass_, kMapMethods, MAP_METHODS, mapMethods_)) return;
    pcClass_ = findClass(kPcClass);
    lookUpMethods(pcClass_, kPcMethod, static_cast<int>(std::size(kPcMethod)), &pcSetPropertyValue_);
}

JavaObjectHelper::~JavaObjectHelper() {
    // With an exception pending for the host the references are left to the
    // end of the native call rather than making another JNI call.
    if (env_ == nullptr || thrown_) return;
    // Adopted collections are not in this list: the helper only remembers their handles. After a
    // failed look-up some of these are null and are skipped.
    jclass classes[] = {listClass_, mapClass_, pcClass_, stringClass_};
    for (jclass cls : classes) {
        if (cls != nullptr) env_->DeleteLocalRef(cls);
    }
}

jclass JavaObjectHelper::findClass(const char *name) {
    if (failed_) return nullptr;
    const char *lookedUp = lookUpName(name);
    jclass cls = env_->FindClass(lookedUp);
    if (cls == nullptr) {
        // A miss is cleared, not passed on: the host sees no exception, only a failed helper.
        // thrown_ stays false, so the destructor still releases the classes already found.
        if (env_->ExceptionCheck()) env_->ExceptionClear();
        failed_ = true;
        dpout(1, "JavaObjectHelper:Error: class %s not found\n", lookedUp);
        return nullptr;
    }
    return cls;
}

// Stops at the first missing method. Method IDs hold only while their class stays loaded, which is
// why the constructor's class references are kept as long as the helper.
bool JavaObjectHelper::lookUpMethods(jclass cls, const char *const (*table)[2], int count, jmethodID *out) {
    if (failed_ || cls == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        const char *name = lookUpName(table[i][0]);
        out[i] = env_->GetMethodID(cls, name, table[i][1]);
        if (out[i] == nullptr) {
            if (env_->ExceptionCheck()) env_->ExceptionClear();
            failed_ = true;
            dpout(1, "JavaObjectHelper:Error: method %s %s not found\n", name, table[i][1]);
            return false;
        }
    }
    return true;
}

bool JavaObjectHelper::instanceOf(jobject obj, jclass cls) {
    // Null must be caught here, since JNI's IsInstanceOf answers true for a null object with any
    // class. The test of failed_ also guards the wrappers that go through isList() and isMap().
    if (failed_ || obj == nullptr || cls == nullptr) return false;
    return env_->IsInstanceOf(obj, cls) == JNI_TRUE;
}

bool JavaObjectHelper::isList(jobject obj) { return instanceOf(obj, listClass_); }

bool JavaObjectHelper::isMap(jobject obj) { return instanceOf(obj, mapClass_); }

bool JavaObjectHelper::isString(jobject obj) {
    if (failed_ || obj == nullptr) return false;
    // Looked up on first use and then kept; a miss fails the whole helper.
    if (stringClass_ == nullptr) {
        stringClass_ = findClass("java/lang/String");
        if (stringClass_ == nullptr) return false;
    }
    return instanceOf(obj, stringClass_);
}

// Null, an object that is no list and a failed call all give 0, so a caller's loop does not run.
jint JavaObjectHelper::listSize(jobject list) {
    if (!isList(list)) return 0;
    jint size = env_->CallIntMethod(list, listMethods_[kListSize]);
    if (!afterCall()) return 0;
    // A host list cannot hold fewer than nothing; callers loop up to this.
    return size < 0 ? 0 : size;
}

// Answers "empty" whenever it gets no answer, in line with the 0 of listSize().
jboolean JavaObjectHelper::listIsEmpty(jobject list) {
    if (!isList(list)) return JNI_TRUE;
    jboolean empty = env_->CallBooleanMethod(list, listMethods_[kListIsEmpty]);
    if (!afterCall()) return JNI_TRUE;
    return empty;
}

// Null can mean a null element as well as a refusal or a failure. An index past the end makes
// List.get throw, which is left to afterCall().
jobject JavaObjectHelper::listGet(jobject list, jint index) {
    if (index < 0 || !isList(list)) return nullptr;
    jobject element = env_->CallObjectMethod(list, listMethods_[kListGet], index);
    if (!afterCall()) return nullptr;
    return element;
}

void JavaObjectHelper::listAdd(jobject list, jobject element) {
    if (!isList(list)) return;
    env_->CallBooleanMethod(list, listMethods_[kListAdd], element);
    afterCall();
}

void JavaObjectHelper::mapPut(jobject map, jobject key, jobject value) {
    if (!isMap(map)) return;
    jobject previous = env_->CallObjectMethod(map, mapMethods_[kMapPut], key, value);
    if (!afterCall()) return;
    // put returns the replaced value as a new local reference; dropping it keeps a long fill from
    // piling them up.
    if (previous != nullptr) env_->DeleteLocalRef(previous);
}

// Uses the constructor without arguments. The result is a local reference that the caller should
// drop with deleteLocalRef().
jobject JavaObjectHelper::newObject(const char *className) {
    if (failed_) return nullptr;
    // Looked up afresh on every call; a miss fails the helper like a miss
    // of the constructor's look-ups.
    jclass cls = findClass(className);
    if (cls == nullptr) return nullptr;
    jmethodID ctor = env_->GetMethodID(cls, lookUpName("<init>"), "()V");
    if (ctor == nullptr) {
        if (env_->ExceptionCheck()) env_->ExceptionClear();
        failed_ = true;
        dpout(1, "JavaObjectHelper:Error: constructor of %s not found\n", className);
        env_->DeleteLocalRef(cls);
        return nullptr;
    }
    jobject obj = env_->NewObject(cls, ctor);
    if (!afterCall()) return nullptr;  // cls stays to the end of the call
    env_->DeleteLocalRef(cls);
    return obj;
}

jobject JavaObjectHelper::newArrayList() { return newObject("java/util/ArrayList"); }

jobject JavaObjectHelper::newHashMap() { return newObject("java/util/HashMap"); }

// Remembers the handle of a property collection so that later checks can compare handles instead
// of calling JNI. Being refused because the table is full costs only speed, as
// isCollectionElsewhere() falls back to instanceOf().
bool JavaObjectHelper::adoptCollection(jobject collection) {
    if (adoptedCount_ >= ADOPTED_COLLECTIONS || !instanceOf(collection, pcClass_)) return false;
    adopted_[adoptedCount_++] = collection;
    return true;
}

bool JavaObjectHelper::isCollectionElsewhere(jobject obj) {
    // The one found moves to the front, where the inline check looks.
    for (int i = 1; i < adoptedCount_; ++i) {
        // Handles are compared, not objects: a second reference to an adopted collection misses
        // here and is settled by instanceOf() below.
        if (adopted_[i] != obj) continue;
        // With {A, B, C} and obj C this leaves {C, B, A}.
        std::swap(adopted_[0], adopted_[i]);
        return true;
    }
    return instanceOf(obj, pcClass_);
}

void JavaObjectHelper::pcSetPropertyValue(jobject collection, const char *key, const char *value) {
    pcSetPropertyValue(collection, KnownText{key, false}, KnownText{value, false});
}

// Sets both flags, unlike a look-up miss: with thrown_ set, the destructor and deleteLocalRef()
// make no further JNI calls.
void JavaObjectHelper::checkJavaException() {
    if (env_ == nullptr || !env_->ExceptionCheck()) return;
    // Describing clears the exception; throw it again so the host still
    // gets it when the native returns.
    jthrowable pending = env_->ExceptionOccurred();
    env_->ExceptionDescribe();
    if (pending != nullptr) env_->Throw(pending);
    failed_ = thrown_ = true;
}

// A null text gives null without failing the helper. The repaired text is a temporary that lives
// to the end of its return expression, long enough for c_str().
jstring JavaObjectHelper::newStringUTF(const char *text) {
    if (failed_ || text == nullptr) return nullptr;
    // Vendor, device and fabric texts are not trusted to be modified UTF-8.
    if (modifiedUtf8NeedsRepair(text)) return newStringUTFAsIs(repairedUtf(text).c_str());
    return newStringUTFAsIs(text);
}

jstring JavaObjectHelper::stringFailed() {
    // Only an allocation failure gets here, with OutOfMemoryError pending.
    thrown_ = env_->ExceptionCheck();
    failed_ = true;
    return nullptr;
}

// A result that is not null must go back through ReleaseStringUTFChars(). Null for an object that
// is no string leaves the helper usable; null from JNI itself fails it.
const char *JavaObjectHelper::GetStringUTFChars(jstring str, jboolean *isCopy) {
    if (!isString(str)) return nullptr;
    const char *chars = env_->GetStringUTFChars(str, isCopy);
    if (chars == nullptr) {
        failed_ = true;
        thrown_ = env_->ExceptionCheck();
    }
    return chars;
}

void JavaObjectHelper::ReleaseStringUTFChars(jstring str, const char *chars) {
    // Allowed with an exception pending, and needed: the characters are a copy.
    if (env_ == nullptr || str == nullptr || chars == nullptr) return;
    env_->ReleaseStringUTFChars(str, chars);
}

void JavaObjectHelper::deleteLocalRef(jobject ref) {
    if (env_ == nullptr || ref == nullptr || thrown_) return;
    // A deleted reference's slot may come back for another object.
    for (int i = 0; i < adoptedCount_;) {
        // i stays put after a removal, because the last entry has moved into slot i and needs the
        // same test. Deleting A from {A, B, A} puts the last A in slot 0, then B, and leaves {B}.
        if (adopted_[i] == ref)
            adopted_[i] = adopted_[--adoptedCount_];
        else
            ++i;
    }
    env_->DeleteLocalRef(ref);
}

namespace {

// At most size - 1 characters of chars into out, terminated; true when all fitted.
bool copyBounded(const char *chars, char *out, size_t size) {
    // Looking at size bytes, not size - 1, tells an exact fit from a cut: with size 8, a text of 7
    // bytes is whole, while a longer one gives n = 8 and is cut to 7.
    size_t n = strnlen(chars, size);
    const bool whole = n < size;
    if (!whole) n = size - 1;
    memcpy(out, chars, n);
    out[n] = '\0';
    return whole;
}

}  // namespace

// False means either that nothing was read, with out empty, or that the text was cut, with out
// holding its beginning.
bool JavaObjectHelper::copyStringUTF(jstring str, char *out, size_t size) {
    if (out == nullptr || size == 0) return false;
    out[0] = '\0';
    const char *chars = GetStringUTFChars(str, nullptr);
    if (chars == nullptr) return false;
    const bool whole = copyBounded(chars, out, size);
    ReleaseStringUTFChars(str, chars);
    return whole;
}

// Works without a helper and makes no type check, so str must really be a string. It does not
// report a cut; out is empty on failure.
void copyHostChars(JNIEnv *env, jstring str, char *out, size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    if (env == nullptr || str == nullptr) return;
    const char *chars = env->GetStringUTFChars(str, nullptr);
    if (chars == nullptr) return;  // the pending OutOfMemoryError stays for the host
    copyBounded(chars, out, size);
    env->ReleaseStringUTFChars(str, chars);
}

bool JavaObjectHelper::listAddString(jobject list, const char *text) {
    if (failed_) return false;
    jstring str = newStringUTF(text);
    if (str == nullptr) return false;
    listAdd(list, str);
    // The list holds its own reference by now, so dropping this one keeps a loop of additions from
    // using up local references.
    deleteLocalRef(str);
    return !failed_;
}

bool JavaObjectHelper::mapPutStrings(jobject map, const char *key, const char *value) {
    if (failed_) return false;
    jstring keyString = newStringUTF(key);
    // The value is not converted when the key gave no string. A null key or value text puts
    // nothing and returns false without failing the helper.
    jstring valueString = keyString ? newStringUTF(value) : nullptr;
    if (keyString && valueString) mapPut(map, keyString, valueString);
    deleteLocalRef(valueString);
    deleteLocalRef(keyString);
    // valueString is only compared with null here; its reference has already been deleted.
    return valueString && !failed_;
}

// Holds the characters for as long as this object lives. chars_ stays null for a null object, one
// that is no string, or a failed helper. The helper and the string reference must outlive this
// object, as the destructor uses both.
HostStringChars::HostStringChars(JavaObjectHelper *helper, jobject obj)
    : helper_(helper), str_(nullptr), chars_(nullptr) {
    if (obj && helper->ok() && helper->isString(obj)) {
        str_ = static_cast<jstring>(obj);
        chars_ = helper->GetStringUTFChars(str_, nullptr);
    }
}

HostStringChars::~HostStringChars() {
    if (chars_) helper_->ReleaseStringUTFChars(str_, chars_);
}
