# 32-bit big-endian PowerPC Linux, cross-compiled on a Debian host
# (g++-powerpc-linux-gnu) and run under user-mode emulation (qemu-ppc).
# Its data model is the one of 32-bit SPARC: 4-byte pointers, 64-bit
# members aligned to 8 bytes, big-endian.
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
cxsniahba_linux_cross(powerpc powerpc-linux-gnu qemu-ppc)
