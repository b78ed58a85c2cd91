# 32-bit x86 Linux, built on an x86-64 Debian host with the multilib
# compilers (g++-12-multilib) and run there natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# The 32-bit C library headers include <asm/...>, which Debian keeps only
# under the x86-64 triplet folder (the x86 headers serve both widths). A
# link in the build tree, searched last, stands in for the system-wide link
# of gcc-multilib, which cannot be installed beside cross compilers.
set(_cxs_asm_dir ${CMAKE_BINARY_DIR}/i386-include)
if(NOT EXISTS ${_cxs_asm_dir}/asm)
  file(MAKE_DIRECTORY ${_cxs_asm_dir})
  file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${_cxs_asm_dir}/asm SYMBOLIC)
endif()
set(CMAKE_C_FLAGS_INIT "-m32 -idirafter ${_cxs_asm_dir}")
set(CMAKE_CXX_FLAGS_INIT "-m32 -idirafter ${_cxs_asm_dir}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# The distribution's libgtest is built for the host: build it from source.
set(CXSNIAHBA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources built with this toolchain")
