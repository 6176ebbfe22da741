# Cross-builds riddled for 32-bit Windows with Debian's MinGW-w64 (posix threads variant).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RIDDLED_MINGW_TRIPLET i686-w64-mingw32)
# The posix variant, because the win32 one has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${RIDDLED_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIDDLED_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RIDDLED_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${RIDDLED_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${RIDDLED_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is one self-contained file: no MinGW runtime DLLs to ship beside it, so it
# runs from any directory, and under Wine without a search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run through Wine when it is there.
find_program(RIDDLED_WINE NAMES wine)
if(RIDDLED_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RIDDLED_WINE})
endif()
