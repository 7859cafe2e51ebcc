# add_preset_build(PRESET FOLDER TARGETS target...)
# Makes another preset of CMakePresets.json's build part of this one: the
# target PRESET configures FOLDER with cmake --preset PRESET where it has
# no cache yet or the presets have changed since (ConfigurePreset.cmake),
# then builds TARGETS there, on every build of this one, so that what this
# build tests is what the sources make now. The folder is the preset's
# own, which the commands that use the preset build in too. PRESET-preset
# is the configuring alone, and configure_presets that of every preset.
include(ExternalProject)
set(PRESET_BUILD_CONFIGURE ${CMAKE_CURRENT_LIST_DIR}/ConfigurePreset.cmake)

function(add_preset_build preset folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "TARGETS")
    # Recursive make shares this build's jobs with the one in the folder.
    if(CMAKE_GENERATOR MATCHES "Make")
        set(build_command $(MAKE) ${arg_TARGETS})
    else()
        set(build_command ${CMAKE_COMMAND} --build . --target ${arg_TARGETS})
    endif()
    ExternalProject_Add(${preset}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${folder}
        CONFIGURE_COMMAND ""
        BUILD_COMMAND ${build_command}
        BUILD_ALWAYS ON
        INSTALL_COMMAND "")
    ExternalProject_Get_Property(${preset} STAMP_DIR)
    ExternalProject_Add_Step(${preset} preset
        COMMAND ${CMAKE_COMMAND} -D PRESET=${preset} -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
            -D BINARY_DIR=${folder} -D STAMP=${STAMP_DIR}/${preset}-configured-by-preset
            -P ${PRESET_BUILD_CONFIGURE}
        COMMENT "Configuring ${folder} where needed (cmake --preset ${preset})"
        DEPENDEES configure
        DEPENDERS build
        ALWAYS TRUE)
    ExternalProject_Add_StepTargets(${preset} preset)
    if(NOT TARGET configure_presets)
        add_custom_target(configure_presets)
    endif()
    add_dependencies(configure_presets ${preset}-preset)
endfunction()
