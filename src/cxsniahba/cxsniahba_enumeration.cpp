// The adapter enumeration (getAdaptersNative): it fills the local adapter
// table and hands the host one fixed-layout record text per adapter.
#include <cstdio>
#include <cstring>

#include "JavaObjectHelper.h"
#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_session.h"
#include "snia_util_codes.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

namespace {

const char kLabel[] = "getAdaptersNative()";

enum {
    // 4 one-character fields and 16 + 16 + 20 + 24 + 54 characters.
    RECORD_TEXT_LENGTH = 134,
};

// present is read without the lock by the in-band option call.
void setPresent(HbaRecord &record, uint8_t value) { __atomic_store_n(&record.present, value, __ATOMIC_RELAXED); }
uint8_t presentOf(const HbaRecord &record) { return __atomic_load_n(&record.present, __ATOMIC_RELAXED); }

// Right-justifies at most `room` characters of a vendor text that need not
// be terminated inside its `size`-byte array.
void storeJustified(char *field, size_t room, const char *source, size_t size) {
    const int length = static_cast<int>(strnlen(source, size));
    snprintf(field, room + 1, "%*.*s", static_cast<int>(room), length, source);
}

void fillBlanks(char *field, size_t room) {
    memset(field, ' ', room);
    field[room] = '\0';
}

// One getAdaptersNative call; all of it lives for that call.
class Enumeration {
public:
    explicit Enumeration(JNIEnv *env, jobject list) : env_(env), list_(list), session_(kLabel, kEnumerationStyle) {}
    jint run();

private:
    void initialiseTableIfNeeded();
    bool enumerate();  // false when the host failed
    bool enumerateAdapter(unsigned int i);
    void checkManufacturer(unsigned int i, uint8_t discovered);
    bool queryAttributes(unsigned int i);
    void recordAttributes(unsigned int i, const hba_AdapterAttributes &adapter, const HBA_PORTATTRIBUTES &port);
    void failureEnding(unsigned int i);
    void defaultStateIfNeeded(unsigned int i);
    bool addRecordText(unsigned int i);
    void clearUnusedRecords();
    jint finish(jint result);

    JNIEnv *env_;
    jobject list_;
    JavaObjectHelper *helper_ = nullptr;
    bool disparity_ = false;
    uint8_t count_ = 0;
    DriverSession session_;
};

jint Enumeration::run() {
    traceEntry(kLabel);
    helper_ = new JavaObjectHelper(env_);
    if (!helper_->ok()) {
        // Without the host's classes no record can be handed over; nothing
        // is loaded, but the ending still runs its free.
        dperr(1, "%s:Error: Java object access could not be set up.\n", kLabel);
        return finish(-1);
    }
    initialiseTableIfNeeded();
    if (!session_.load()) return finish(-1);
    return finish(enumerate() ? 0 : -1);
}

void Enumeration::initialiseTableIfNeeded() {
    if (presentOf(process.hbaTable[0]) == 1) return;
    disparity_ = true;
    process.totalNumberOfRespondingFcHbas = 0;
    dpout(2, "\tInitializing hbaTable[]...\n");
    for (HbaRecord &record : process.hbaTable) clearHbaRecord(record);
}

bool Enumeration::enumerate() {
    dpout(2, "\n** %s ...\n", "HBA_GetNumberOfAdapters()");
    // The count is kept in 8 bits, as the recorded count is.
    count_ = static_cast<uint8_t>(HBA_GetNumberOfAdapters());
    dpout(2, "\tThere are %u responding HBAs in this system.\n", static_cast<unsigned int>(count_));
    if (count_ != process.totalNumberOfRespondingFcHbas) {
        disparity_ = true;
        dperr(2, "%s: Re-Initializing Local HBA list, due to disparities found.\n", kLabel);
    }
    process.totalNumberOfRespondingFcHbas = count_;

    // The table has HBA_TABLE_SIZE records: adapters beyond them are neither
    // recorded nor listed, since the walk and the zone requests could not
    // check them against a record.
    unsigned int handled = count_ < HBA_TABLE_SIZE ? count_ : static_cast<unsigned int>(HBA_TABLE_SIZE);
    if (count_ > HBA_TABLE_SIZE)
        dperr(2, "%s:Warning: HBA #%u to #%u passed over: the local HBA table holds %d HBAs.\n", kLabel, handled,
              static_cast<unsigned int>(count_) - 1, static_cast<int>(HBA_TABLE_SIZE));

    bool hostOk = true;
    for (unsigned int i = 0; i < handled && hostOk; ++i) hostOk = enumerateAdapter(i);
    clearUnusedRecords();
    return hostOk;
}

bool Enumeration::enumerateAdapter(unsigned int i) {
    HbaRecord &record = process.hbaTable[i];
    if (presentOf(record) != 1) {
        dperr(2, "%s:Error: Found HBA #%u, but record shows 'Not Present'.\n", kLabel, i);
        disparity_ = true;
    }
    setPresent(record, 1);

    if (!session_.nameAdapter(i)) return true;
    const char *name = session_.name();
    dpout(2, "\tHBA #%u is named %s\n", i, name);
    uint8_t discovered = getHbaMfrNumFromString(name);
    checkManufacturer(i, discovered);

    storeJustified(record.name, sizeof record.name - 1, name, strlen(name));
    dpout(3, "\tRecorded Name of HBA #%u is '%s'\n", i, record.name);
    record.mfr = discovered;
    dpout(3, "\tMfr # for HBA #%u is: '%u'; Mfr Name is: '%s'\n", i, static_cast<unsigned int>(record.mfr),
          hbaMfrNumToStr(record.mfr));

    if (!queryAttributes(i)) failureEnding(i);
    return addRecordText(i);
}

void Enumeration::checkManufacturer(unsigned int i, uint8_t discovered) {
    HbaRecord &record = process.hbaTable[i];
    if (disparity_) {
        record.state.store(2);
        dpout(4, "State of HBA #%u defaulted (%s).\n", i, hbaStateNumStr(record.state.load()));
        return;
    }
    if (record.mfr == 0) {
        dperr(2, "%s:Error: Found HBA #%u, but record shows Mfr 'Undefined'.\n", kLabel, i);
        dpout(2, "\tInitializing hbaTable[%u].mfr\n", i);
        disparity_ = true;
        return;
    }
    dpout(2, "\tMfr of record for HBA #%u is: '%s'\n", i, hbaMfrNumToStr(record.mfr));
    if (discovered != record.mfr) {
        dperr(2, "%s:Error: Mfr of record for HBA #%u does not match discovered Mfr:\n", kLabel, i);
        dperr(2, "\tMfr of record is '%s'\n", hbaMfrNumToStr(record.mfr));
        dperr(2, "\tDiscovered Mfr is '%s'\n", hbaMfrNumToStr(discovered));
        dpout(2, "\tReinitializing HBA Table due to discovered disparity.\n");
        disparity_ = true;
    }
}

// Opens the adapter and reads its attributes and those of port 0; on
// success the record holds them and the adapter is closed again. False
// sends the adapter to the failure ending (the handle stays open then).
bool Enumeration::queryAttributes(unsigned int i) {
    if (!session_.open()) return false;
    hba_AdapterAttributes adapter;
    if (!session_.readAttributes(&adapter)) return false;

    HBA_PORTATTRIBUTES port;
    memset(&port, 0, sizeof port);
    dpout(2, "\n** %s for HBA %u (%s(0x%08X))...", "HBA_GetAdapterPortAttributes", i, session_.name(),
          session_.handle());
    HBA_STATUS status = HBA_GetAdapterPortAttributes(session_.handle(), 0, &port);
    traceStatus(2, status);
    if (status != HBA_STATUS_OK) {
        printReason("HBA_GetAdapterPortAttributes()", status, nullptr);
        return false;
    }

    recordAttributes(i, adapter, port);
    session_.close();
    defaultStateIfNeeded(i);
    return true;
}

void Enumeration::recordAttributes(unsigned int i, const hba_AdapterAttributes &adapter,
                                   const HBA_PORTATTRIBUTES &port) {
    HbaRecord &record = process.hbaTable[i];
    makeWWN(record.wwnNode, adapter.NodeWWN, "Local HBA's Node     ");
    dpout(3, "\tHBA #%u WWN from hbaTable[%u].wwnNode is: '%s'\n", i, i, record.wwnNode);
    makeWWN(record.wwnPort, port.PortWWN, "Local HBA's Port     ");
    dpout(3, "\tHBA #%u WWN from hbaTable[%u].wwnPort is: '%s'\n", i, i, record.wwnPort);
    storeJustified(record.mfrName, sizeof record.mfrName - 1, adapter.Manufacturer, sizeof adapter.Manufacturer);
    dpout(3, "\t\tMfr Name is: '%s'\n", record.mfrName);
    storeJustified(record.driverVersion, sizeof record.driverVersion - 1, adapter.DriverVersion,
                   sizeof adapter.DriverVersion);
    dpout(3, "\t\tDriver Version is: '%s'\n", record.driverVersion);
}

void Enumeration::defaultStateIfNeeded(unsigned int i) {
    HbaRecord &record = process.hbaTable[i];
    if (disparity_ || record.state.load() == 0) {
        record.state.store(2);
        dpout(4, "State of HBA #%u defaulted (%s).\n", i, hbaStateNumStr(record.state.load()));
    } else {
        dpout(4, "State of HBA #%u left unchanged (%s).\n", i, hbaStateNumStr(record.state.load()));
    }
}

void Enumeration::failureEnding(unsigned int i) {
    HbaRecord &record = process.hbaTable[i];
    snprintf(record.wwnNode, sizeof record.wwnNode, "unknown");
    snprintf(record.wwnPort, sizeof record.wwnPort, "unknown");
    snprintf(record.name, sizeof record.name, "unknown");
    fillBlanks(record.driverVersion, sizeof record.driverVersion - 1);
    dperr(2, "\t%s: Turning Off In-Band Discovery on HBA #%u\n", kLabel, i);
    record.state.store(2);
    session_.close();
    disparity_ = true;
}

// Hands the record of adapter i to the host. False when the host failed
// (its add threw, or no string could be made): the exception stays pending.
bool Enumeration::addRecordText(unsigned int i) {
    const HbaRecord &record = process.hbaTable[i];
    // One hex digit for the count keeps every text 134 characters long; a
    // count beyond 15 reads as F ("at least 15"), which never suggests fewer
    // adapters than the list holds.
    const unsigned int countDigit = count_ > 0xF ? 0xFu : count_;
    char text[RECORD_TEXT_LENGTH + 16];
    snprintf(text, sizeof text, "%1X%1X%1X%1d%16s%16s%20s%24s%54s", countDigit, i,
             static_cast<unsigned int>(record.mfr), static_cast<int>(record.state.load()), record.wwnNode,
             record.wwnPort, record.name, record.mfrName, record.driverVersion);
    // Vendor texts may hold any byte; the host gets one printable ASCII
    // character per position (a JNI string must be valid modified UTF-8).
    for (char *c = text; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7E) *c = '?';

    jstring element = helper_->newStringUTF(text);
    if (element == nullptr) return false;
    helper_->listAdd(list_, element);
    if (!helper_->ok()) return false;
    if (process.dflag.load() >= 6) {
        char echoed[sizeof text];
        if (helper_->copyStringUTF(element, echoed, sizeof echoed)) dpout(6, "\tUTF String is: %s\n", echoed);
        if (!helper_->ok()) return false;
    }
    helper_->deleteLocalRef(element);
    return true;
}

void Enumeration::clearUnusedRecords() {
    for (unsigned int i = count_; i < HBA_TABLE_SIZE; ++i) {
        HbaRecord &record = process.hbaTable[i];
        setPresent(record, 0);
        record.mfr = 0;
        record.state.store(0);
        snprintf(record.wwnNode, sizeof record.wwnNode, "0000000000000000");
        snprintf(record.wwnPort, sizeof record.wwnPort, "0000000000000000");
        fillBlanks(record.name, sizeof record.name - 1);
        fillBlanks(record.driverVersion, sizeof record.driverVersion - 1);
    }
}

jint Enumeration::finish(jint result) {
    delete helper_;
    helper_ = nullptr;
    session_.end();
    traceExit(kLabel);
    return result;
}

}  // namespace

jint getAdaptersNative(JNIEnv *env, jobject self, jobject list) {
    (void)self;
    Enumeration enumeration(env, list);
    return enumeration.run();
}
