# Cross-building for arm64 (aarch64) Linux on a Debian machine of another architecture, with the
# :arm64 development packages installed beside its own (scripts/install-deps.sh arm64):
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
# Programs of the build (make_data at build time, the tests under ctest) run through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config's cross wrapper reads only the arm64 .pc files.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target")
# The arm64 loader and libraries are the machine's own multiarch ones, under /.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)
