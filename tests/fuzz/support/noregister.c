/* A shared library that loads but offers no HBA_RegisterLibrary: the
 * common layer must close it again at once. */
int cxsFuzzNotAVendorLibrary(void) { return 0; }
