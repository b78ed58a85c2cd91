/* A shared library that loads but is no vendor HBA API library: it has no
 * HBA_RegisterLibrary. */
int cxs_no_register_marker(void) { return 1; }
