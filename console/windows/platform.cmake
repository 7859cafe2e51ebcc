# The Windows build's settings, which the root CMakeLists.txt takes in its
# own scope, where every target sees them.

# No C runtime and no library beyond KERNEL32 (see CMakeLists.txt beside
# this file).
set(CMAKE_CXX_STANDARD_LIBRARIES "")
