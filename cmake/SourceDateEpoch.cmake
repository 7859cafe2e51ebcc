# The one time of everything a build packs, in seconds since 1970:
# SOURCE_DATE_EPOCH when it is set; in a git checkout, the time of the last
# commit; outside git (an unpacked source archive), the newest modification
# time among the top folder's files, which the archive kept.
# Included, it sets SOURCE_DATE_EPOCH, in the environment too, so that
# string(TIMESTAMP) gives that time; run with cmake -P, it prints it.
get_filename_component(source_top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    find_package(Git QUIET)
    set(source_time "")
    if(GIT_FOUND AND EXISTS ${source_top}/.git)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${source_top}
            OUTPUT_VARIABLE source_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        # A new commit or checkout configures again, for its own time.
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
            WORKING_DIRECTORY ${source_top}
            OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT CMAKE_SCRIPT_MODE_FILE AND EXISTS "${git_dir}/logs/HEAD")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
        endif()
    endif()
    if(NOT source_time MATCHES "^[0-9]+$")
        set(source_time 0)
        file(GLOB top_files LIST_DIRECTORIES false ${source_top}/*)
        foreach(file IN LISTS top_files)
            file(TIMESTAMP ${file} file_time "%s" UTC)
            if(file_time GREATER source_time)
                set(source_time ${file_time})
            endif()
        endforeach()
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${source_time})
endif()
set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
if(CMAKE_SCRIPT_MODE_FILE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${SOURCE_DATE_EPOCH})
endif()
