// The host side of a Publisher (publisher.h): the Java bridge and the host
// object (a PropertyCollection or a map) its pairs go to. Made by the
// natives, which receive the host's objects.
#ifndef CXSNIAHBA_PUBLISHER_HOST_H
#define CXSNIAHBA_PUBLISHER_HOST_H

#include <jni.h>

class JavaObjectHelper;

struct HostTarget {
    JavaObjectHelper *helper;  // null: nothing is handed over
    jobject object;            // null: nothing is handed over
};

#endif
