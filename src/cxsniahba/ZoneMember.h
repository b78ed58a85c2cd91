#ifndef CXSNIAHBA_ZONEMEMBER_H
#define CXSNIAHBA_ZONEMEMBER_H

// One zone member: type 1 WWN text, 2 domain and port, 3 fabric address.
// The type codes are also the wire identifier types.
enum { MEMBER_WWN = 1, MEMBER_DOMAIN_PORT = 2, MEMBER_FABRIC_ADDRESS = 3 };

class ZoneMember {
public:
    explicit ZoneMember(const char *name);  // type 1; copies the text
    explicit ZoneMember(unsigned int fabricAddress);  // type 3
    ZoneMember(unsigned char domain, unsigned short port);  // type 2
    ~ZoneMember();
    ZoneMember(const ZoneMember &) = delete;
    ZoneMember &operator=(const ZoneMember &) = delete;

    int gettype() const { return type_; }
    const char *getName() const { return name_; }
    unsigned char getDomain() const { return domain_; }
    unsigned short getPort() const { return port_; }
    unsigned int getFabricAddress() const { return fabricAddress_; }
    void print() const;  // level 6

private:
    int type_;
    char *name_;
    unsigned char domain_;
    unsigned short port_;
    unsigned int fabricAddress_;
};

// Member text grammar of host lists: WWN text, "domain~port" or
// "^hexaddress"; null for a text with both "~" and "^".
ZoneMember *ZoneMemberFromText(const char *text);

// The member in that grammar, as a fabric's answer is reported: a type-1
// member's own text, "domain~port" in decimal or "^address" in lower-case
// hex written into buffer (ZONE_MEMBER_TEXT_SIZE bytes); null for a type
// without a text. The text lives as long as the member or the buffer.
enum { ZONE_MEMBER_TEXT_SIZE = 32 };
const char *ZoneMemberText(const ZoneMember &member, char (&buffer)[ZONE_MEMBER_TEXT_SIZE]);

// True for a type-1 member text the fabric can take as a WWN: exactly 16
// hexadecimal digits, either case. Anything else would go out as another,
// zero-padded name.
bool isWwnMemberText(const char *text);

// Private copy of a name (an empty one for null), released with delete[].
char *copyZoningName(const char *text);

#endif
