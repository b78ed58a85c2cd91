// The process-wide state of the library returned to what a fresh load of it
// has, for tests and fuzz targets that run many cases in one process.
#ifndef CXSNIAHBA_CXSNIAHBA_RESET_H
#define CXSNIAHBA_CXSNIAHBA_RESET_H

// Test seam, never exported. Sets the trace level to 0, frees loaded vendor
// libraries (HBA_FreeLibrary, so each vendor's free entry runs and its
// handle is closed through the installed loader), clears the library
// slots, adapter rows and their count, the local adapter table and the
// responding adapter count, the self-test flag, the timer's state and the
// native call lock. The seams a test installed (list path, loader, lock
// operations, clock, devices) stay as they are. Only while no native call
// runs.
void cxsniahbaResetForTest();

#endif
