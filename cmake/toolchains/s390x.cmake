# 64-bit big-endian IBM Z Linux, cross-compiled on a Debian host
# (g++-s390x-linux-gnu) and run under user-mode emulation (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)

# The distribution's libgtest is built for the host: build it from source.
set(CXSNIAHBA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built with this toolchain")
