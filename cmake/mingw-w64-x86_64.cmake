# Cross build for Windows x64 with Debian's mingw-w64 (the posix thread
# variant, so that std::thread, std::mutex and std::condition_variable work).
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically (the C++ runtime and winpthreads
# included): a folder of .exe files that runs on a Windows without extras.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KETREL_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KETREL_MINGW_PREFIX}-gcc-posix ${KETREL_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KETREL_MINGW_PREFIX}-g++-posix ${KETREL_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KETREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KETREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# 64-bit file offsets and sizes (off_t, struct stat) as on Linux x86_64, and
# the C library's printf family as the C standard has it (%zu, and numbers
# formatted digit for digit as on Linux, which the tools' outputs rely on).
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D__USE_MINGW_ANSI_STDIO=1")

# Tests built here run under Wine (tools/test-windows.sh finds wine64).
# Without address randomisation: Debian's Wine has no preloader, and about one
# start in 2,500 then fails to map its shared user data page and ends with
# status 1 and no output (the end-to-end harness, tests/windows/e2e/lib/wine.py,
# starts its programs the same way).
find_program(KETREL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(KETREL_SETARCH NAMES setarch NO_CMAKE_FIND_ROOT_PATH)
if(KETREL_WINE64 AND KETREL_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KETREL_SETARCH} x86_64 --addr-no-randomize ${KETREL_WINE64})
elseif(KETREL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KETREL_WINE64})
endif()
