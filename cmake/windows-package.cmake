# The Windows package: one flat folder that runs where it is copied to.
#   ketrel2-demo.exe with meshes\ and textures\ beside it (the demo reads
#   them relative to the working directory and writes ketrel2-demo.log
#   beside itself), ketrel2-view.exe, ketrel2-info.exe, ketrel2-convert.exe
#   and README.md.
# `cmake --build BUILD --target package` makes ketrel2-windows-x64.zip.
# The libraries and their headers are not part of it (see README).
install(TARGETS ketrel2-demo ketrel2-view ketrel2-info ketrel2-convert RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/meshes ${CMAKE_SOURCE_DIR}/data/textures DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ketrel2)
set(CPACK_PACKAGE_FILE_NAME ketrel2-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
