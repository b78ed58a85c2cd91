// The Java object bridge against a real JVM under -Xcheck:jni: the JNI calls
// it makes (seen through a recording JNIEnv), what the host objects hold
// afterwards, and that a throwing host method stops all further JNI calls.
#include "JavaObjectHelper.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jni_recorder.h"
#include "jvm_fixture.h"
#include "snia_util_trace.h"
#include "test_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

// The look-ups the bridge must make, in their order.
const char *const kExpectedLookUps[] = {
    "FindClass java/util/List",
    "GetMethodID size ()I",
    "GetMethodID isEmpty ()Z",
    "GetMethodID contains (Ljava/lang/Object;)Z",
    "GetMethodID iterator ()Ljava/util/Iterator;",
    "GetMethodID toArray ()[Ljava/lang/Object;",
    "GetMethodID toArray ([Ljava/lang/Object;)[Ljava/lang/Object;",
    "GetMethodID add (Ljava/lang/Object;)Z",
    "GetMethodID remove (Ljava/lang/Object;)Z",
    "GetMethodID containsAll (Ljava/util/Collection;)Z",
    "GetMethodID addAll (Ljava/util/Collection;)Z",
    "GetMethodID addAll (ILjava/util/Collection;)Z",
    "GetMethodID removeAll (Ljava/util/Collection;)Z",
    "GetMethodID retainAll (Ljava/util/Collection;)Z",
    "GetMethodID clear ()V",
    "GetMethodID equals (Ljava/lang/Object;)Z",
    "GetMethodID hashCode ()I",
    "GetMethodID get (I)Ljava/lang/Object;",
    "GetMethodID set (ILjava/lang/Object;)Ljava/lang/Object;",
    "GetMethodID add (ILjava/lang/Object;)V",
    "GetMethodID remove (I)Ljava/lang/Object;",
    "GetMethodID indexOf (Ljava/lang/Object;)I",
    "GetMethodID lastIndexOf (Ljava/lang/Object;)I",
    "GetMethodID listIterator ()Ljava/util/ListIterator;",
    "GetMethodID listIterator (I)Ljava/util/ListIterator;",
    "GetMethodID subList (II)Ljava/util/List;",
    "FindClass java/util/Map",
    "GetMethodID size ()I",
    "GetMethodID isEmpty ()Z",
    "GetMethodID containsKey (Ljava/lang/Object;)Z",
    "GetMethodID containsValue (Ljava/lang/Object;)Z",
    "GetMethodID get (Ljava/lang/Object;)Ljava/lang/Object;",
    "GetMethodID put (Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
    "GetMethodID remove (Ljava/lang/Object;)Ljava/lang/Object;",
    "GetMethodID putAll (Ljava/util/Map;)V",
    "GetMethodID clear ()V",
    "GetMethodID keySet ()Ljava/util/Set;",
    "GetMethodID values ()Ljava/util/Collection;",
    "GetMethodID entrySet ()Ljava/util/Set;",
    "GetMethodID equals (Ljava/lang/Object;)Z",
    "GetMethodID hashCode ()I",
    "FindClass com/corvexa/common/sanutil/PropertyCollection",
    "GetMethodID setPropertyValue (Ljava/lang/String;Ljava/lang/String;)V",
};

// Trace level and renamed look-ups are process-wide state, so the fixture resets them around each
// test. An ASSERT that returns early from a test would otherwise pass its level or its missing
// name on to the next one.
class JavaObjectHelperTest : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        process.dflag.store(0);
    }
    void TearDown() override {
        process.dflag.store(0);
        // Two nulls end the renaming, so that helpers built later find the real names again.
        javaObjectHelperRenameForTest(nullptr, nullptr);
        JvmTest::TearDown();
    }

    // Calls a static method without arguments and hands back a local reference that the caller has
    // to delete. An exception is only noted as a failure here, and it stays pending.
    jobject callStatic(const char *className, const char *name, const char *sig) {
        jclass cls = env->FindClass(className);
        jmethodID m = env->GetStaticMethodID(cls, name, sig);
        jobject out = env->CallStaticObjectMethod(cls, m);
        EXPECT_FALSE(env->ExceptionCheck());
        env->DeleteLocalRef(cls);
        return out;
    }

    // The class comes from the object itself, so methods that only its own class declares can be
    // called, such as refused() on the test's RefusingList.
    jint callInt(jobject obj, const char *name) {
        jclass cls = env->GetObjectClass(obj);
        jmethodID m = env->GetMethodID(cls, name, "()I");
        jint n = env->CallIntMethod(obj, m);
        EXPECT_FALSE(env->ExceptionCheck());
        env->DeleteLocalRef(cls);
        return n;
    }

    // JNI's IsInstanceOf answers true for a null object, so callers must rule out null first.
    bool instanceOf(jobject obj, const char *className) {
        jclass cls = env->FindClass(className);
        bool is = env->IsInstanceOf(obj, cls);
        env->DeleteLocalRef(cls);
        return is;
    }

    // Runs every operation on a failed helper; none may make a JNI call.
    void expectInert(JavaObjectHelper &helper, cxstest::JniRecorder &rec, jobject pc, jobject list, jobject map) {
        // Cleared at the start, so that the caller can expect an empty call list afterwards. Each
        // operation must give its neutral answer instead: 0, null or false.
        rec.clear();
        helper.pcSetPropertyValue(pc, "K", "V");
        helper.listAdd(list, list);
        helper.mapPut(map, list, list);
        EXPECT_EQ(helper.listSize(list), 0);
        EXPECT_EQ(helper.listGet(list, 0), nullptr);
        EXPECT_EQ(helper.newArrayList(), nullptr);
        EXPECT_EQ(helper.newHashMap(), nullptr);
        EXPECT_EQ(helper.newStringUTF("x"), nullptr);
        EXPECT_FALSE(helper.isString(pc));
        EXPECT_FALSE(helper.isList(list));
        EXPECT_EQ(helper.GetStringUTFChars(nullptr, nullptr), nullptr);
        // None of the calls above may bring a failed helper back to life.
        EXPECT_FALSE(helper.ok());
    }
};

TEST_F(JavaObjectHelperTest, LooksUpThreeClassesAndFortyMethodsInOrder) {
    cxstest::JniRecorder rec(env);
    {
        // The helper works through the recorder's JNIEnv, so the order and number of its JNI calls
        // can be compared exactly.
        JavaObjectHelper helper(rec.env());
        EXPECT_TRUE(helper.ok());
        // First a check that the host has no exception pending, then the look-ups.
        std::vector<std::string> expected{"ExceptionCheck"};
        // The 43 look-ups are 3 classes, 25 List methods, 14 Map methods and 1 PropertyCollection
        // method. The exact match also shows that no exception check is made between them while
        // they succeed.
        expected.insert(expected.end(), std::begin(kExpectedLookUps), std::end(kExpectedLookUps));
        EXPECT_EQ(rec.count("FindClass"), 3u);
        EXPECT_EQ(rec.count("GetMethodID"), 40u);
        EXPECT_THAT(rec.calls(), ElementsAreArray(expected));
        // Forgets the constructor's calls, so that after the scope only those of the destructor
        // are left.
        rec.clear();
    }
    // The destructor deletes the three class references.
    EXPECT_THAT(rec.calls(), ElementsAre("DeleteLocalRef", "DeleteLocalRef", "DeleteLocalRef"));
}

TEST_F(JavaObjectHelperTest, PublishesOnePairWithTheTracesOfItsLevel) {
    struct Case {
        int level;
        const char *trace;
        size_t readBacks;
    };
    // Levels 6 and 9 pin the thresholds from outside: the key and value line starts at 7, and the
    // call line with the text read back from Java starts at 8 and does not grow at 9.
    const Case kCases[] = {
        {0, "", 0},
        {6, "", 0},
        {7, "Sending Key: 'PA_PORTWWN_A0P1', Value: 'v 1'\n", 0},
        {8, "Sending Key: 'PA_PORTWWN_A0P1', Value: 'v 1'\nCalling CallVoidMethod()\n\tUTF String is: v 1\n", 1},
        {9, "Sending Key: 'PA_PORTWWN_A0P1', Value: 'v 1'\nCalling CallVoidMethod()\n\tUTF String is: v 1\n", 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.level);
        jobject pc = cxstest::newPropertyCollection();
        cxstest::JniRecorder rec(env);
        JavaObjectHelper helper(rec.env());
        ASSERT_TRUE(helper.ok());
        // Drops the constructor's look-ups, so the counts below belong to one pair.
        rec.clear();
        process.dflag.store(c.level);
        std::string out = cxstest::captureStdout([&] { helper.pcSetPropertyValue(pc, "PA_PORTWWN_A0P1", "v 1"); });
        process.dflag.store(0);
        EXPECT_EQ(out, c.trace);
        EXPECT_TRUE(helper.ok());
        EXPECT_EQ(rec.count("CallVoidMethod"), 1u);
        // Tracing at level 8 costs one extra read of the value, and the characters it gets must be
        // released.
        EXPECT_EQ(rec.count("GetStringUTFChars"), c.readBacks);
        EXPECT_EQ(rec.count("ReleaseStringUTFChars"), c.readBacks);
        // Both strings are deleted once used.
        EXPECT_EQ(rec.count("NewStringUTF"), 2u);
        EXPECT_EQ(rec.count("DeleteLocalRef"), 2u);
        // The one check follows the Java call. The trace level must not add or remove any.
        EXPECT_EQ(rec.count("ExceptionCheck"), 1u);
        EXPECT_EQ(cxstest::pcCalls(pc), 1);
        EXPECT_THAT(cxstest::pcPairs(pc), ElementsAre(Pair("PA_PORTWWN_A0P1", "v 1")));
        env->DeleteLocalRef(pc);
    }
}

TEST_F(JavaObjectHelperTest, EmptyTextsArePublishedAsEmptyStrings) {
    jobject pc = cxstest::newPropertyCollection();
    JavaObjectHelper helper(env);
    helper.pcSetPropertyValue(pc, "", "");
    helper.pcSetPropertyValue(pc, "K", "");
    helper.pcSetPropertyValue(pc, "", "V");
    helper.pcSetPropertyValue(pc, "K", nullptr);     // published as ""
    helper.pcSetPropertyValue(pc, nullptr, "V");     // nothing to publish under
    helper.pcSetPropertyValue(nullptr, "K", "V");    // no collection: skipped
    jobject list = cxstest::newArrayList();
    helper.pcSetPropertyValue(list, "K", "V");       // not a PropertyCollection: skipped
    EXPECT_TRUE(helper.ok());
    EXPECT_THAT(cxstest::pcPairs(pc), ElementsAre(Pair("", ""), Pair("K", ""), Pair("", "V"), Pair("K", "")));
    // Seven attempts make four calls: the null key, the null collection and the list are turned
    // away before any Java method is called. None of them fails the helper, so ok() holds above.
    EXPECT_EQ(cxstest::pcCalls(pc), 4);
    EXPECT_THAT(cxstest::listStrings(list), IsEmpty());
}

TEST_F(JavaObjectHelperTest, ListOperationsOnARealList) {
    JavaObjectHelper helper(env);
    jobject list = helper.newArrayList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(helper.listSize(list), 0);
    EXPECT_TRUE(helper.listIsEmpty(list));
    const char *const kTexts[] = {"first", "", "third"};
    // The empty text in the middle has to come back as an empty string, distinct from the null
    // element added after the loop.
    for (const char *t : kTexts) {
        jstring s = helper.newStringUTF(t);
        helper.listAdd(list, s);
        // The list keeps its own hold on the string, so the local reference can go at once.
        helper.deleteLocalRef(s);
    }
    helper.listAdd(list, nullptr);  // a list may hold null
    EXPECT_EQ(helper.listSize(list), 4);
    EXPECT_FALSE(helper.listIsEmpty(list));
    // An empty string is a real object, so listGet returns a reference here and its characters can
    // be read.
    jobject second = helper.listGet(list, 1);
    EXPECT_TRUE(helper.isString(second));
    const char *chars = helper.GetStringUTFChars(static_cast<jstring>(second), nullptr);
    ASSERT_NE(chars, nullptr);
    EXPECT_STREQ(chars, "");
    helper.ReleaseStringUTFChars(static_cast<jstring>(second), chars);
    helper.deleteLocalRef(second);
    // Index 3 holds the null added above. A null from listGet can therefore mean a null element,
    // and ok() is what tells it from a call that threw.
    EXPECT_EQ(helper.listGet(list, 3), nullptr);
    EXPECT_EQ(helper.listGet(list, -1), nullptr);  // not asked: List.get would throw
    EXPECT_TRUE(helper.ok());
    EXPECT_THAT(cxstest::listStrings(list), ElementsAre("first", "", "third", "null"));
}

TEST_F(JavaObjectHelperTest, ObjectsOfTheWrongKindAreNotCalled) {
    // Calling a List method on a map aborts the JVM under -Xcheck:jni; the
    // bridge checks the kind first and treats the object as absent.
    jobject map = cxstest::newHashMap();
    jobject list = cxstest::newArrayList();
    jstring text = cxstest::jstr("text");
    cxstest::JniRecorder rec(env);
    JavaObjectHelper helper(rec.env());
    // From here on only the calls made for the mismatched objects are recorded.
    rec.clear();
    EXPECT_EQ(helper.listSize(map), 0);
    // An object of the wrong kind counts as an absent list, so it is empty and has size 0.
    EXPECT_TRUE(helper.listIsEmpty(map));
    EXPECT_EQ(helper.listGet(map, 0), nullptr);
    helper.listAdd(map, text);
    helper.mapPut(list, text, text);
    // The cast passes a list off as a string on purpose; the kind check has to refuse it before
    // its characters are asked for.
    EXPECT_EQ(helper.GetStringUTFChars(static_cast<jstring>(list), nullptr), nullptr);
    EXPECT_EQ(helper.listSize(nullptr), 0);
    helper.listAdd(nullptr, text);
    helper.mapPut(nullptr, text, text);
    EXPECT_FALSE(helper.isString(nullptr));
    EXPECT_TRUE(helper.isString(text));
    EXPECT_TRUE(helper.isList(list));
    EXPECT_TRUE(helper.isMap(map));
    EXPECT_FALSE(helper.isMap(list));
    EXPECT_EQ(rec.count("Call"), 0u);
    // A wrong kind is skipped and is not a failure: the helper stays usable, and neither object
    // was changed.
    EXPECT_TRUE(helper.ok());
    EXPECT_THAT(cxstest::listStrings(list), IsEmpty());
    EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
}

TEST_F(JavaObjectHelperTest, ListAddOnAListThatAnswersFalseReportsNothing) {
    jobject refusing = cxstest::newArrayList();
    {
        jclass cls = env->FindClass("com/corvexa/test/RefusingList");
        ASSERT_NE(cls, nullptr);
        jmethodID ctor = env->GetMethodID(cls, "<init>", "()V");
        // Replaces the plain list with one whose add answers false, something an ArrayList does
        // not do.
        refusing = env->NewObject(cls, ctor);
        ASSERT_FALSE(env->ExceptionCheck());
    }
    JavaObjectHelper helper(env);
    jstring s = cxstest::jstr("element");
    helper.listAdd(refusing, s);
    helper.listAdd(refusing, s);
    EXPECT_TRUE(helper.ok());
    EXPECT_FALSE(cxstest::exceptionPending());
    // Both adds reached the Java object. A false answer is no exception, so the helper neither
    // fails nor stops after the first one.
    EXPECT_EQ(callInt(refusing, "refused"), 2);
}

TEST_F(JavaObjectHelperTest, AThrowingListOrMapLeavesTheExceptionPending) {
    struct Case {
        const char *what;
        const char *exception;
        // Plain function pointers suffice because the lambdas capture nothing. Each takes the same
        // four arguments and uses the ones its operation needs, so one loop serves all cases.
        void (*act)(JavaObjectHelper &, jobject emptyList, jobject emptyMap, jobject element);
    };
    const Case kCases[] = {
        {"add to an unmodifiable list", "java.lang.UnsupportedOperationException",
         [](JavaObjectHelper &h, jobject l, jobject, jobject e) { h.listAdd(l, e); }},
        {"get past the end", "java.lang.IndexOutOfBoundsException",
         [](JavaObjectHelper &h, jobject l, jobject, jobject) { EXPECT_EQ(h.listGet(l, 3), nullptr); }},
        {"put into an unmodifiable map", "java.lang.UnsupportedOperationException",
         [](JavaObjectHelper &h, jobject, jobject m, jobject e) { h.mapPut(m, e, e); }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // Collections.emptyList and emptyMap are immutable, so add and put throw. Being empty, the
        // list also throws for index 3, which is not negative and so is passed on to Java.
        jobject fixedList = callStatic("java/util/Collections", "emptyList", "()Ljava/util/List;");
        jobject fixedMap = callStatic("java/util/Collections", "emptyMap", "()Ljava/util/Map;");
        jobject pc = cxstest::newPropertyCollection();
        jobject list = cxstest::newArrayList();
        jobject map = cxstest::newHashMap();
        jstring s = cxstest::jstr("element");
        {
            // The recorder's scope encloses the helper's, so the calls of the helper's destructor
            // can still be read once it is gone.
            cxstest::JniRecorder rec(env);
            {
                JavaObjectHelper helper(rec.env());
                c.act(helper, fixedList, fixedMap, s);
                EXPECT_FALSE(helper.ok());
                // The check that finds the exception must be the last JNI call made.
                EXPECT_EQ(rec.calls().back(), "ExceptionCheck");
                // The fresh collection, list and map are passed in, so the checks further down can
                // show that nothing reached them.
                expectInert(helper, rec, pc, list, map);
                EXPECT_THAT(rec.calls(), IsEmpty());
            }
            EXPECT_THAT(rec.calls(), IsEmpty()) << "no clean-up call while the exception is pending";
        }
        EXPECT_EQ(cxstest::pendingExceptionClass(), c.exception);
        // Reading the Java objects back needs JNI calls, so the exception has to be cleared first.
        cxstest::clearException();
        EXPECT_EQ(cxstest::pcCalls(pc), 0);
        EXPECT_THAT(cxstest::listStrings(list), IsEmpty());
        EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
        // The string is cast because all elements of the braced list need one type. Deleting per
        // round keeps references from adding up over the cases.
        for (jobject o : {fixedList, fixedMap, pc, list, map, static_cast<jobject>(s)}) env->DeleteLocalRef(o);
    }
}

TEST_F(JavaObjectHelperTest, MapPutReplacesAndDropsTheOldValue) {
    jobject map = cxstest::newHashMap();
    cxstest::JniRecorder rec(env);
    JavaObjectHelper helper(rec.env());
    jstring key = helper.newStringUTF("GS3_FABRICNAME");
    const char *const kValues[] = {"100000051E000001", "100000051E000002"};
    for (const char *v : kValues) {
        jstring value = helper.newStringUTF(v);
        // Cleared in each round, so the sequence checked below is that of the second put, the one
        // that gets an old value back from Java.
        rec.clear();
        helper.mapPut(map, key, value);
        helper.deleteLocalRef(value);
    }
    // put, its check, the old value (a local reference) deleted, then ours.
    EXPECT_THAT(rec.calls(), ElementsAre("IsInstanceOf", "CallObjectMethod", "ExceptionCheck", "DeleteLocalRef",
                                         "DeleteLocalRef"));
    jobject empty = helper.newArrayList();
    helper.mapPut(map, helper.newStringUTF("GS3_ACTIVEZONING"), empty);
    helper.mapPut(map, helper.newStringUTF("NULL_VALUE"), nullptr);
    EXPECT_TRUE(helper.ok());
    // Expected in key order, not in the order of the puts. The repeated key keeps only its second
    // value, and the null value is stored and not skipped.
    EXPECT_THAT(cxstest::mapStrings(map),
                ElementsAre(Pair("GS3_ACTIVEZONING", "[]"), Pair("GS3_FABRICNAME", "100000051E000002"),
                            Pair("NULL_VALUE", "null")));
}

TEST_F(JavaObjectHelperTest, AnAdoptedCollectionIsCheckedOnceForAllItsPairs) {
    jobject pc = cxstest::newPropertyCollection();
    jobject list = cxstest::newArrayList();
    cxstest::JniRecorder rec(env);
    JavaObjectHelper helper(rec.env());
    rec.clear();
    EXPECT_FALSE(helper.adoptCollection(nullptr));
    EXPECT_FALSE(helper.adoptCollection(list));  // another kind is refused
    EXPECT_TRUE(helper.adoptCollection(pc));
    // Three attempts but two kind checks: the null collection is refused without asking the JVM.
    EXPECT_EQ(rec.count("IsInstanceOf"), 2u);
    rec.clear();
    // Three pairs into the adopted collection make no kind check, three Java calls and six
    // deletions, two strings for each pair.
    for (int i = 0; i < 3; ++i) helper.pcSetPropertyValue(pc, ("K" + std::to_string(i)).c_str(), "v");
    // Each pair: its two strings, the call, its check, the two deletions.
    EXPECT_EQ(rec.count("IsInstanceOf"), 0u);
    EXPECT_EQ(rec.count("CallVoidMethod"), 3u);
    EXPECT_EQ(rec.count("DeleteLocalRef"), 6u);
    // A refused object is still checked at every pair, and gets nothing.
    rec.clear();
    helper.pcSetPropertyValue(list, "K", "v");
    EXPECT_THAT(rec.calls(), ElementsAre("IsInstanceOf"));
    EXPECT_TRUE(helper.ok());
    EXPECT_THAT(cxstest::pcPairs(pc), ElementsAre(Pair("K0", "v"), Pair("K1", "v"), Pair("K2", "v")));
    EXPECT_THAT(cxstest::listStrings(list), IsEmpty());
    env->DeleteLocalRef(list);
    env->DeleteLocalRef(pc);
}

TEST_F(JavaObjectHelperTest, ADeletedAdoptedCollectionIsCheckedAgain) {
    cxstest::JniRecorder rec(env);
    JavaObjectHelper helper(rec.env());
    // One more than the helper can remember, to reach its limit.
    jobject pcs[JavaObjectHelper::ADOPTED_COLLECTIONS + 1];
    for (jobject &pc : pcs) pc = cxstest::newPropertyCollection();
    // The helper remembers only so many; the one beyond is refused.
    for (int i = 0; i < JavaObjectHelper::ADOPTED_COLLECTIONS; ++i) EXPECT_TRUE(helper.adoptCollection(pcs[i]));
    EXPECT_FALSE(helper.adoptCollection(pcs[JavaObjectHelper::ADOPTED_COLLECTIONS]));
    jobject kept = pcs[1];
    // A second reference to the same collection keeps it reachable after the helper deletes the
    // first, so it can still be published into and read.
    jobject copy = env->NewLocalRef(pcs[0]);
    helper.deleteLocalRef(pcs[0]);
    rec.clear();
    // Forgetting one adopted collection must not disturb another: this one is still published into
    // without a check.
    helper.pcSetPropertyValue(kept, "A", "1");
    EXPECT_EQ(rec.count("IsInstanceOf"), 0u);
    // The deleted reference is forgotten: a reference made since (possibly
    // in its slot) is checked before anything is published into it.
    rec.clear();
    helper.pcSetPropertyValue(copy, "B", "2");
    EXPECT_EQ(rec.calls().front(), "IsInstanceOf");
    // The pair arrives in the right object although its adoption is gone: after the check the copy
    // is accepted as a PropertyCollection.
    EXPECT_THAT(cxstest::pcPairs(copy), ElementsAre(Pair("B", "2")));
    EXPECT_THAT(cxstest::pcPairs(kept), ElementsAre(Pair("A", "1")));
    env->DeleteLocalRef(copy);
    // Starts at 1 because the helper has already deleted the first reference, and ends at the
    // extra element that was refused.
    for (int i = 1; i <= JavaObjectHelper::ADOPTED_COLLECTIONS; ++i) env->DeleteLocalRef(pcs[i]);
}

TEST_F(JavaObjectHelperTest, StringCopiesAreBoundedAndReleased) {
    jstring wwn = cxstest::jstr("210000E08B0A1B2C");
    jobject list = cxstest::newArrayList();
    cxstest::JniRecorder rec(env);
    JavaObjectHelper helper(rec.env());
    // The size includes the terminating zero. The 16 characters of the WWN need 17 bytes: 17
    // copies them whole and returns true, while 16 copies 15 and returns false.
    const struct {
        const char *what;
        jobject from;
        size_t size;
        bool whole;
        const char *copied;
    } cases[] = {
        {"fits", wwn, 64, true, "210000E08B0A1B2C"},
        {"fits exactly", wwn, 17, true, "210000E08B0A1B2C"},
        {"one too long", wwn, 16, false, "210000E08B0A1B2"},
        {"cut short", wwn, 5, false, "2100"},
        {"not a string", list, 64, false, ""},
        {"null", nullptr, 64, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char out[64];
        // Filled with 'x' so that a missing terminator or an untouched buffer shows up. A list or
        // a null must still leave "" behind, not old bytes.
        memset(out, 'x', sizeof out);
        rec.clear();
        EXPECT_EQ(helper.copyStringUTF(static_cast<jstring>(c.from), out, c.size), c.whole);
        EXPECT_STREQ(out, c.copied);
        // Characters that were had are given back at once.
        EXPECT_EQ(rec.count("GetStringUTFChars"), rec.count("ReleaseStringUTFChars"));
    }
    char untouched = 'x';
    // With size 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_FALSE(helper.copyStringUTF(wwn, &untouched, 0));
    EXPECT_EQ(untouched, 'x');
    EXPECT_TRUE(helper.ok());
    {
        HostStringChars chars(&helper, wwn);
        EXPECT_STREQ(chars.get(), "210000E08B0A1B2C");
        // The list is no string, so this holder gets no characters and has nothing to release at
        // the end of its scope.
        HostStringChars none(&helper, list);
        EXPECT_EQ(none.get(), nullptr);
        // Both holders are still alive here, so what is counted after the scope is the work of
        // their destructors: one release for two holders.
        rec.clear();
    }
    EXPECT_EQ(rec.count("ReleaseStringUTFChars"), 1u);
}

// The copy for the option call looks up nothing: two JNI calls per text.
TEST_F(JavaObjectHelperTest, HelperlessCopyMakesOnlyTheStringCalls) {
    jstring text = cxstest::jstr("DEBUGLEVEL=6");
    cxstest::JniRecorder rec(env);
    char out[8];
    // Eight bytes hold seven characters and the terminator, so "DEBUGLEVEL=6" is cut to "DEBUGLE".
    copyHostChars(rec.env(), text, out, sizeof out);
    EXPECT_STREQ(out, "DEBUGLE");
    EXPECT_THAT(rec.calls(), ElementsAre("GetStringUTFChars", "ReleaseStringUTFChars"));
    rec.clear();
    char whole[32];
    copyHostChars(rec.env(), text, whole, sizeof whole);
    EXPECT_STREQ(whole, "DEBUGLEVEL=6");
    copyHostChars(rec.env(), nullptr, whole, sizeof whole);
    EXPECT_STREQ(whole, "");
    // Without a JNIEnv the copy still ends as an empty string, so the caller can read the buffer
    // in either case.
    copyHostChars(nullptr, text, out, sizeof out);
    EXPECT_STREQ(out, "");
    // Counted since the clear above: the two calls come from the whole copy, and neither the null
    // text nor the null JNIEnv adds one.
    EXPECT_EQ(rec.calls().size(), 2u);
}

TEST_F(JavaObjectHelperTest, StringsAddedAndPutDropTheirReferences) {
    jobject list = cxstest::newArrayList();
    jobject map = cxstest::newHashMap();
    cxstest::JniRecorder rec(env);
    JavaObjectHelper helper(rec.env());
    // Taken after the helper is built, as its three class references stay alive as long as it
    // does. Each group of calls below must return to this number.
    const size_t live = rec.liveLocalRefs();
    EXPECT_TRUE(helper.listAddString(list, "prod_a"));
    EXPECT_TRUE(helper.listAddString(list, ""));
    EXPECT_TRUE(helper.mapPutStrings(map, "GS3_FABRICNAME", "100000051E0A0000"));
    // The replaced value comes back from put as a new local reference, so it has to be dropped
    // along with the key and the new value.
    EXPECT_TRUE(helper.mapPutStrings(map, "GS3_FABRICNAME", "100000051E0A0001"));
    // Texts that are not modified UTF-8 are repaired like every other text.
    EXPECT_TRUE(helper.listAddString(list, "zone\xff"));
    EXPECT_EQ(rec.liveLocalRefs(), live);
    EXPECT_THAT(cxstest::listStrings(list), ElementsAre("prod_a", "", "zone?"));
    EXPECT_THAT(cxstest::mapStrings(map), ElementsAre(Pair("GS3_FABRICNAME", "100000051E0A0001")));

    // Nowhere to put them: the strings are still made and dropped.
    EXPECT_TRUE(helper.listAddString(map, "x"));
    EXPECT_TRUE(helper.mapPutStrings(list, "k", "v"));
    EXPECT_EQ(rec.liveLocalRefs(), live);
    EXPECT_THAT(cxstest::mapStrings(map), ElementsAre(Pair("GS3_FABRICNAME", "100000051E0A0001")));

    // A null JNIEnv gives a failed helper and no crash. It answers false and makes no strings.
    JavaObjectHelper failed(nullptr);
    EXPECT_FALSE(failed.listAddString(list, "x"));
    EXPECT_FALSE(failed.mapPutStrings(map, "k", "v"));
    // Starts with a text in it, to show that even a failed helper replaces the content with an
    // empty string.
    char out[8] = "x";
    EXPECT_FALSE(failed.copyStringUTF(nullptr, out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST_F(JavaObjectHelperTest, NewListsAndMapsAreFreshAndEmpty) {
    cxstest::JniRecorder rec(env);
    JavaObjectHelper helper(rec.env());
    struct Case {
        // A pointer to member lets one loop drive both factories.
        jobject (JavaObjectHelper::*make)();
        const char *className;
    };
    const Case kCases[] = {{&JavaObjectHelper::newArrayList, "java/util/ArrayList"},
                           {&JavaObjectHelper::newHashMap, "java/util/HashMap"}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.className);
        rec.clear();
        // Five calls in order: find the class, find its constructor, create, check, drop the class
        // reference. Only the new object's reference is left for the caller.
        jobject a = (helper.*c.make)();
        // Looked up afresh each time; the class reference is deleted.
        EXPECT_THAT(rec.calls(), ElementsAre(std::string("FindClass ") + c.className, "GetMethodID <init> ()V",
                                             "NewObject", "ExceptionCheck", "DeleteLocalRef"));
        jobject b = (helper.*c.make)();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(instanceOf(a, c.className));
        // Two calls must give two distinct objects, otherwise pairs or elements of one would show
        // up in the other.
        EXPECT_FALSE(env->IsSameObject(a, b));
        // "java/util/" has ten characters, so index 10 is the first letter of the class name: 'A'
        // for ArrayList, which prints as "[]", and 'H' for HashMap, which prints as "{}".
        EXPECT_EQ(cxstest::javaToString(a), c.className[10] == 'A' ? "[]" : "{}");
        env->DeleteLocalRef(a);
        env->DeleteLocalRef(b);
    }
    EXPECT_TRUE(helper.ok());
}

TEST_F(JavaObjectHelperTest, NewListWhenItsClassCannotBeFoundReturnsNullAndMakesNoFurtherCall) {
    struct Case {
        const char *name;
        jobject (JavaObjectHelper::*make)();
        const char *lookUp;
    };
    // The first two cases lose the class itself. The third finds ArrayList but asks for a
    // constructor under the wrong name, so it fails at the second look-up.
    const Case kCases[] = {
        {"java/util/ArrayList", &JavaObjectHelper::newArrayList, "FindClass no/such/List"},
        {"java/util/HashMap", &JavaObjectHelper::newHashMap, "FindClass no/such/List"},
        {"<init>", &JavaObjectHelper::newArrayList, "GetMethodID no/such/List ()V"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        cxstest::JniRecorder rec(env);
        JavaObjectHelper helper(rec.env());
        ASSERT_TRUE(helper.ok());
        // Renamed once the helper is built and found usable, so the failure belongs to the factory
        // call and not to the constructor.
        javaObjectHelperRenameForTest(c.name, "no/such/List");
        rec.clear();
        process.dflag.store(1);
        std::string out = cxstest::captureStdout([&] { EXPECT_EQ((helper.*c.make)(), nullptr); });
        process.dflag.store(0);
        javaObjectHelperRenameForTest(nullptr, nullptr);
        EXPECT_FALSE(helper.ok());
        // A failed look-up raises a Java error, which the helper clears: the host sees a null
        // result and ok() false, but no exception.
        EXPECT_FALSE(cxstest::exceptionPending());
        // The constructor case still starts with the real class name, since only "<init>" was
        // renamed.
        EXPECT_EQ(rec.calls().front(), std::string("FindClass ") + (c.name[0] == '<' ? "java/util/ArrayList"
                                                                                    : "no/such/List"));
        EXPECT_EQ(rec.count("NewObject"), 0u);
        EXPECT_EQ(rec.count(c.lookUp), 1u);
        EXPECT_EQ(rec.count("ExceptionClear"), 1u);
        EXPECT_THAT(out, HasSubstr("JavaObjectHelper:Error: "));
        EXPECT_THAT(out, HasSubstr("not found\n"));
    }
}

TEST_F(JavaObjectHelperTest, AThrowingCollectionStopsAllFurtherCalls) {
    // With n = 5 the pairs 0 to 4 are tried and the fifth throws: four are kept, the refused key
    // ends in L4 and its value is 4 * 7 = 28. With n = 1 nothing is kept.
    for (int n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        jobject pc = cxstest::newPropertyCollection(n);
        jobject list = cxstest::newArrayList();
        jobject map = cxstest::newHashMap();
        std::vector<std::pair<std::string, std::string>> expected;
        {
            cxstest::JniRecorder rec(env);
            // Held by a pointer, so that it can be destroyed at a chosen moment while the
            // exception is still pending.
            auto helper = std::make_unique<JavaObjectHelper>(rec.env());
            // The loop ends when the helper fails. The bound of 10 only stops a helper that misses
            // the exception, and ok() is then tested below.
            for (int i = 0; i < 10 && helper->ok(); ++i) {
                std::string key = "S_LUN_A0P0DP0L" + std::to_string(i);
                std::string value = std::to_string(i * 7);
                // Cleared before each pair, so the calls of the refused pair remain after the
                // loop. Its two strings are not deleted, because after the check no further JNI
                // call is made.
                rec.clear();
                helper->pcSetPropertyValue(pc, key.c_str(), value.c_str());
                if (i < n - 1) expected.emplace_back(key, value);
            }
            EXPECT_FALSE(helper->ok());
            // The refused call is the last one: its check, then nothing.
            EXPECT_THAT(rec.calls(),
                        ElementsAre("IsInstanceOf", "NewStringUTF S_LUN_A0P0DP0L" + std::to_string(n - 1),
                                    "NewStringUTF " + std::to_string((n - 1) * 7), "CallVoidMethod", "ExceptionCheck"));
            // At level 8 a working helper prints several lines per pair, so empty output shows
            // that a failed one leaves before its traces too.
            process.dflag.store(8);
            std::string out = cxstest::captureStdout([&] { expectInert(*helper, rec, pc, list, map); });
            process.dflag.store(0);
            EXPECT_EQ(out, "");
            helper.reset();  // the destructor too, with the exception still pending
            EXPECT_THAT(rec.calls(), IsEmpty());
        }
        EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.RuntimeException");
        cxstest::clearException();
        EXPECT_THAT(cxstest::pcPairs(pc), ElementsAreArray(expected));
        // The refused call counts as well, so n calls mean that none followed it.
        EXPECT_EQ(cxstest::pcCalls(pc), n);
        EXPECT_THAT(cxstest::listStrings(list), IsEmpty());
        EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
        EXPECT_EQ(cxstest::jniWarnings(), "");
        env->DeleteLocalRef(pc);
        env->DeleteLocalRef(list);
        env->DeleteLocalRef(map);
    }
}

TEST_F(JavaObjectHelperTest, AnExceptionPendingOnEntryIsLeftAlone) {
    jclass cls = env->FindClass("java/lang/IllegalStateException");
    ASSERT_EQ(env->ThrowNew(cls, "host's own"), 0);
    jobject pc = nullptr;  // no JNI call may be made to get one now
    cxstest::JniRecorder rec(env);
    {
        // The constructor asks once whether an exception is pending and then gives up before its
        // first look-up, since look-ups are not allowed in that state.
        JavaObjectHelper helper(rec.env());
        EXPECT_FALSE(helper.ok());
        EXPECT_THAT(rec.calls(), ElementsAre("ExceptionCheck"));
        expectInert(helper, rec, pc, nullptr, nullptr);
        EXPECT_THAT(rec.calls(), IsEmpty());
    }
    EXPECT_THAT(rec.calls(), IsEmpty());
    // The host's own exception has to survive both the helper's life and its destruction, so that
    // Java still gets it when the native returns.
    EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.IllegalStateException");
    cxstest::clearException();
}

TEST_F(JavaObjectHelperTest, DescribingAnExceptionKeepsItPendingForTheHost) {
    JavaObjectHelper helper(env);
    helper.checkJavaException();  // nothing pending: nothing happens
    EXPECT_TRUE(helper.ok());
    jclass cls = env->FindClass("java/lang/IllegalArgumentException");
    ASSERT_EQ(env->ThrowNew(cls, "described"), 0);
    // Describing an exception through JNI can clear it, so the test makes sure that it is pending
    // again afterwards. The helper counts as failed from here on.
    helper.checkJavaException();
    EXPECT_FALSE(helper.ok());
    EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.IllegalArgumentException");
    cxstest::clearException();
}

TEST_F(JavaObjectHelperTest, AMillionPairsInOneFrameStayBoundedAndQuiet) {
    // The frame of a test body holds kTestFrameCapacity references beyond
    // the JVM's margin: a bridge that kept per-pair strings would exceed it
    // at once, and under -Xcheck:jni would slow down quadratically.
    jobject pc = cxstest::newCountingPropertyCollection();
    ASSERT_NE(pc, nullptr);
    const int kPairs = 1000000;
    auto start = std::chrono::steady_clock::now();
    {
        JavaObjectHelper helper(env);
        char key[32];
        char value[32];
        // Both strings of a pair must be gone before the next one. The text is formatted into the
        // same two buffers each time, so these hold only the current pair.
        for (int i = 0; i < kPairs && helper.ok(); ++i) {
            snprintf(key, sizeof key, "S_LUN_A0P0DP0L%d", i);
            snprintf(value, sizeof value, "%d", i);
            helper.pcSetPropertyValue(pc, key, value);
            // First true at i = 9999, that is after 10000 pairs, then once every 10000. The
            // assertion leaves the test at the first warning and prints at most 400 characters of
            // it.
            if (i % 10000 == 9999) {  // stop early rather than crawl on
                std::string warnings = cxstest::jniWarnings();
                ASSERT_EQ(warnings.substr(0, 400), "") << "after " << i + 1 << " pairs";
            }
        }
        EXPECT_TRUE(helper.ok());
    }
    // The time covers building the helper, reading the warnings and destroying the helper as well
    // as the pairs themselves.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%d pairs published in %.2f s\n", kPairs, seconds);
    EXPECT_EQ(cxstest::pcCalls(pc), kPairs);
    jclass cls = env->GetObjectClass(pc);
    // The last key shows that the count was reached with the right texts: keys run from 0, so the
    // millionth pair ends in 999999.
    jmethodID lastKey = env->GetMethodID(cls, "lastKey", "()Ljava/lang/String;");
    jobject last = env->CallObjectMethod(pc, lastKey);
    ASSERT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(cxstest::javaToString(last), "S_LUN_A0P0DP0L999999");
    EXPECT_EQ(cxstest::jniWarnings(), "");
    // Measured about 1-2 us a pair here; kept references cost hundreds.
    EXPECT_LT(seconds, 60.0);
}

TEST_F(JavaObjectHelperTest, TextsOutsideAsciiDoNotUpsetTheJvm) {
    // Bytes that do not form a modified UTF-8 sequence (undefined input for
    // JNI) become '?'; well-formed sequences and format directives stay.
    jobject pc = cxstest::newPropertyCollection();
    JavaObjectHelper helper(env);
    // Each pair holds the bytes sent and the text expected. Every byte of a broken sequence
    // becomes its own '?', so the unfinished E2 82 gives two. The four bytes of F0 9F 98 80 give
    // four, because modified UTF-8 has no four-byte form.
    const std::pair<const char *, const char *> kTexts[] = {
        {"\xff\xfe", "??"},   {"caf\xc3\xa9", "caf\xc3\xa9"}, {"\xc3", "?"},      {"ab\xc3", "ab?"},
        {"\xe2\x82", "??"},   {"\xe2\x82\xac", "\xe2\x82\xac"}, {"\xf0\x9f\x98\x80", "????"},
        {"\x80x", "?x"},      {"%s%n", "%s%n"}};
    // The same text serves as key and value, so both take the repair, and "%s%n" must pass through
    // without being used as a format.
    for (const auto &t : kTexts) helper.pcSetPropertyValue(pc, t.first, t.first);
    EXPECT_TRUE(helper.ok());
    auto pairs = cxstest::pcPairs(pc);
    // Has to stop the test on a mismatch, as the loop below uses the index of one array for the
    // other.
    ASSERT_EQ(pairs.size(), sizeof kTexts / sizeof kTexts[0]);
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].first, kTexts[i].second) << i;
        EXPECT_EQ(pairs[i].second, kTexts[i].second) << i;
    }
}

TEST_F(JavaObjectHelperTest, AFailedMethodLookUpFailsTheHelperWithoutCrashing) {
    struct Case {
        const char *name;
        size_t lookUpsMade;  // up to and including the failed one
        size_t classesFound;
    };
    // The numbers follow the look-up order: List is 1, its 25 methods are 2 to 26, Map is 27, its
    // 14 methods are 28 to 41, and PropertyCollection and its method are 42 and 43. A change to
    // the table of look-ups shifts them.
    const Case kCases[] = {{"java/util/List", 1, 0},   {"size", 2, 1},
                           {"subList", 26, 1},         {"java/util/Map", 27, 1},
                           {"entrySet", 39, 2},        {"com/corvexa/common/sanutil/PropertyCollection", 42, 2},
                           {"setPropertyValue", 43, 3}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        jobject pc = cxstest::newPropertyCollection();
        jobject list = cxstest::newArrayList();
        jobject map = cxstest::newHashMap();
        // The new name applies to every look-up of the old one. "size" exists for List and Map,
        // but the helper stops at the first failure, the second look-up.
        javaObjectHelperRenameForTest(c.name, "missingName");
        cxstest::JniRecorder rec(env);
        process.dflag.store(1);
        std::string out;
        {
            // Declared outside the capture, so that the helper outlives it and can be examined
            // with its output already collected.
            std::unique_ptr<JavaObjectHelper> helper;
            out = cxstest::captureStdout([&] { helper.reset(new JavaObjectHelper(rec.env())); });
            // Undone as soon as the helper exists, so nothing built later looks for the missing
            // name.
            javaObjectHelperRenameForTest(nullptr, nullptr);
            process.dflag.store(0);
            EXPECT_FALSE(helper->ok());
            // The error raised by the look-up is cleared, so the native can return to Java
            // normally with a failed helper.
            EXPECT_FALSE(cxstest::exceptionPending());
            EXPECT_EQ(rec.count("FindClass") + rec.count("GetMethodID"), c.lookUpsMade);
            EXPECT_EQ(rec.count("ExceptionClear"), 1u);
            // Also empties the recorder, so the deletions counted after the scope are the
            // destructor's alone.
            expectInert(*helper, rec, pc, list, map);
            EXPECT_THAT(rec.calls(), IsEmpty());
        }
        EXPECT_THAT(out, HasSubstr("JavaObjectHelper:Error: "));
        EXPECT_THAT(out, HasSubstr("missingName"));
        // Only the classes found are deleted.
        EXPECT_EQ(rec.count("DeleteLocalRef"), c.classesFound);
        EXPECT_EQ(cxstest::pcCalls(pc), 0);
        EXPECT_THAT(cxstest::listStrings(list), IsEmpty());
        EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
    }
}

// Natives of a class whose loader sees no host class: the bridge built in
// such a native cannot find PropertyCollection.
struct IsolatedRun {
    jobject pc = nullptr;
    jobject list = nullptr;
    bool ok = true;
    bool pendingAfter = true;
    std::string trace;
};
// The native's signature has no room for a test object, so it is reached through this pointer,
// which is set only around the call.
IsolatedRun *gIsolated = nullptr;

jint JNICALL isolatedRun(JNIEnv *env, jclass) {
    process.dflag.store(1);
    gIsolated->trace = cxstest::captureStdout([&] {
        // FindClass in a native uses the loader of the class that declares it, so the look-ups
        // made here see only what the isolated loader sees.
        JavaObjectHelper helper(env);
        gIsolated->ok = helper.ok();
        // Both operations are tried on the failed helper and must leave the objects untouched.
        helper.pcSetPropertyValue(gIsolated->pc, "K", "V");
        helper.listAdd(gIsolated->list, gIsolated->list);
    });
    process.dflag.store(0);
    // Read after the helper is gone, so it covers its destructor as well.
    gIsolated->pendingAfter = env->ExceptionCheck();
    return gIsolated->ok ? 0 : -1;
}

TEST_F(JavaObjectHelperTest, AHostClassMissingFromTheCallersLoaderFailsTheHelper) {
    jclass isolation = env->FindClass("com/corvexa/test/Isolation");
    ASSERT_NE(isolation, nullptr);
    jmethodID load = env->GetStaticMethodID(isolation, "load", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Class;");
    ASSERT_NE(load, nullptr);
    // The class is loaded through the test's Isolation helper from its own directory, not with
    // FindClass, which would use the loader of the normal classes.
    jclass cls = static_cast<jclass>(env->CallStaticObjectMethod(isolation, load, cxstest::jstr(CXS_JVM_ISOLATED_CLASSES),
                                                                 cxstest::jstr("com.corvexa.isolated.IsolatedNative")));
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(cls, nullptr);
    // The JNI struct has non-const char pointers, hence the casts. Registering binds the function
    // directly, so it needs no exported name.
    JNINativeMethod natives[] = {{const_cast<char *>("run"), const_cast<char *>("()I"),
                                  reinterpret_cast<void *>(&isolatedRun)}};
    ASSERT_EQ(env->RegisterNatives(cls, natives, 1), 0);
    jmethodID run = env->GetStaticMethodID(cls, "run", "()I");
    ASSERT_NE(run, nullptr);

    IsolatedRun result;
    result.pc = cxstest::newPropertyCollection();
    result.list = cxstest::newArrayList();
    gIsolated = &result;
    jint rc = env->CallStaticIntMethod(cls, run);
    // The result is a local of this test, so the pointer must not outlive the call.
    gIsolated = nullptr;
    ASSERT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(rc, -1);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.pendingAfter);
    // Only PropertyCollection is reported: List and Map belong to the JDK and are found from any
    // loader, so the helper gets as far as its third class.
    EXPECT_EQ(result.trace, "JavaObjectHelper:Error: class com/corvexa/common/sanutil/PropertyCollection not found\n");
    EXPECT_EQ(cxstest::pcCalls(result.pc), 0);
    EXPECT_THAT(cxstest::listStrings(result.list), IsEmpty());

    // The same native with the classes visible works.
    JavaObjectHelper visible(env);
    EXPECT_TRUE(visible.ok());
}

}  // namespace
