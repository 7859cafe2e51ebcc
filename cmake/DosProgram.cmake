# add_dos_program(OUTPUT SOURCE [INCLUDES file...] [OPTIONS option...])
# Assembles one flat DOS program with NASM: a .COM, or an .EXE whose
# source writes its own MZ header. INCLUDES names the files it includes,
# which sit beside it (NASM 2.16.01's -MD leaves them out); OPTIONS go to
# NASM as they are (-DNAME=value).
find_program(NASM nasm)
if(NOT NASM)
    message(FATAL_ERROR "nasm not found: the DOS helper programs and the "
        "emulator's fixtures are assembled with it (Debian package nasm)")
endif()

function(add_dos_program output source)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "INCLUDES;OPTIONS")
    get_filename_component(folder ${output} DIRECTORY)
    get_filename_component(name ${output} NAME)
    get_filename_component(source_folder ${source} DIRECTORY)
    list(TRANSFORM arg_INCLUDES PREPEND ${source_folder}/)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${NASM} -f bin -w+all -I ${source_folder}/ ${arg_OPTIONS} -o ${output} ${source}
        DEPENDS ${source} ${arg_INCLUDES}
        COMMENT "Assembling ${name}"
        VERBATIM)
endfunction()
