# 32-bit ARM Linux with hardware floating point (Raspberry Pi OS and Debian
# armhf: ARMv7, where NEON is not assured). Debian: g++-arm-linux-gnueabihf
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(FILSIFT_TRIPLE arm-linux-gnueabihf)
set(FILSIFT_QEMU qemu-arm)
set(FILSIFT_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
