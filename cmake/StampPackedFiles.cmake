# Run by CPack (CPACK_PRE_BUILD_SCRIPTS, cmake/Reproducible.cmake) on the
# staging folder it is about to pack: the modes of PackedModes.cmake, and
# SOURCE_DATE_EPOCH set in CPack's own environment to the build's one time,
# which CPack's archives give every entry; a ZIP's DOS dates are local times.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
set(ENV{TZ} UTC)
include(${CMAKE_CURRENT_LIST_DIR}/PackedModes.cmake)
packed_modes(${CPACK_TEMPORARY_INSTALL_DIRECTORY})
