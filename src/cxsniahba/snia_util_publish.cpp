// Attribute publishing: the A_* keys of an adapter and the PA_* keys of a
// local or discovered port, as text pairs through a Publisher, or the
// records' dumps in its dump form.
#include "snia_util_publish.h"

#include <cstdio>
#include <cstring>

#include "Timer.h"
#include "publisher.h"
#include "snia_util_codes.h"
#include "snia_util_dump.h"
#include "snia_util_keys.h"
#include "snia_util_trace.h"

namespace {

// Shared size of the value buffers below. makeWWN, getCOS, getFc4Type and getPortSpeed are called
// with such a buffer and no separate size, so check what they write before making it smaller.
enum { PUBLISH_TEXT_SIZE = 256 };

// One record's pairs: the publisher and the keys' position.
class AttributeWriter {
public:
    // Keeps a reference to the publisher, which must outlive the writer, but its own copy of the
    // keys.
    AttributeWriter(Publisher &out, const PropertyKeys &keys) : out_(out), keys_(keys) {}
    void put(const char *tag, const char *value) { out_.put(keys_.key(tag), value); }
    // A vendor text field: never read past its field, whatever its terminator.
    void putField(const char *tag, const char *field, size_t fieldSize) {
        char value[PUBLISH_TEXT_SIZE];
        // The length is bounded by the field first and by the local buffer second. A 256-byte
        // field without a zero byte gives n = 256, which is lowered to 255 so that the terminator
        // still fits.
        size_t n = strnlen(field, fieldSize);
        if (n >= sizeof value) n = sizeof value - 1;
        memcpy(value, field, n);
        value[n] = '\0';
        put(tag, value);
    }
    void putWWN(const char *tag, HBA_WWN wwn, const char *label) {
        char text[PUBLISH_TEXT_SIZE];
        makeWWN(text, wwn, label);
        put(tag, text);
    }
    void putDecimal(const char *tag, unsigned int value) {
        // Sixteen bytes hold the largest 32-bit value, 4294967295, with its terminator.
        char text[16];
        snprintf(text, sizeof text, "%u", value);
        put(tag, text);
    }
    void putHex(const char *tag, unsigned int value) {
        char text[16];
        // Upper-case digits without prefix or padding: 255 becomes "FF".
        snprintf(text, sizeof text, "%X", value);
        put(tag, text);
    }

private:
    Publisher &out_;
    // Held by value because the callers pass a temporary PropertyKeys; a reference would dangle
    // once the constructor call ends.
    PropertyKeys keys_;
};

// Expands to two arguments, the field and its size. The member must be an array: for a pointer,
// sizeof would give the pointer's size and cut the text.
#define FIELD(rec, name) (rec)->name, sizeof (rec)->name

// WWN labels for one kind of port. The texts in both sets are padded to 24 characters, so a
// changed label should keep that width.
struct PortLabels {
    const char *node, *port, *fabric;
};
const PortLabels kLocalLabels = {"Local HBA Port's Node   ", "Local HBA Port          ", "Local HBA Port's Fabric "};
const PortLabels kDiscoveredLabels = {"Discovered Port's Node  ", "Discovered Port         ",
                                      "Discovered Port's Fabric"};

// Writes the pairs of one port, local or discovered. The single text buffer is overwritten by each
// conversion, so every put must directly follow the conversion it publishes.
void publishPort(AttributeWriter &out, const HBA_PORTATTRIBUTES *attrs, bool local) {
    const PortLabels &labels = local ? kLocalLabels : kDiscoveredLabels;
    char text[PUBLISH_TEXT_SIZE];
    out.putWWN("PA_NWWN", attrs->NodeWWN, labels.node);
    out.putWWN("PA_PWWN", attrs->PortWWN, labels.port);
    // An address of zero is published as one blank, not as "0", so the key is present either way.
    if (attrs->PortFcId != 0)
        out.putHex("PA_PFCID", attrs->PortFcId);
    else
        out.put("PA_PFCID", " ");
    out.put("PA_PT", PortTypeToStr(attrs->PortType));
    // The state goes out as its number, while the type above goes out as a label.
    snprintf(text, sizeof text, "%d", static_cast<int>(attrs->PortState));
    out.put("PA_PS", text);
    getCOS(text, attrs->PortSupportedClassofService);
    out.put("PA_SCOS", text);
    out.putField("PA_SN", FIELD(attrs, PortSymbolicName));
    // A discovered port gets no PA_OSDN key at all, not even a blank one.
    if (local) out.putField("PA_OSDN", FIELD(attrs, OSDeviceName));
    getFc4Type(text, attrs->PortSupportedFc4Types);
    out.put("PA_SFC4T", text);
    getFc4Type(text, attrs->PortActiveFc4Types);
    out.put("PA_AFC4T", text);
    getPortSpeed(text, attrs->PortSupportedSpeed);
    out.put("PA_SSPD", text);
    getPortSpeed(text, attrs->PortSpeed);
    out.put("PA_PSPD", text);
    // Zero becomes three blanks here, unlike the single blank of PA_PFCID; a size of 2048 becomes
    // "2048".
    if (attrs->PortMaxFrameSize != 0)
        out.putDecimal("PA_MFS", attrs->PortMaxFrameSize);
    else
        out.put("PA_MFS", "   ");
    out.putDecimal("PA_NODP", attrs->NumberofDiscoveredPorts);
    out.putWWN("PA_FN", attrs->FabricName, labels.fabric);
    // Reads the timer at this moment, so a port must be published before another timed call
    // replaces its reading. The adapter's A_TIM uses a passed value instead.
    formatLatencySeconds(text, sizeof text);
    out.put("PA_TIM", text);
}

}  // namespace

void formatLatencySeconds(char *text, size_t size, double micros) {
    if (text == nullptr || size == 0) return;
    // 2500 microseconds are 0.0025 seconds and give "2.50E-03".
    snprintf(text, size, "%7.2E", micros / 1000000.0);
}

// The Linux timer and a timer without a reading both give 0.0: "0.00E+00".
void formatLatencySeconds(char *text, size_t size) { formatLatencySeconds(text, size, timerReadMicros()); }

void populateAdapterAttributes(Publisher &out, const hba_AdapterAttributes *attrs, unsigned int a,
                               double latencyMicros) {
    if (attrs == nullptr) return;
    // The dump form replaces the pairs entirely: the heading and the record's dump are printed,
    // and nothing is put to the publisher.
    if (out.dumps()) {
        dpout(1, "\n\tPORT Attributes for HBA %d\n\n", static_cast<int>(a));
        PrintHbaAttr(attrs);
        return;
    }
    AttributeWriter pairs(out, PropertyKeys::adapter(a));
    pairs.putField("A_MF", FIELD(attrs, Manufacturer));
    pairs.putField("A_SN", FIELD(attrs, SerialNumber));
    pairs.putField("A_MOD", FIELD(attrs, Model));
    pairs.putField("A_DES", FIELD(attrs, ModelDescription));
    pairs.putWWN("A_NWWN", attrs->NodeWWN, "Local HBA's Node       ");
    pairs.putField("A_NSN", FIELD(attrs, NodeSymbolicName));
    pairs.putField("A_HV", FIELD(attrs, HardwareVersion));
    pairs.putField("A_DV", FIELD(attrs, DriverVersion));
    pairs.putField("A_ORV", FIELD(attrs, OptionROMVersion));
    pairs.putField("A_FV", FIELD(attrs, FirmwareVersion));
    pairs.putHex("A_VS", attrs->VendorSpecificID);
    pairs.putDecimal("A_NOP", attrs->NumberOfPorts);
    pairs.putField("A_DN", FIELD(attrs, DriverName));
    char text[PUBLISH_TEXT_SIZE];
    formatLatencySeconds(text, sizeof text, latencyMicros);
    pairs.put("A_TIM", text);
}

void populateAdapterPortAttributes(Publisher &out, const HBA_PORTATTRIBUTES *attrs, unsigned int a, unsigned int p) {
    if (attrs == nullptr) return;
    if (out.dumps()) {
        dpout(1, "\n\tPORT Attributes for HBA %d, Port %d\n\n", static_cast<int>(a), static_cast<int>(p));
        PrintPortAttr(attrs);
        return;
    }
    AttributeWriter pairs(out, PropertyKeys::port(a, p));
    // True selects the local labels and adds PA_OSDN.
    publishPort(pairs, attrs, true);
}

void populateAdapterDiscoveredPortAttributes(Publisher &out, const HBA_PORTATTRIBUTES *attrs, unsigned int a,
                                             unsigned int p, unsigned int dp) {
    if (attrs == nullptr) return;
    if (out.dumps()) {
        dpout(1, "\n\tPORT Attributes for HBA %d, Port %d, DiscoveredPort %d\n\n", static_cast<int>(a),
              static_cast<int>(p), static_cast<int>(dp));
        PrintPortAttr(attrs);
        return;
    }
    // The key position needs all three indexes, since dp only counts within port p of adapter a.
    AttributeWriter pairs(out, PropertyKeys::discoveredPort(a, p, dp));
    publishPort(pairs, attrs, false);
}
