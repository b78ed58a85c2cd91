// Native interface and discovery drivers: the JNI entry points, the native
// call lock, the local adapter table, the discovery walk, LUN discovery,
// SCSI probing, in-band options, host volumes and the zoning requests.
#ifndef CXSNIAHBA_CXSNIAHBA_H
#define CXSNIAHBA_CXSNIAHBA_H

#include <jni.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "snia/hbaapi.h"
#include "snia_util.h"

class JavaObjectHelper;

// ---- local adapter table (cxsniahba_adapters.cpp) ----

enum { HBA_TABLE_SIZE = 8 };

struct HbaRecord {
    uint8_t present;
    uint8_t mfr;
    std::atomic<uint8_t> state;  // written by the lock-free option call
    uint8_t spare;
    char wwnNode[17];
    char wwnPort[17];
    char name[21];
    char mfrName[25];
    char driverVersion[55];
};

extern HbaRecord hbaTable[HBA_TABLE_SIZE];
extern uint8_t totalNumberOfRespondingFcHbas;

// Clears one record to zeros (state included).
void clearHbaRecord(HbaRecord &record);

// Closes adapter `index` (opened by `name`) with its level-2 trace line,
// timed: the adapter enumeration, the discovery walk and the zoning
// requests all close their adapters this way.
void closeAdapterTraced(HBA_HANDLE handle, unsigned int index, const char *name);

// ---- native call lock and entry points (cxsniahba.cpp) ----

extern pthread_mutex_t mutexSNIAAPIAccess;
extern int mutexInitialized;
// 0 when the lock is held (created on first use, once), -1 otherwise.
int acquireMutex();
// 0 when the lock was released, -1 otherwise.
int releaseMutex();

// Test seams, never exported. The first replaces the calls that create,
// take and release the native call lock (a null member, or a null ops,
// keeps the real call); the second returns the lock to its load-time
// state and may only be called while no thread holds it.
struct NativeLockOps {
    int (*init)(pthread_mutex_t *, const pthread_mutexattr_t *);
    int (*lock)(pthread_mutex_t *);
    int (*unlock)(pthread_mutex_t *);
};
void nativeLockSetOpsForTest(const NativeLockOps *ops);
void nativeLockResetForTest();

// Inner operations; the entry points call them under the lock (but
// setInbandOptionNative).
jint getAdaptersNative(JNIEnv *env, jobject self, jobject list);
jint updateNative(JNIEnv *env, jobject self, jobject adapterPc, jobject portPc, jobject unused, jobject lunPc,
                  jobject fabricMap, jstring portWwn, int testMode);
jint getAndPopulateVolumeAttrs(JNIEnv *env, jobject self, jobject volumePc, int testMode);
jint setInbandOptionNative(JNIEnv *env, jobject self, jstring option);
jint setDeactivateZoneSetNative(JNIEnv *env, jobject self, jstring fabricName);
jint setActiveZoneSetNative(JNIEnv *env, jobject self, jobject zoneSetList, jobject fabricMap);

// Entry/exit trace lines of the inner operations (level 3).
void traceEntry(const char *label);
void traceExit(const char *label);

// ---- self-test (cxsniahba_walk.cpp) ----

extern "C" {
CXS_EXPORT extern int gTestApp;
CXS_EXPORT int testLibrary();
}

// ---- SCSI commands through the HBA API (cxsniahba_scsi.cpp) ----

enum { INQUIRY_REPLY_SIZE = 255, SENSE_BUFFER_SIZE = 256, REPORT_LUNS_SIZE = 1024, READ_CAPACITY_SIZE = 8 };

struct _SCSI_INQUIRY_DATA_INFO {
    unsigned char data[INQUIRY_REPLY_SIZE];
};
struct _READ_CAPACITY_DATA {
    unsigned char lastBlock[4];    // big-endian, as received
    unsigned char blockLength[4];  // big-endian, as received
};

extern int bBigEndian;
bool is_big_endian();

int IssueScsiInquiry(HBA_HANDLE handle, _SCSI_INQUIRY_DATA_INFO *reply, HBA_WWN portWwn, int64_t fcLun,
                     uint8_t evpd, uint32_t pageCode);
// Both as host numbers, converted from the big-endian reply.
int ReadCapacityUsingHBAAPI(HBA_HANDLE handle, HBA_WWN portWwn, uint64_t fcLun, uint32_t *lastBlock,
                            uint32_t *blockLength);
int IssueReportLUNs(HBA_HANDLE handle, HBA_WWN portWwn, unsigned char *reply, uint32_t size);

// ---- LUN attribute publishing (cxsniahba_scsi.cpp) ----

int PopulateStandardLUNAttrs(const _SCSI_INQUIRY_DATA_INFO *reply, unsigned int a, unsigned int p, unsigned int d,
                             unsigned int l, JavaObjectHelper *helper, jobject portPc, jobject lunPc, int testMode,
                             int *symmetrix, int *clariion);
// out holds 256 bytes; the text is always terminated inside it.
void GetSerialNoFromInqData(const _SCSI_INQUIRY_DATA_INFO *page, uint32_t pageCode, char *out);
void PopuLateCapacityData(const _READ_CAPACITY_DATA *cap, JavaObjectHelper *helper, jobject lunPc, int testMode,
                          const char *suffix);
int ReadCapacityAndPopuLate(uint8_t deviceType, HBA_HANDLE handle, HBA_WWN portWwn, uint64_t fcLun,
                            JavaObjectHelper *helper, jobject lunPc, int testMode, const char *suffix);

// ---- FCP target mappings (cxsniahba_scsi.cpp) ----

// A fetched table and the number of entries its block really holds;
// readers never pass min(NumberOfEntries, room).
struct FcpMappings {
    HBA_FCPTARGETMAPPING *table;  // malloc'd; free()
    HBA_UINT32 room;
    HBA_UINT32 usable() const { return table ? (table->NumberOfEntries < room ? table->NumberOfEntries : room) : 0; }
};
// Null table on every failure.
FcpMappings GetFcpMappings(HBA_HANDLE handle, int testMode);
void FixOSDeviceNameForEmulex(HBA_FCPTARGETMAPPING *table);
void FixSCSIBusNo(HBA_FCPTARGETMAPPING *table);

// ---- LUN discovery (cxsniahba_luns.cpp) ----

// What the walk knows of the local port whose discovered ports it walks.
struct WalkContext {
    const char *label;  // "updateNative()"
    JavaObjectHelper *helper;  // null in test mode
    jobject adapterPc, portPc, lunPc, fabricMap;
    int testMode;
    HBA_HANDLE handle;
    unsigned int a, p;
    const hba_AdapterAttributes *adapter;
    const HBA_PORTATTRIBUTES *port;
    FcpMappings mappings;  // table null when the adapter returned none
};
// True when the adapter's driver version begins with "4-4.8" or "5-4.8".
bool usesHostPassThrough(const hba_AdapterAttributes *adapter);
void discoverLuns(WalkContext &walk, unsigned int d, const HBA_PORTATTRIBUTES &discovered);

// ---- fabric report (cxsniahba_zoning.cpp) ----

void processGS3Requests(unsigned int handle, jobject fabricMap, JavaObjectHelper *helper, int testMode);
void getZoning(unsigned int handle, jobject fabricMap, JavaObjectHelper *helper, int testMode);

#endif
