/* A library that needs another one (cxs_dep), for the dependency tests: it is
 * built with a run path relative to its own folder, so a test tree decides
 * where its dependency is looked for. */
int cxs_dep_value(void);
int cxs_needs_dep(void) { return cxs_dep_value() + 1; }
