# cmake -D PRESET=NAME -D SOURCE_DIR=DIR -D BINARY_DIR=DIR -D STAMP=FILE -P ConfigurePreset.cmake
# Configures BINARY_DIR as cmake --preset NAME does, where it has no cache
# yet or CMakePresets.json has changed since STAMP; a folder configured
# already is left to its own build, which configures itself again when
# its CMake files change. Run by each build of add_preset_build's.
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt OR ${SOURCE_DIR}/CMakePresets.json IS_NEWER_THAN ${STAMP})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} --preset ${PRESET}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(TOUCH ${STAMP})
endif()
