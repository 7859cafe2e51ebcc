# What makes two builds of one commit give the same bytes, wherever and
# whenever they run and whatever the builder's umask.

# One time for everything packed (SourceDateEpoch.cmake).
include(SourceDateEpoch)

# The build's own folders stay out of the binaries and their debug
# information: file names there are relative to the top of the sources or
# of the build. (NASM writes no debug information here.)
add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>")

# CPack runs this after installing a package's files into its staging
# folder and before packing them: every file and folder there gets a mode
# of its own kind, whatever the umask or the checkout left, and CPack the
# one time.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StampPackedFiles.cmake)
set(CPACK_SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH})
