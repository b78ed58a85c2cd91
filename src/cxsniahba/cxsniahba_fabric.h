// The fabric report of a walked local port (cxsniahba_fabric.cpp): the
// fabric's name and its active zone set, published into the host's fabric
// map. The fabric queries themselves are in gs3.h.
#ifndef CXSNIAHBA_CXSNIAHBA_FABRIC_H
#define CXSNIAHBA_CXSNIAHBA_FABRIC_H

class Publisher;

// Asks for the fabric name, puts it as "GS3_FABRICNAME" into the fabric
// map (fabric's host object) and then reports the zoning. The dump form, or
// a host form without helper or map, publishes nothing.
void processGS3Requests(unsigned int handle, Publisher &fabric);
// Reads the active zone set, traces it and, in the host form, puts it into
// the fabric map.
void getZoning(unsigned int handle, Publisher &fabric);

#endif
