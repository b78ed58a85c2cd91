// Configuration Server and Unzoned Name Server queries.
#include <cstring>
#include <memory>

#include "gs3.h"
#include "snia_util_format.h"
#include "snia_util_trace.h"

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

enum { GIEL_ENTRY_SIZE = 12, GPL_ENTRY_SIZE = 12, GAPNL_ENTRY_SIZE = 8 };

using Text = std::unique_ptr<char[]>;

// True when the server asked answered at all (an accept or a reject): its
// own response check then decides.
bool serverAnswered(const CtResult &result) {
    return result.outcome == CtOutcome::Accepted || result.outcome == CtOutcome::Rejected;
}

// Sends a Configuration Server request; true on an accept.
bool fcsRequest(CtExchange &ct, unsigned int handle) {
    return serverAnswered(ct.send(handle)) && ProcessCtFcsResponse(ct.response);
}

// Sends a Name Server request; true on an accept.
bool unsRequest(CtExchange &ct, unsigned int handle) {
    return serverAnswered(ct.send(handle)) && ProcessCtUnsResponse(ct.response);
}

// A Configuration Server request whose payload is one WWN.
bool fcsRequestForName(CtExchange &ct, unsigned int handle, const char *wwn) {
    ct.out.wwn(wwn);
    return fcsRequest(ct, handle);
}

const char *readWwnList(const CtExchange &ct, int entrySize, const char *operation) {
    return decodeWwnList(ct.response.payload, CT_PAYLOAD_SIZE, entrySize, operation);
}

}  // namespace

// The count and the lengths of the lists read are checked before anything
// is built from them, so a response claiming more than fits fails whole.
char *decodeWwnList(const unsigned char *payload, int length, int entrySize, const char *operation) {
    if (entrySize < CT_WWN_SIZE) return nullptr;
    CtReader rd(payload, length);
    int count = 0;
    if (!rd.count(count, entrySize, "number of entries", "entries")) {
        rd.traceMalformed(operation);
        return nullptr;
    }
    char *list = new char[static_cast<size_t>(count) * WWN_TEXT_SIZE + 1];
    char *out = list;
    for (int i = 0; i < count; ++i) {
        Text wwn;
        rd.wwn(wwn, "entries");
        rd.skip(entrySize - CT_WWN_SIZE, "entries");
        std::memcpy(out, wwn.get(), WWN_TEXT_SIZE);  // the 16 digits and their terminator
        out += WWN_TEXT_SIZE;
    }
    *out = '\0';
    return list;
}

const char *getFabricName(unsigned int handle) {
    CtExchange ct(__func__, GS_SUBTYPE_FCS, CMD_GIEL);
    if (!fcsRequest(ct, handle)) return nullptr;
    CtReader rd(ct.response.payload);
    int count = 0;
    // Every element is checked to fit before the first GFN goes out.
    if (!rd.count(count, GIEL_ENTRY_SIZE, "number of entries", "interconnect elements")) {
        rd.traceMalformed("getFabricName");
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        Text element;
        unsigned char type = 0;
        rd.wwn(element, "interconnect elements");
        rd.lastByte(type, "interconnect elements");
        dpout(1, "Interconnect Element name: %s Type: %d\n", element.get(), type);
        const char *fabricName = getFabricName(handle, element.get());
        if (fabricName) return fabricName;
    }
    return nullptr;
}

const char *getFabricName(unsigned int handle, const char *elementName) {
    CtExchange ct(__func__, GS_SUBTYPE_FCS, CMD_GFN);
    if (!fcsRequestForName(ct, handle, elementName)) return nullptr;
    CtReader rd(ct.response.payload);
    Text fabricName;
    rd.wwn(fabricName, "fabric name");
    dpout(1, "\tFabric Name: %s\n", fabricName.get());
    return fabricName.release();
}

const char *getInterconnectElementList(unsigned int handle) {
    CtExchange ct(__func__, GS_SUBTYPE_FCS, CMD_GIEL);
    if (!fcsRequest(ct, handle)) return nullptr;
    return readWwnList(ct, GIEL_ENTRY_SIZE, "getInterconnectElementList");
}

const char *getPortList(unsigned int handle, const char *elementName) {
    CtExchange ct(__func__, GS_SUBTYPE_FCS, CMD_GPL);
    if (!fcsRequestForName(ct, handle, elementName)) return nullptr;
    return readWwnList(ct, GPL_ENTRY_SIZE, "getPortList");
}

const char *getAttachedPortList(unsigned int handle, const char *portName) {
    CtExchange ct(__func__, GS_SUBTYPE_FCS, CMD_GAPNL);
    if (!fcsRequestForName(ct, handle, portName)) return nullptr;
    return readWwnList(ct, GAPNL_ENTRY_SIZE, "getAttachedPortList");
}

unsigned char getDomainIdentifier(unsigned int handle, const char *elementName) {
    CtExchange ct(__func__, GS_SUBTYPE_FCS, CMD_GDID);
    if (!fcsRequestForName(ct, handle, elementName)) return 0;
    // The domain is byte 1 of the first word.
    CtReader rd(ct.response.payload, CT_PAYLOAD_SIZE, 1);
    unsigned char domain = 0;
    rd.byte(domain, "domain identifier");
    return domain;
}

const char *getPortIdentifierPortName(unsigned int handle, const char *portName) {
    CtExchange ct(__func__, GS_SUBTYPE_UNS, CMD_GID_PN);
    ct.out.wwn(portName);
    if (!unsRequest(ct, handle)) return nullptr;
    CtReader rd(ct.response.payload);
    Text portId;
    rd.portId(portId, "port identifier");
    // The node name is asked for as well; only the identifier is returned.
    Text nodeName(const_cast<char *>(getNodeNamePortIdentifier(handle, portId.get())));
    return portId.release();
}

const char *getNodeNamePortIdentifier(unsigned int handle, const char *portId) {
    CtExchange ct(__func__, GS_SUBTYPE_UNS, CMD_GNN_ID);
    ct.out.portId(portId);
    if (!unsRequest(ct, handle)) return nullptr;
    CtReader rd(ct.response.payload);
    Text nodeName;
    rd.wwn(nodeName, "node name");
    return nodeName.release();
}
