# 64-bit big-endian SPARC Linux, cross-compiled on a Debian host
# (g++-sparc64-linux-gnu) and run under user-mode emulation (qemu-user).
# SPARC traps a misaligned 2-, 4- or 8-byte access (qemu-sparc64 too, as a
# bus error), so this build checks that no wire, reply or record bytes are
# read through a misaligned pointer.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR sparc64)
set(CMAKE_C_COMPILER sparc64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER sparc64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE sparc64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-sparc64 -L /usr/sparc64-linux-gnu)

# The distribution's libgtest is built for the host: build it from source.
set(CXSNIAHBA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built with this toolchain")
