// The one mark of a symbol the library exports beside the HBA_ functions
// and the JNI entry points (src/conf/cxsniahba.map lists them all).
#ifndef CXSNIAHBA_CXS_EXPORT_H
#define CXSNIAHBA_CXS_EXPORT_H

#define CXS_EXPORT __attribute__((visibility("default")))

#endif
