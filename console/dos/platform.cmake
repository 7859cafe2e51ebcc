# The DOS build's settings, which the root CMakeLists.txt takes in its own
# scope, where every target sees them.

# The executables' stack, which the linker script places.
require_preset_settings(DOS_STACK_BYTES)

# The start-up is NASM assembly. Each program is compiled as one unit,
# so that the one-instruction service wrappers inline into their callers.
enable_language(ASM_NASM)
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 0)

# The helper programs that the DOSBox tests and the page run beside the
# executables are DOS programs too, built here with them; and so is the
# page, from both.
include(DosProgram)
set(PLATFORM_FOLDERS tools/dos web)
