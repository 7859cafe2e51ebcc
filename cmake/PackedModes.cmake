# packed_modes(FOLDER): every folder and executable file under FOLDER gets
# mode 0755, every other file 0644, whatever the umask left on them, so
# that a package packed from there has the same bytes for any builder.
# Symbolic links are left as they are.
function(packed_modes folder)
    set(public_read OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(public_run ${public_read} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${folder}/*")
    foreach(entry IN LISTS entries)
        if(IS_SYMLINK ${entry})
            continue()
        endif()
        execute_process(COMMAND test -x ${entry} RESULT_VARIABLE not_executable)
        if(IS_DIRECTORY ${entry} OR NOT not_executable)
            file(CHMOD ${entry} PERMISSIONS ${public_run})
        else()
            file(CHMOD ${entry} PERMISSIONS ${public_read})
        endif()
    endforeach()
endfunction()
