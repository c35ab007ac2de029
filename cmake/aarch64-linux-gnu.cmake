# 64-bit ARM Linux (a Raspberry Pi 3 or later with a 64-bit system, most ARM
# boards and servers). Debian: g++-aarch64-linux-gnu qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FILSIFT_TRIPLE aarch64-linux-gnu)
set(FILSIFT_QEMU qemu-aarch64)
set(FILSIFT_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
