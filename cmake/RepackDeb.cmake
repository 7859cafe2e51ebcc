# Run by CPack (CPACK_POST_BUILD_SCRIPTS, programs/host/CMakeLists.txt) on
# the Debian package it wrote. CPack writes the package's three ar members
# with the builder's umask in their modes; dpkg-deb packs the same tree
# again with fixed modes, root as every file's owner, its entries in order
# of name and every time from SOURCE_DATE_EPOCH.
find_program(DPKG_DEB dpkg-deb REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/PackedModes.cmake)
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    packed_modes(${tree})
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip --build ${tree} ${package}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
