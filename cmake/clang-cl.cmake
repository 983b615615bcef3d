# Cross-build for 64-bit Windows in the Microsoft C++ ABI with LLVM's clang-cl and lld-link
# (Debian's clang-tools-14, lld-14 and llvm-14). There is no Microsoft SDK or C++ runtime here:
# the Windows headers come from mingw-w64 and the C++ library headers from its libstdc++, used
# header-only. The project's own flags for this compiler family live in its CMakeLists.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# Named by its full path: LLVM's own bin folder is not on the PATH, and CMake recognises the
# driver mode from the name clang-cl.
set(LLVM_BIN /usr/lib/llvm-14/bin)
set(CMAKE_CXX_COMPILER ${LLVM_BIN}/clang-cl)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER ${LLVM_BIN}/lld-link)
set(CMAKE_AR ${LLVM_BIN}/llvm-lib)
set(CMAKE_RC_COMPILER ${LLVM_BIN}/llvm-rc)
set(CMAKE_MT ${LLVM_BIN}/llvm-mt)
set(CMAKE_DLLTOOL ${LLVM_BIN}/llvm-dlltool)

# With no runtime to link, CMake's compiler probe can only build a static library, and no
# default libraries may be named.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "No default libraries: nothing of a C runtime is linked")

set(MINGW_INCLUDE /usr/x86_64-w64-mingw32/include)
file(GLOB MINGW_CXX_INCLUDE LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
if(NOT MINGW_CXX_INCLUDE)
  message(FATAL_ERROR "no libstdc++ headers of mingw-w64 (g++-mingw-w64-x86-64-posix) found")
endif()
list(GET MINGW_CXX_INCLUDE 0 MINGW_CXX_INCLUDE)

# How mingw-w64's headers take to this compiler:
# - _mingw.h defines __attribute__ away unless the compiler claims a GNU version, and libstdc++
#   needs its attributes; 4.2.1 is what clang claims in its GNU mode, the one libstdc++ knows.
# - it declares the runtime's DLL imports only when __declspec is a macro, as in GCC; a macro
#   that names the keyword itself makes it one without changing what it means.
# - libstdc++ expects GCC to describe its 128-bit integer type unless the language is strict,
#   and warns in every file otherwise.
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  "/imsvc ${MINGW_CXX_INCLUDE}"
  "/imsvc ${MINGW_CXX_INCLUDE}/x86_64-w64-mingw32"
  "/imsvc ${MINGW_INCLUDE}"
  "-fgnuc-version=4.2.1"
  "\"/D__declspec(x)=__declspec(x)\""
  "/D__STRICT_ANSI__")
