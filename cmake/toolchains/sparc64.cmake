# 64-bit big-endian SPARC Linux, cross-compiled on a Debian host
# (g++-sparc64-linux-gnu) and run under user-mode emulation (qemu-sparc64).
# SPARC traps a misaligned 2-, 4- or 8-byte access (qemu-sparc64 too, as a
# bus error), so this build checks that no wire, reply or record bytes are
# read through a misaligned pointer.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
cxsniahba_linux_cross(sparc64 sparc64-linux-gnu qemu-sparc64)
