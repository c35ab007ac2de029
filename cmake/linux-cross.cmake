# Cross build for another processor's Linux with Debian's cross compilers
# (g++-<triple>), the tests run under qemu-user. Included by the toolchain
# files that set FILSIFT_TRIPLE, CMAKE_SYSTEM_PROCESSOR and FILSIFT_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${FILSIFT_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FILSIFT_TRIPLE}-g++)

# Debian's multiarch cross root: the C library and the C++ runtime of the
# target live under /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH /usr/${FILSIFT_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user runs the test programs, and the program they start, with the
# target's dynamic loader and libraries from the cross root.
find_program(FILSIFT_QEMU_PROGRAM ${FILSIFT_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FILSIFT_QEMU_PROGRAM} -L /usr/${FILSIFT_TRIPLE})

# The Debian package names the target's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${FILSIFT_DEB_ARCH})
