# 16-bit real-mode DOS executables from g++ -m16. g++ has no 8086 target:
# -m16 makes 386 code that runs in real mode, with operand-size prefixes.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -march=i386: Debian's -m16 default would emit SSE2, which hangs in DOS.
# -fno-pic -fno-pie: Debian defaults to position-independent code.
# -mregparm=3 and -freg-struct-return: arguments and small results in
# registers; nothing outside this build shares the calling convention.
# -fwhole-program: each program is one unit (a unity build) entered only by
# the start-up, so every operation and service can inline into its caller.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie \
-fno-stack-protector -fcf-protection=none -fno-threadsafe-statics \
-fno-use-cxa-atexit -mpreferred-stack-boundary=2 -fomit-frame-pointer \
-mregparm=3 -ffunction-sections -fdata-sections \
-falign-functions=1 -falign-jumps=1 -falign-loops=1 -falign-labels=1 -malign-data=abi -fwhole-program \
-fcall-used-ebx -fcall-used-esi -fcall-used-edi -fno-tree-loop-im \
--param=max-inline-insns-size=1000 --param=max-inline-insns-auto=1000 --param=early-inlining-insns=1000 --param=inline-unit-growth=1000")
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")

set(CMAKE_EXECUTABLE_SUFFIX_CXX .EXE)

# ld makes an ELF image laid out by the linker script, whose first section
# is the MZ header; objcopy writes the loadable bytes as they are.
# (ld --oformat binary would silently ignore --gc-sections.)
find_program(DOS_LINKER ld REQUIRED)
find_program(DOS_OBJCOPY objcopy REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${DOS_LINKER} -m elf_i386 -nostdlib --gc-sections --orphan-handling=error <LINK_FLAGS> <OBJECTS> -o <TARGET>.elf"
    "${DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")
