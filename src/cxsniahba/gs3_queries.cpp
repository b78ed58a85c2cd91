// Configuration Server and Unzoned Name Server queries.
#include <cstring>
#include <memory>

#include "gs3.h"
#include "snia_util.h"

namespace {

enum : unsigned short {
    CMD_GIEL = 0x0101,
    CMD_GDID = 0x0112,
    CMD_GNN_ID = 0x0113,
    CMD_GFN = 0x0114,
    CMD_GPL = 0x0118,
    CMD_GID_PN = 0x0121,
    CMD_GAPNL = 0x0124,
};

enum { WWN_SIZE = 8, WWN_TEXT_SIZE = 17, GIEL_ENTRY_SIZE = 12, GPL_ENTRY_SIZE = 12, GAPNL_ENTRY_SIZE = 8 };

using Text = std::unique_ptr<char[]>;

// Sends a Configuration Server request; true on an accept.
bool fcsRequest(CtExchange &ct, unsigned int handle) { return ct.send(handle) && ProcessCtFcsResponse(ct.response); }

// A Configuration Server request whose payload is one WWN.
bool fcsRequestForName(CtExchange &ct, unsigned int handle, const char *wwn) {
    putWWN(ct.request.payload, &ct.cursor, wwn);
    return fcsRequest(ct, handle);
}

// How one entry of a WWN list sits in the payload: the WWN at the entry's
// start, then the bytes of the rest of the entry, read by readTail.
struct ListLayout {
    const char *operation;
    int entrySize;
    void (*readTail)(unsigned char *payload, int *cursor);
};

// Builds the WWN list of an accepted response: a count at offset 0, then
// the entries. The count is checked against the payload before anything is
// read or allocated, so a response claiming more than fits fails whole.
const char *readWwnList(CtExchange &ct, const ListLayout &layout) {
    CtReader rd(ct.response.payload);
    if (!rd.fits(4, "number of entries")) return nullptr;
    int count = getInt(rd.payload, &rd.cursor);
    if (!rd.countFits(count, layout.entrySize, "entries")) {
        rd.traceMalformed(layout.operation);
        return nullptr;
    }
    char *list = new char[static_cast<size_t>(count) * WWN_TEXT_SIZE + 1];
    char *out = list;
    for (int i = 0; i < count; ++i) {
        Text wwn(getWWN(rd.payload, &rd.cursor));
        std::memcpy(out, wwn.get(), WWN_TEXT_SIZE);  // the 16 digits and their terminator
        out += WWN_TEXT_SIZE;
        layout.readTail(rd.payload, &rd.cursor);
    }
    *out = '\0';
    return list;
}

void skipElementType(unsigned char *payload, int *cursor) { getLastByte(payload, cursor); }

void skipPortTypes(unsigned char *payload, int *cursor) {
    *cursor += 1;
    getByte(payload, cursor);  // port module type
    getByte(payload, cursor);  // port transmitter type
    getByte(payload, cursor);  // port type
}

void noTail(unsigned char *, int *) {}

const ListLayout kGielList = {"getInterconnectElementList", GIEL_ENTRY_SIZE, skipElementType};
const ListLayout kGplList = {"getPortList", GPL_ENTRY_SIZE, skipPortTypes};
const ListLayout kGapnlList = {"getAttachedPortList", GAPNL_ENTRY_SIZE, noTail};

}  // namespace

const char *getFabricName(unsigned int handle) {
    CtExchange ct(GS_SUBTYPE_FCS, CMD_GIEL);
    if (!fcsRequest(ct, handle)) return nullptr;
    CtReader rd(ct.response.payload);
    int count = rd.fits(4, "number of entries") ? getInt(rd.payload, &rd.cursor) : 0;
    // Every element is checked to fit before the first GFN goes out.
    if (!rd.countFits(count, GIEL_ENTRY_SIZE, "interconnect elements")) {
        rd.traceMalformed("getFabricName");
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        Text element(getWWN(rd.payload, &rd.cursor));
        unsigned char type = getLastByte(rd.payload, &rd.cursor);
        dpout(1, "Interconnect Element name: %s Type: %d\n", element.get(), type);
        const char *fabricName = getFabricName(handle, element.get());
        if (fabricName) return fabricName;
    }
    return nullptr;
}

const char *getFabricName(unsigned int handle, const char *elementName) {
    CtExchange ct(GS_SUBTYPE_FCS, CMD_GFN);
    if (!fcsRequestForName(ct, handle, elementName)) return nullptr;
    int cursor = 0;
    char *fabricName = getWWN(ct.response.payload, &cursor);
    dpout(1, "\tFabric Name: %s\n", fabricName);
    return fabricName;
}

const char *getInterconnectElementList(unsigned int handle) {
    CtExchange ct(GS_SUBTYPE_FCS, CMD_GIEL);
    if (!fcsRequest(ct, handle)) return nullptr;
    return readWwnList(ct, kGielList);
}

const char *getPortList(unsigned int handle, const char *elementName) {
    CtExchange ct(GS_SUBTYPE_FCS, CMD_GPL);
    if (!fcsRequestForName(ct, handle, elementName)) return nullptr;
    return readWwnList(ct, kGplList);
}

const char *getAttachedPortList(unsigned int handle, const char *portName) {
    CtExchange ct(GS_SUBTYPE_FCS, CMD_GAPNL);
    if (!fcsRequestForName(ct, handle, portName)) return nullptr;
    return readWwnList(ct, kGapnlList);
}

unsigned char getDomainIdentifier(unsigned int handle, const char *elementName) {
    CtExchange ct(GS_SUBTYPE_FCS, CMD_GDID);
    if (!fcsRequestForName(ct, handle, elementName)) return 0;
    int cursor = 1;
    return getFirstByte_NoSkip(ct.response.payload, &cursor);
}

const char *getPortIdentifierPortName(unsigned int handle, const char *portName) {
    CtExchange ct(GS_SUBTYPE_UNS, CMD_GID_PN);
    putWWN(ct.request.payload, &ct.cursor, portName);
    if (!ct.send(handle) || !ProcessCtUnsResponse(ct.response)) return nullptr;
    int cursor = 0;
    Text portId(getPortIndentifier(ct.response.payload, &cursor));
    // The node name is asked for as well; only the identifier is returned.
    Text nodeName(const_cast<char *>(getNodeNamePortIdentifier(handle, portId.get())));
    return portId.release();
}

const char *getNodeNamePortIdentifier(unsigned int handle, const char *portId) {
    CtExchange ct(GS_SUBTYPE_UNS, CMD_GNN_ID);
    putPortIndentifier(ct.request.payload, &ct.cursor, portId);
    if (!ct.send(handle) || !ProcessCtUnsResponse(ct.response)) return nullptr;
    int cursor = 0;
    return getWWN(ct.response.payload, &cursor);
}
