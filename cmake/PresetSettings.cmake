# What the presets (CMakePresets.json) give every build, so that the builds
# agree: the DOS executables' stack, which the linker script places and the
# tests' hand-written reference has too.
set(DOS_STACK_BYTES "" CACHE STRING "the DOS executables' stack size in bytes")

# require_preset_settings(NAME...)
# A build that needs a preset's setting stops at once where it is missing.
function(require_preset_settings)
    foreach(name IN LISTS ARGN)
        if("${${name}}" STREQUAL "")
            message(FATAL_ERROR "${name} is not set: configure with a preset of "
                "CMakePresets.json, such as cmake --preset dos or cmake --preset tests")
        endif()
    endforeach()
endfunction()
