/*
 * SNIA Common HBA API, version 1: types and entry points.
 *
 * Vendor libraries fill these records by layout, so field order and the
 * platform's natural alignment are binding (no packing pragmas).
 */
#ifndef SNIA_HBAAPI_H
#define SNIA_HBAAPI_H

#include <stddef.h>
#include <stdint.h>

#ifndef HBA_API
/* Keeps the prototypes below exported when a target is built with hidden visibility; a definition
   made before the include takes precedence. */
#define HBA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fixed widths keep the record layouts equal on both sides of the library boundary, whatever size
   the platform gives long. */
typedef uint8_t HBA_UINT8;
typedef uint16_t HBA_UINT16;
typedef uint32_t HBA_UINT32;
typedef uint64_t HBA_UINT64;
typedef int32_t HBA_INT32;
typedef int64_t HBA_INT64;

/* Must hold the common layer's library index in the high 16 bits and the vendor's handle in the
   low 16, so a vendor handle has to fit in 0xFFFF. Library 2 with vendor handle 5 gives 0x20005. */
typedef HBA_UINT32 HBA_HANDLE;
typedef HBA_UINT32 HBA_STATUS;
typedef HBA_UINT32 HBA_PORTTYPE;
typedef HBA_UINT32 HBA_PORTSTATE;
typedef HBA_UINT32 HBA_PORTSPEED;
typedef HBA_UINT32 HBA_COS;

typedef enum HBA_wwntype { NODE_WWN = 0, PORT_WWN = 1 } HBA_WWNTYPE;
/* Stored inside HBA_FCPBINDINGENTRY, so the size of the enum is part of that record's layout; it
   takes 4 bytes there. */
typedef enum HBA_fcpbindingtype { TO_D_ID = 0, TO_WWN = 1 } HBA_FCPBINDINGTYPE;

#define HBA_STATUS_OK 0
#define HBA_STATUS_ERROR 1
#define HBA_STATUS_ERROR_NOT_SUPPORTED 2
#define HBA_STATUS_ERROR_INVALID_HANDLE 3
#define HBA_STATUS_ERROR_ARG 4
/* ILLEGAL_WWN answers a name that matches no port, ILLEGAL_INDEX an index at or past the current
   count. */
#define HBA_STATUS_ERROR_ILLEGAL_WWN 5
#define HBA_STATUS_ERROR_ILLEGAL_INDEX 6
/* The block was too small: libcxsfc fills what fits and still reports the full count, so the
   caller can allocate for that count and ask again. */
#define HBA_STATUS_ERROR_MORE_DATA 7

/* Plain numbers rather than bits, with gaps at 4 and from 11 to 19, so they can neither be
   combined nor used as a dense array index. */
#define HBA_PORTTYPE_UNKNOWN 1
#define HBA_PORTTYPE_OTHER 2
#define HBA_PORTTYPE_NOTPRESENT 3
#define HBA_PORTTYPE_NPORT 5
#define HBA_PORTTYPE_NLPORT 6
#define HBA_PORTTYPE_FLPORT 7
#define HBA_PORTTYPE_FPORT 8
#define HBA_PORTTYPE_EPORT 9
#define HBA_PORTTYPE_GPORT 10
#define HBA_PORTTYPE_LPORT 20
#define HBA_PORTTYPE_PTP 21

#define HBA_PORTSTATE_UNKNOWN 1
/* libcxsfc sends SCSI commands to a remote port just in this state, and prefers a local port in
   this state for CT requests. */
#define HBA_PORTSTATE_ONLINE 2
#define HBA_PORTSTATE_OFFLINE 3
#define HBA_PORTSTATE_BYPASSED 4
#define HBA_PORTSTATE_DIAGNOSTICS 5
#define HBA_PORTSTATE_LINKDOWN 6
#define HBA_PORTSTATE_ERROR 7
#define HBA_PORTSTATE_LOOPBACK 8

/* Each speed is a single bit, so a supported-speed field can hold several: 1 and 2 Gbit together
   give 3. That is why 10 Gbit is 4. */
#define HBA_PORTSPEED_1GBIT 1
#define HBA_PORTSPEED_2GBIT 2
#define HBA_PORTSPEED_10GBIT 4

/* A byte array has alignment 1, so a name can follow any field without padding, and its bytes read
   the same whatever the host's byte order. */
typedef struct HBA_wwn {
    HBA_UINT8 wwn[8];
} HBA_WWN, *PHBA_WWN;

/* A bitmap of 256 bits, one for each possible FC-4 type code. */
typedef struct HBA_fc4types {
    HBA_UINT8 bits[32];
} HBA_FC4TYPES, *PHBA_FC4TYPES;

/* Lies without padding: the first four texts end at 640, the name at 648, the next five texts at
   1928, the two integers at 1936 and the last text at 2192. Resizing one field moves those after
   it and breaks vendor libraries already built. */
typedef struct HBA_AdapterAttributes {
    char Manufacturer[64];
    char SerialNumber[64];
    char Model[256];
    char ModelDescription[256];
    HBA_WWN NodeWWN;
    char NodeSymbolicName[256];
    char HardwareVersion[256];
    char DriverVersion[256];
    char OptionROMVersion[256];
    char FirmwareVersion[256];
    HBA_UINT32 VendorSpecificID;
    HBA_UINT32 NumberOfPorts;
    char DriverName[256];
} HBA_ADAPTERATTRIBUTES, *PHBA_ADAPTERATTRIBUTES;

/* The library's own name for the adapter attribute record. */
typedef HBA_ADAPTERATTRIBUTES hba_AdapterAttributes;

/* The fields run to 632 bytes without padding. FabricName starts at 620, which works because it is
   a byte array; as a 64-bit integer it would move to 624 on platforms that align those to 8. */
typedef struct HBA_PortAttributes {
    HBA_WWN NodeWWN;
    HBA_WWN PortWWN;
    HBA_UINT32 PortFcId;
    HBA_PORTTYPE PortType;
    HBA_PORTSTATE PortState;
    HBA_COS PortSupportedClassofService;
    HBA_FC4TYPES PortSupportedFc4Types;
    HBA_FC4TYPES PortActiveFc4Types;
    char PortSymbolicName[256];
    char OSDeviceName[256];
    /* May combine several speed bits, while PortSpeed describes the current link. */
    HBA_PORTSPEED PortSupportedSpeed;
    HBA_PORTSPEED PortSpeed;
    HBA_UINT32 PortMaxFrameSize;
    HBA_WWN FabricName;
    /* Discovered port indices run from 0 to one less than this count. */
    HBA_UINT32 NumberofDiscoveredPorts;
} HBA_PORTATTRIBUTES, *PHBA_PORTATTRIBUTES;

/* Equal 8-byte counters, so there is no padding and the order alone tells them apart. */
typedef struct HBA_PortStatistics {
    HBA_INT64 SecondsSinceLastReset;
    HBA_INT64 TxFrames;
    HBA_INT64 TxWords;
    HBA_INT64 RxFrames;
    HBA_INT64 RxWords;
    HBA_INT64 LIPCount;
    HBA_INT64 NOSCount;
    HBA_INT64 ErrorFrames;
    HBA_INT64 DumpedFrames;
    HBA_INT64 LinkFailureCount;
    HBA_INT64 LossOfSyncCount;
    HBA_INT64 LossOfSignalCount;
    HBA_INT64 PrimitiveSeqProtocolErrCount;
    HBA_INT64 InvalidTxWordCount;
    HBA_INT64 InvalidCRCCount;
} HBA_PORTSTATISTICS, *PHBA_PORTSTATISTICS;

/* With 64-bit integers aligned to 8, the first three fields end at 20 and FcpLun starts at 24,
   which makes the record 32 bytes. */
typedef struct HBA_FCPId {
    HBA_UINT32 FcId;
    HBA_WWN NodeWWN;
    HBA_WWN PortWWN;
    /* Holds the LUN's eight bytes in memory order, not a number to compute with; libcxsfc copies
       the bytes out of such a value before it decodes them. */
    HBA_UINT64 FcpLun;
} HBA_FCPID, *PHBA_FCPID;

typedef struct HBA_ScsiId {
    char OSDeviceName[256];
    HBA_UINT32 ScsiBusNumber;
    HBA_UINT32 ScsiTargetNumber;
    HBA_UINT32 ScsiOSLun;
} HBA_SCSIID, *PHBA_SCSIID;

/* ScsiId takes 268 bytes, so with 8-byte alignment FcpId starts at 272 and an entry takes 304. */
typedef struct HBA_FcpScsiEntry {
    HBA_SCSIID ScsiId;
    HBA_FCPID FcpId;
} HBA_FCPSCSIENTRY, *PHBA_FCPSCSIENTRY;

/* Variable-length table: the caller sizes the block for NumberOfEntries. */
typedef struct HBA_FCPTargetMapping {
    /* Goes both ways: the caller sets the room in the block, and libcxsfc replaces it with the
       number of mappings found. With room for 4 and 10 found, four entries are written and this
       becomes 10. Left unset, it would let the library write past the block. */
    HBA_UINT32 NumberOfEntries;
    /* sizeof the table already counts one entry, so a block for n entries needs n - 1 more. */
    HBA_FCPSCSIENTRY entry[1];
} HBA_FCPTARGETMAPPING, *PHBA_FCPTARGETMAPPING;

/* Tells by type whether the target is bound by its FcId or by its names. The leading type puts
   ScsiId at 4, so an entry can't be treated as an HBA_FCPSCSIENTRY even where both take 304 bytes. */
typedef struct HBA_FcpBindingEntry {
    HBA_FCPBINDINGTYPE type;
    HBA_SCSIID ScsiId;
    HBA_FCPID FcpId;
} HBA_FCPBINDINGENTRY, *PHBA_FCPBINDINGENTRY;

typedef struct HBA_FcpBinding {
    HBA_UINT32 NumberOfEntries;
    HBA_FCPBINDINGENTRY entry[1];
} HBA_FCPBINDING, *PHBA_FCPBINDING;

typedef struct HBA_MgmtInfo {
    HBA_WWN wwn;
    HBA_UINT32 unittype;
    HBA_UINT32 PortId;
    HBA_UINT32 NumberOfAttachedNodes;
    HBA_UINT16 IPVersion;
    HBA_UINT16 UDPPort;
    HBA_UINT8 IPAddress[16];
    HBA_UINT16 reserved;
    HBA_UINT16 TopologyDiscoveryFlags;
} HBA_MGMTINFO, *PHBA_MGMTINFO;

/* Reserved words fill this to 16 bytes, the size of the other event records in the union. */
typedef struct HBA_Link_EventInfo {
    HBA_UINT32 PortFcId;
    HBA_UINT32 Reserved[3];
} HBA_LINK_EVENTINFO;

typedef struct HBA_RSCN_EventInfo {
    HBA_UINT32 PortFcId;
    HBA_UINT32 NPortPage;
    HBA_UINT32 Reserved[2];
} HBA_RSCN_EVENTINFO;

typedef struct HBA_Pty_EventInfo {
    HBA_UINT32 PTYData[4];
} HBA_PTY_EVENTINFO;

/* EventCode decides which member of the union may be read. */
typedef struct HBA_EventInfo {
    HBA_UINT32 EventCode;
    union {
        HBA_LINK_EVENTINFO Link_EventInfo;
        HBA_RSCN_EVENTINFO RSCN_EventInfo;
        HBA_PTY_EVENTINFO Pty_EventInfo;
    } Event;
} HBA_EVENTINFO, *PHBA_EVENTINFO;

/* The 24 version-1 entry points, in table order. */
typedef HBA_UINT32 (*HBAGetVersionFunc)(void);
typedef HBA_STATUS (*HBALoadLibraryFunc)(void);
typedef HBA_STATUS (*HBAFreeLibraryFunc)(void);
typedef HBA_UINT32 (*HBAGetNumberOfAdaptersFunc)(void);
typedef HBA_STATUS (*HBAGetAdapterNameFunc)(HBA_UINT32, char *);
/* Returns a handle rather than a status, so failure shows as 0; libcxsfc numbers its handles from
   1. */
typedef HBA_HANDLE (*HBAOpenAdapterFunc)(char *);
/* Returns nothing, so a caller can't learn that the handle was unknown; libcxsfc ignores such a
   call. The refresh and reset calls below work the same way. */
typedef void (*HBACloseAdapterFunc)(HBA_HANDLE);
typedef HBA_STATUS (*HBAGetAdapterAttributesFunc)(HBA_HANDLE, HBA_ADAPTERATTRIBUTES *);
typedef HBA_STATUS (*HBAGetAdapterPortAttributesFunc)(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES *);
typedef HBA_STATUS (*HBAGetPortStatisticsFunc)(HBA_HANDLE, HBA_UINT32, HBA_PORTSTATISTICS *);
typedef HBA_STATUS (*HBAGetDiscoveredPortAttributesFunc)(HBA_HANDLE, HBA_UINT32, HBA_UINT32, HBA_PORTATTRIBUTES *);
typedef HBA_STATUS (*HBAGetPortAttributesByWWNFunc)(HBA_HANDLE, HBA_WWN, HBA_PORTATTRIBUTES *);
/* Names no port, so the library has to choose which one carries the request. */
typedef HBA_STATUS (*HBASendCTPassThruFunc)(HBA_HANDLE, void *, HBA_UINT32, void *, HBA_UINT32);
typedef void (*HBARefreshInformationFunc)(HBA_HANDLE);
typedef void (*HBAResetStatisticsFunc)(HBA_HANDLE, HBA_UINT32);
typedef HBA_STATUS (*HBAGetFcpTargetMappingFunc)(HBA_HANDLE, HBA_FCPTARGETMAPPING *);
typedef HBA_STATUS (*HBAGetFcpPersistentBindingFunc)(HBA_HANDLE, HBA_FCPBINDING *);
typedef HBA_STATUS (*HBAGetEventBufferFunc)(HBA_HANDLE, HBA_EVENTINFO *, HBA_UINT32 *);
typedef HBA_STATUS (*HBASetRNIDMgmtInfoFunc)(HBA_HANDLE, HBA_MGMTINFO *);
typedef HBA_STATUS (*HBAGetRNIDMgmtInfoFunc)(HBA_HANDLE, HBA_MGMTINFO *);
/* Takes the response size by pointer so that it can be changed, unlike the pass-through and SCSI
   calls, which take it by value. */
typedef HBA_STATUS (*HBASendRNIDFunc)(HBA_HANDLE, HBA_WWN, HBA_WWNTYPE, void *, HBA_UINT32 *);
/* The page code is 32 bits wide here but one byte in the command: libcxsfc refuses values above
   0xff, and a nonzero page when EVPD is 0. */
typedef HBA_STATUS (*HBASendScsiInquiryFunc)(HBA_HANDLE, HBA_WWN, HBA_UINT64, HBA_UINT8, HBA_UINT32, void *,
                                             HBA_UINT32, void *, HBA_UINT32);
/* Takes no LUN, since the command asks the target for its list; libcxsfc picks the unit and wants
   at least 16 response bytes, a header of 8 and one entry. */
typedef HBA_STATUS (*HBASendReportLUNsFunc)(HBA_HANDLE, HBA_WWN, void *, HBA_UINT32, void *, HBA_UINT32);
typedef HBA_STATUS (*HBASendReadCapacityFunc)(HBA_HANDLE, HBA_WWN, HBA_UINT64, void *, HBA_UINT32, void *,
                                              HBA_UINT32);

/* libcxsfc fills this by position, so the order is binding. Swapping two members of the same type,
   such as the load and free handlers, would still compile but call the wrong function. */
typedef struct HBA_EntryPoints {
    HBAGetVersionFunc GetVersionHandler;
    HBALoadLibraryFunc LoadLibraryHandler;
    HBAFreeLibraryFunc FreeLibraryHandler;
    HBAGetNumberOfAdaptersFunc GetNumberOfAdaptersHandler;
    HBAGetAdapterNameFunc GetAdapterNameHandler;
    HBAOpenAdapterFunc OpenAdapterHandler;
    HBACloseAdapterFunc CloseAdapterHandler;
    HBAGetAdapterAttributesFunc GetAdapterAttributesHandler;
    HBAGetAdapterPortAttributesFunc GetAdapterPortAttributesHandler;
    HBAGetPortStatisticsFunc GetPortStatisticsHandler;
    HBAGetDiscoveredPortAttributesFunc GetDiscoveredPortAttributesHandler;
    HBAGetPortAttributesByWWNFunc GetPortAttributesByWWNHandler;
    HBASendCTPassThruFunc SendCTPassThruHandler;
    HBARefreshInformationFunc RefreshInformationHandler;
    HBAResetStatisticsFunc ResetStatisticsHandler;
    HBAGetFcpTargetMappingFunc GetFcpTargetMappingHandler;
    HBAGetFcpPersistentBindingFunc GetFcpPersistentBindingHandler;
    HBAGetEventBufferFunc GetEventBufferHandler;
    HBASetRNIDMgmtInfoFunc SetRNIDMgmtInfoHandler;
    HBAGetRNIDMgmtInfoFunc GetRNIDMgmtInfoHandler;
    HBASendRNIDFunc SendRNIDHandler;
    HBASendScsiInquiryFunc ScsiInquiryHandler;
    HBASendReportLUNsFunc ReportLUNsHandler;
    HBASendReadCapacityFunc ReadCapacityHandler;
} HBA_ENTRYPOINTS, *PHBA_ENTRYPOINTS;

/* Exported by every vendor library; fills the table and returns 0 on success. */
typedef HBA_STATUS (*HBARegisterLibraryFunc)(HBA_ENTRYPOINTS *);

/* The common layer's exported operations: the vendor signatures, with the
 * common layer's handle (library index << 16 | vendor handle). */
HBA_API HBA_UINT32 HBA_GetVersion(void);
HBA_API HBA_STATUS HBA_LoadLibrary(void);
HBA_API HBA_STATUS HBA_FreeLibrary(void);
HBA_API HBA_UINT32 HBA_GetNumberOfAdapters(void);
/* No buffer size is passed, so the caller must provide enough room; names from libcxsfc stay below
   64 characters plus the ending zero. */
HBA_API HBA_STATUS HBA_GetAdapterName(HBA_UINT32 adapterindex, char *adaptername);
HBA_API HBA_HANDLE HBA_OpenAdapter(char *adaptername);
HBA_API void HBA_CloseAdapter(HBA_HANDLE handle);
HBA_API HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *hbaattributes);
HBA_API HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex, HBA_PORTATTRIBUTES *portattributes);
HBA_API HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portindex, HBA_PORTSTATISTICS *portstatistics);
HBA_API HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex, HBA_UINT32 discoveredportindex,
                                           HBA_PORTATTRIBUTES *portattributes);
HBA_API HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN PortWWN, HBA_PORTATTRIBUTES *portattributes);
HBA_API HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void *pReqBuffer, HBA_UINT32 ReqBufferSize, void *pRspBuffer,
                              HBA_UINT32 RspBufferSize);
/* Port and discovered port indices obtained earlier may name other ports after this call, so they
   should be read again. */
HBA_API void HBA_RefreshInformation(HBA_HANDLE handle);
HBA_API void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portindex);
HBA_API HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping);
HBA_API HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING *binding);
HBA_API HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO *EventBuffer, HBA_UINT32 *EventCount);
HBA_API HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *pInfo);
HBA_API HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *pInfo);
HBA_API HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwntype, void *pRspBuffer,
                        HBA_UINT32 *RspBufferSize);
HBA_API HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN PortWWN, HBA_UINT64 fcLUN, HBA_UINT8 EVPD,
                               HBA_UINT32 PageCode, void *pRspBuffer, HBA_UINT32 RspBufferSize, void *pSenseBuffer,
                               HBA_UINT32 SenseBufferSize);
HBA_API HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void *pRspBuffer, HBA_UINT32 RspBufferSize,
                              void *pSenseBuffer, HBA_UINT32 SenseBufferSize);
HBA_API HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN, void *pRspBuffer,
                                HBA_UINT32 RspBufferSize, void *pSenseBuffer, HBA_UINT32 SenseBufferSize);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* Checked in C++ builds, where a changed field stops the compile instead of shifting data at run
   time. */
static_assert(sizeof(HBA_WWN) == 8, "HBA_WWN is 8 bytes");
static_assert(sizeof(HBA_FC4TYPES) == 32, "HBA_FC4TYPES is 32 bytes");
static_assert(sizeof(HBA_ADAPTERATTRIBUTES) == 2192, "adapter attributes are 2192 bytes");
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, NodeWWN) == 640, "NodeWWN follows the four model texts");
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, DriverName) == 1936, "DriverName is the last field");
static_assert(sizeof(HBA_PORTATTRIBUTES) == 632, "port attributes are 632 bytes");
static_assert(sizeof(HBA_PORTSTATISTICS) == 15 * 8, "15 signed 64-bit counters");
static_assert(sizeof(HBA_EVENTINFO) == 20, "event code and a 16-byte union");
/* Written in function pointer sizes so that it holds for 32-bit and 64-bit builds: 24 times 8
   gives 192 bytes on the latter. */
static_assert(sizeof(HBA_ENTRYPOINTS) == 24 * sizeof(void (*)(void)), "24 entry points");
#endif

#endif /* SNIA_HBAAPI_H */
