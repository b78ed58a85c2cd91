# What the cross toolchain files here share: a Debian cross compiler named
# by its triplet, the target's libraries under /usr/TRIPLET, the tests run
# under user-mode emulation (qemu-user) with that folder as the target's
# root, and GoogleTest built from source with the cross compiler (the
# distribution's libgtest is built for the host).
macro(cxsniahba_linux_cross processor triplet emulator)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${processor})
  set(CMAKE_C_COMPILER ${triplet}-gcc)
  set(CMAKE_CXX_COMPILER ${triplet}-g++)
  set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} -L /usr/${triplet})
  set(CXSNIAHBA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built with this toolchain")
endmacro()
