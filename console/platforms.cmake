# The platforms are the folders of console/ that hold a platform.cmake; a
# configure without a preset builds for the machine it runs on.
file(GLOB platform_files RELATIVE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/*/platform.cmake)
list(TRANSFORM platform_files REPLACE "/platform.cmake$" "")
set(CONSOLE_PLATFORM host CACHE STRING "the folder of console/ and programs/ to build")
set_property(CACHE CONSOLE_PLATFORM PROPERTY STRINGS ${platform_files})
if(NOT CONSOLE_PLATFORM IN_LIST platform_files)
    message(FATAL_ERROR "CONSOLE_PLATFORM is ${CONSOLE_PLATFORM}: it must be one of ${platform_files}")
endif()
