// Zone members and the member text grammar of host lists.
#include "ZoneMember.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snia_util_trace.h"

// A null text is kept as an empty one, so that every name is printable.
char *copyZoningName(const char *text) {
    if (!text) text = "";
    const size_t size = strlen(text) + 1;
    char *copy = new char[size];
    memcpy(copy, text, size);
    return copy;
}

ZoneMember::ZoneMember(const char *name)
    : type_(1), name_(copyZoningName(name)), domain_(0), port_(0), fabricAddress_(0) {}

ZoneMember::ZoneMember(unsigned int fabricAddress)
    : type_(3), name_(nullptr), domain_(0), port_(0), fabricAddress_(fabricAddress) {}

ZoneMember::ZoneMember(unsigned char domain, unsigned short port)
    : type_(2), name_(nullptr), domain_(domain), port_(port), fabricAddress_(0) {}

ZoneMember::~ZoneMember() { delete[] name_; }

void ZoneMember::print() const {
    switch (type_) {
    case MEMBER_WWN:
        dpout(6, "%s\n", name_);
        break;
    case MEMBER_DOMAIN_PORT:
        dpout(6, "%x\n", domain_);
        dpout(6, "%d\n", port_);
        break;
    case MEMBER_FABRIC_ADDRESS:
        dpout(6, "%x\n", fabricAddress_);
        break;
    default:
        dpout(6, "unknown type");
        break;
    }
}

bool isWwnMemberText(const char *text) {
    if (!text) return false;
    int digits = 0;
    for (; text[digits]; ++digits)
        if (digits == 16 || !strchr("0123456789abcdefABCDEF", text[digits])) return false;
    return digits == 16;
}

ZoneMember *ZoneMemberFromText(const char *text) {
    if (!text) return nullptr;
    const char *tilde = strchr(text, '~');
    const bool caret = strchr(text, '^') != nullptr;
    if (!tilde && !caret) return new ZoneMember(text);
    if (tilde && caret) return nullptr;
    if (tilde) {
        // strtol stops at the "~" of the first part and at the first
        // non-digit of the second; an empty part reads as 0. Only the low
        // 8 and 16 bits are kept.
        const unsigned long domain = static_cast<unsigned long>(strtol(text, nullptr, 10));
        const unsigned long port = static_cast<unsigned long>(strtol(tilde + 1, nullptr, 10));
        return new ZoneMember(static_cast<unsigned char>(domain & 0xFFu),
                              static_cast<unsigned short>(port & 0xFFFFu));
    }
    // The "^" is expected first; the address is read from the second
    // character on, whatever that character is.
    return new ZoneMember(static_cast<unsigned int>(strtoul(text + 1, nullptr, 16)));
}

const char *ZoneMemberText(const ZoneMember &member, char (&buffer)[ZONE_MEMBER_TEXT_SIZE]) {
    switch (member.gettype()) {
    case MEMBER_WWN:
        return member.getName();
    case MEMBER_DOMAIN_PORT:
        snprintf(buffer, sizeof buffer, "%d~%d", member.getDomain(), member.getPort());
        return buffer;
    case MEMBER_FABRIC_ADDRESS:
        snprintf(buffer, sizeof buffer, "^%x", member.getFabricAddress());
        return buffer;
    default:
        return nullptr;
    }
}
