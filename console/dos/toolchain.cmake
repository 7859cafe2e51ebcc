# 16-bit real-mode DOS executables from g++ -m16. g++ has no 8086 target:
# -m16 makes 386 code that runs in real mode, with operand-size prefixes.
# The code is held to the 8086 by the assembler and by check-8086 (see
# console/dos/services.cpp and tools/check8086).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The target's own flags: -march=i386, since Debian's -m16 default would
# emit SSE2, which hangs in DOS. How the code is generated is set where the
# programs are built (console/dos/CMakeLists.txt), so that a change there
# reaches a build folder that is already configured.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding")

set(CMAKE_EXECUTABLE_SUFFIX_CXX .EXE)

# ld makes an ELF image laid out by the linker script, whose first section
# is the MZ header; objcopy writes the loadable bytes as they are.
# (ld --oformat binary would silently ignore --gc-sections.) In between,
# check-8086, which console/dos/CMakeLists.txt builds for this machine,
# walks the linked code: a finding fails the link, and no executable is
# left behind, not even the last one.
find_program(DOS_LINKER ld REQUIRED)
find_program(DOS_OBJCOPY objcopy REQUIRED)
set(DOS_CODE_CHECK ${CMAKE_BINARY_DIR}/check8086/check-8086)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${CMAKE_COMMAND} -E rm -f <TARGET>"
    "${DOS_LINKER} -m elf_i386 -nostdlib --gc-sections --orphan-handling=error <LINK_FLAGS> <OBJECTS> -o <TARGET>.elf"
    "${DOS_CODE_CHECK} <TARGET>.elf"
    "${DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")
