# The host build's settings, which the root CMakeLists.txt takes in its own
# scope, where every target sees them.

# The host build also tests the DOS executables, in DOSBox and in a CPU
# emulator, the Windows programs under Wine, the packages and the page,
# which the other presets build (tests/CMakeLists.txt). Off unless asked
# for (the tests preset), so that a plain configure builds just the
# programs.
option(BUILD_TESTING "build the tests, and the other presets' builds they test" OFF)
include(CTest)
if(BUILD_TESTING)
    # The tests and their tools assemble DOS programs of their own.
    include(DosProgram)
    set(PLATFORM_FOLDERS tools tests bench)
endif()
