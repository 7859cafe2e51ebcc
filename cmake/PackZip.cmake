# cmake -D FROM=folder -D FILES=list.txt -D EPOCH=seconds -D ZIP=out.zip -P PackZip.cmake
# Packs the files named in FILES, one path relative to FROM a line, into a
# ZIP whose entries all carry the time EPOCH and the modes of
# PackedModes.cmake, whatever the checkout's umask left on them: they are
# packed from a copy in a staging folder.
include(${CMAKE_CURRENT_LIST_DIR}/PackedModes.cmake)
file(STRINGS ${FILES} files)
get_filename_component(staging ${ZIP}.staging ABSOLUTE)
file(REMOVE_RECURSE ${staging})
foreach(file IN LISTS files)
    get_filename_component(folder ${file} DIRECTORY)
    file(COPY ${FROM}/${file} DESTINATION ${staging}/${folder})
endforeach()
packed_modes(${staging})
# cmake -E tar gives every entry SOURCE_DATE_EPOCH's time; a ZIP's DOS
# dates are local times.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
set(ENV{TZ} UTC)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip -- ${files}
    WORKING_DIRECTORY ${staging}
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${staging})
