// A zone set of the zoning model: its name and zones.
#ifndef CXSNIAHBA_ZONESET_H
#define CXSNIAHBA_ZONESET_H

#include <vector>

class Zone;
class ZoneMember;

// A named zone set owning its zones; grows as zones are added.
class ZoneSet {
public:
    explicit ZoneSet(const char *name);  // copies the text
    ~ZoneSet();
    ZoneSet(const ZoneSet &) = delete;
    ZoneSet &operator=(const ZoneSet &) = delete;

    // Takes ownership, also when the append throws (the zone is then
    // destroyed); null is ignored.
    void addZone(Zone *zone);
    const char *getName() const { return name_; }
    int getZoneArraySize() const { return static_cast<int>(zones_.size()); }
    Zone *const *getZoneArray() const { return zones_.data(); }
    void print() const;
    // The first type-1 member (in zone and member order) whose text is not
    // a WWN of 16 hexadecimal digits: its zone, its 1-based position in the
    // zone and the member; false, with *bad untouched, when there is none.
    struct BadMember {
        const Zone *zone;
        int position;
        const ZoneMember *member;
    };
    bool firstBadMember(BadMember *bad) const;

private:
    char *name_;
    std::vector<Zone *> zones_;
};

#endif
