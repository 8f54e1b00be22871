# Cross build for 64-bit Windows with mingw-w64 (Debian packages mingw-w64 and
# g++-mingw-w64-x86-64-posix). Use:
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/toolchain-mingw64.cmake
# The -posix compilers are required: the default win32 thread model has no std::thread or
# std::mutex. Everything is linked statically, so QuorvaneExam.exe needs no mingw DLL at run
# time. The executable itself adds -municode and the GUI subsystem (its own CMakeLists.txt);
# test programs keep a console main. ctest runs the test programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)

# Look for libraries and headers in the mingw sysroot only, never in the host's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(QV_WINE wine)
if(QV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "env;QV_WINE=${QV_WINE};sh;${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run.sh")
endif()

# nlohmann_json is header-only: the build sees a folder holding just the host's nlohmann
# headers, because -I/usr/include would let glibc's headers shadow mingw's.
if(NOT DEFINED QV_NLOHMANN_INCLUDE AND EXISTS /usr/include/nlohmann/json.hpp)
  set(qv_nlohmann_dir "${CMAKE_BINARY_DIR}/nlohmann-include")
  if(NOT EXISTS "${qv_nlohmann_dir}/nlohmann")
    file(MAKE_DIRECTORY "${qv_nlohmann_dir}")
    file(CREATE_LINK /usr/include/nlohmann "${qv_nlohmann_dir}/nlohmann" SYMBOLIC)
  endif()
  set(QV_NLOHMANN_INCLUDE "${qv_nlohmann_dir}" CACHE PATH "Folder holding nlohmann/json.hpp")
endif()

# GoogleTest is built from the sources Debian ships (package googletest).
if(NOT DEFINED QV_GOOGLETEST_SOURCE AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(QV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
endif()
