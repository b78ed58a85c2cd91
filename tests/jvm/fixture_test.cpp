// The JVM fixture itself: the helpers read back what Java holds, and JNI
// misuse is seen by jniWarnings (which every JvmTest's TearDown relies on).
#include "jvm_fixture.h"
#include "test_support.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

namespace {

// Looks the method up on the List interface, so the id serves whichever list class the object has.
// A method id is not a reference, so it stays usable after the class reference is deleted.
jmethodID listMethod(JNIEnv *env, const char *name, const char *sig) {
    jclass cls = env->FindClass("java/util/List");
    jmethodID m = env->GetMethodID(cls, name, sig);
    env->DeleteLocalRef(cls);
    return m;
}

}  // namespace

class FixtureTest : public JvmTest {};

TEST_F(FixtureTest, PropertyCollectionKeepsPairsInOrderWithDuplicates) {
    jobject pc = cxstest::newPropertyCollection();
    ASSERT_NE(pc, nullptr);
    jclass cls = env->GetObjectClass(pc);
    jmethodID set = env->GetMethodID(cls, "setPropertyValue", "(Ljava/lang/String;Ljava/lang/String;)V");
    ASSERT_NE(set, nullptr);
    // A repeated key and an empty pair show that the collection keeps a sequence of pairs, where a
    // map would merge the two K_A0 entries.
    const char *const kPairs[][2] = {{"K_A0", "one"}, {"K_A0", "two"}, {"", ""}};
    for (const auto &p : kPairs) {
        jstring k = cxstest::jstr(p[0]);
        jstring v = cxstest::jstr(p[1]);
        env->CallVoidMethod(pc, set, k, v);
        ASSERT_FALSE(env->ExceptionCheck());
        env->DeleteLocalRef(k);
        env->DeleteLocalRef(v);
    }
    // Java nulls are stored as well and read back as "(null)", which keeps them distinct from the
    // empty pair before them.
    env->CallVoidMethod(pc, set, nullptr, nullptr);
    ASSERT_FALSE(env->ExceptionCheck());
    EXPECT_THAT(cxstest::pcPairs(pc), ElementsAre(Pair("K_A0", "one"), Pair("K_A0", "two"), Pair("", ""),
                                                  Pair("(null)", "(null)")));
    EXPECT_EQ(cxstest::pcCalls(pc), 4);
}

TEST_F(FixtureTest, ThrowingPropertyCollectionRefusesFromTheNthCall) {
    struct Case {
        int throwAfter;
        int keptOfThree;
    };
    // From call number throwAfter on, each call throws, so n - 1 of the three pairs are kept: with
    // 2 the first is kept and calls 2 and 3 throw, giving 1 kept and 2 thrown. Zero and -1 turn
    // throwing off, and 4 lies beyond the last call.
    const Case kCases[] = {{-1, 3}, {0, 3}, {1, 0}, {2, 1}, {3, 2}, {4, 3}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.throwAfter);
        jobject pc = cxstest::newPropertyCollection(c.throwAfter);
        ASSERT_NE(pc, nullptr);
        jclass cls = env->GetObjectClass(pc);
        jmethodID set = env->GetMethodID(cls, "setPropertyValue", "(Ljava/lang/String;Ljava/lang/String;)V");
        int thrown = 0;
        for (int i = 0; i < 3; ++i) {
            jstring k = cxstest::jstr("k");
            env->CallVoidMethod(pc, set, k, k);
            if (env->ExceptionCheck()) {
                EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.RuntimeException");
                // Reading the class name must leave the exception pending.
                EXPECT_TRUE(cxstest::exceptionPending());
                // Has to come before DeleteLocalRef and the next round, as few JNI functions may
                // be called while an exception is pending.
                cxstest::clearException();
                ++thrown;
            }
            env->DeleteLocalRef(k);
        }
        EXPECT_EQ(cxstest::pcPairs(pc).size(), static_cast<size_t>(c.keptOfThree));
        EXPECT_EQ(thrown, 3 - c.keptOfThree);
        // Refused calls are counted too, so the count is 3 in every case.
        EXPECT_EQ(cxstest::pcCalls(pc), 3);
        env->DeleteLocalRef(cls);
        env->DeleteLocalRef(pc);
    }
}

TEST_F(FixtureTest, ListsMapsAndStringsReadBack) {
    jobject list = cxstest::makeList({cxstest::jstr("a"), nullptr, cxstest::makeList({cxstest::jstr("b")})});
    EXPECT_THAT(cxstest::listStrings(list), ElementsAre("a", "null", "[b]"));
    EXPECT_EQ(cxstest::javaToString(nullptr), "null");
    EXPECT_EQ(cxstest::javaToString(list), "[a, null, [b]]");

    jobject map = cxstest::newHashMap();
    ASSERT_NE(map, nullptr);
    jclass mapClass = env->FindClass("java/util/Map");
    jmethodID put = env->GetMethodID(mapClass, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
    jobject old = env->CallObjectMethod(map, put, cxstest::jstr("K"), list);
    ASSERT_FALSE(env->ExceptionCheck());
    // Map.put returns the previous value, which is null for a key not seen before.
    EXPECT_EQ(old, nullptr);
    EXPECT_THAT(cxstest::mapStrings(map), ElementsAre(Pair("K", "[a, null, [b]]")));
    // A null C string becomes a Java null, not an empty string.
    EXPECT_EQ(cxstest::jstr(nullptr), nullptr);
}

TEST_F(FixtureTest, SeesACallMadeWithoutCheckingForAnException) {
    jobject list = cxstest::newArrayList();
    jmethodID size = listMethod(env, "size", "()I");
    // CallIntMethod may throw, so the JVM expects an exception check before the next JNI call.
    // Leaving it out is the misuse this test provokes.
    std::string out = cxstest::captureStdout([&] {
        env->CallIntMethod(list, size);
        jclass again = env->GetObjectClass(list);  // no ExceptionCheck before it
        env->DeleteLocalRef(again);
    });
    std::string warnings = cxstest::jniWarnings(out);
    EXPECT_THAT(warnings, HasSubstr("without checking exceptions"));
    // The hook also writes where the JVM would have: into captured stdout.
    EXPECT_THAT(out, HasSubstr("WARNING in native method"));
    // The same text is passed again and gives nothing, so the result comes from the hook's buffer
    // and not from the argument. Emptying it here also keeps the provoked warning from reaching
    // TearDown.
    EXPECT_EQ(cxstest::jniWarnings(out), "") << "a read empties the buffer";
}

TEST_F(FixtureTest, QuietWhenUsedRightly) {
    jobject list = cxstest::newArrayList();
    jmethodID size = listMethod(env, "size", "()I");
    // Each round checks for an exception and deletes its class reference. Without the deletion a
    // thousand local references would pile up in this frame.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(env->CallIntMethod(list, size), 0);
        ASSERT_FALSE(env->ExceptionCheck());
        jclass c = env->GetObjectClass(list);
        env->DeleteLocalRef(c);
    }
    EXPECT_EQ(cxstest::jniWarnings(), "");
}
