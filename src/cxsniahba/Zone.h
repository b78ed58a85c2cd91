// A zone of the zoning model: its name and members.
#ifndef CXSNIAHBA_ZONE_H
#define CXSNIAHBA_ZONE_H

#include <vector>

class ZoneMember;

// A named zone owning its members; grows as members are added.
class Zone {
public:
    explicit Zone(const char *name);  // copies the text
    ~Zone();
    Zone(const Zone &) = delete;
    Zone &operator=(const Zone &) = delete;

    // Takes ownership, also when the append throws (the member is then
    // destroyed); null is ignored.
    void addZoneMember(ZoneMember *member);
    const char *getName() const { return name_; }
    int getZoneMemberArraySize() const { return static_cast<int>(members_.size()); }
    ZoneMember *const *getZoneMemberArray() const { return members_.data(); }
    void print() const;

private:
    char *name_;
    std::vector<ZoneMember *> members_;
};

#endif
