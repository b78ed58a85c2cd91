/* The dependency of needs_dep.c. */
int cxs_dep_value(void) { return 41; }
