# 64-bit IBM Z Linux (s390x): big-endian, so the build checks that nothing
# leans on the byte order. Debian: g++-s390x-linux-gnu qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(FILSIFT_TRIPLE s390x-linux-gnu)
set(FILSIFT_QEMU qemu-s390x)
set(FILSIFT_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
