# 32-bit big-endian PowerPC Linux, cross-compiled on a Debian host
# (g++-powerpc-linux-gnu) and run under user-mode emulation (qemu-user).
# Its data model is the one of 32-bit SPARC: 4-byte pointers, 64-bit
# members aligned to 8 bytes, big-endian.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L /usr/powerpc-linux-gnu)

# The distribution's libgtest is built for the host: build it from source.
set(CXSNIAHBA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built with this toolchain")
