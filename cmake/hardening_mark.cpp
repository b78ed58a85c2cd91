// Compiled into every hardened target with that target's own flags, so that
// the check of the built file can read that FORTIFY was on where no fortified
// call shows it (a library whose every buffer size is unknown to the compiler
// has none).
#if defined(_FORTIFY_SOURCE) && _FORTIFY_SOURCE >= 2
#define CXSNIAHBA_TEXT2(x) #x
#define CXSNIAHBA_TEXT(x) CXSNIAHBA_TEXT2(x)
__attribute__((used, section(".cxsniahba.hardening"))) static const char cxsniahbaHardeningMark[] =
    "_FORTIFY_SOURCE=" CXSNIAHBA_TEXT(_FORTIFY_SOURCE);
#endif
