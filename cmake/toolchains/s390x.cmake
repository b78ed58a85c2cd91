# 64-bit big-endian IBM Z Linux, cross-compiled on a Debian host
# (g++-s390x-linux-gnu) and run under user-mode emulation (qemu-s390x).
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
cxsniahba_linux_cross(s390x s390x-linux-gnu qemu-s390x)
