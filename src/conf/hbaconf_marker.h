/* How each linked copy of the library keeps the path of the vendor library
 * list it reads, so that the doctor can tell which list any build reads from
 * the file's bytes alone, without loading it: the marker, the kind ("system"
 * for the deliverable's own list, "test" for a test copy's), a separator,
 * the path and a zero byte, one array in the file's read-only data. */
#ifndef CXSNIAHBA_HBACONF_MARKER_H
#define CXSNIAHBA_HBACONF_MARKER_H

#define CXSNIAHBA_CONF_MARKER "\177cxsniahba-vendor-list\001"
#define CXSNIAHBA_CONF_SEPARATOR '\001'

#endif
