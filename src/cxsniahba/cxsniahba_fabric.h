// The fabric report of a walked local port (cxsniahba_fabric.cpp): the
// fabric's name and its active zone set, published into the host's fabric
// map. The fabric queries themselves are in gs3.h.
#ifndef CXSNIAHBA_CXSNIAHBA_FABRIC_H
#define CXSNIAHBA_CXSNIAHBA_FABRIC_H

#include <jni.h>

class JavaObjectHelper;

// Asks for the fabric name, puts it as "GS3_FABRICNAME" and then reports
// the zoning. A null helper (self-test) or map publishes nothing.
void processGS3Requests(unsigned int handle, jobject fabricMap, JavaObjectHelper *helper, int testMode);
// Reads the active zone set, traces it and, outside test mode, puts it into
// the fabric map.
void getZoning(unsigned int handle, jobject fabricMap, JavaObjectHelper *helper, int testMode);

#endif
