# What `cmake --install BUILD --prefix P` puts where:
#   P/lib/libketrel2_{io,math,skeleton,model,image,gltf,render}.a, the CMake
#     package (P/lib/cmake/Ketrel2: Ketrel2::model with io, math and
#     skeleton under it, Ketrel2::image, Ketrel2::gltf, Ketrel2::render)
#     and the pkg-config files ketrel2-model and ketrel2-render;
#   P/include/ketrel2/<folder>/*.h, the public headers each folder's
#     CMakeLists.txt names (ketrel_library's PUBLIC_HEADERS);
#   P/bin: the tools and the demo's launcher ketrel2-demo, which runs the
#     demo binary (P/libexec/ketrel2/ketrel2-demo) from P/share/ketrel2,
#     where the demo's model (meshes/) and textures (textures/) are.

set(KETREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ketrel2)
set(KETREL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/ketrel2)
set(KETREL_DEMO_DIR ${CMAKE_INSTALL_LIBEXECDIR}/ketrel2)

get_property(KETREL_LIBRARIES GLOBAL PROPERTY KETREL_INSTALLED_LIBRARIES)
get_property(KETREL_PROGRAMS GLOBAL PROPERTY KETREL_INSTALLED_PROGRAMS)
install(TARGETS ${KETREL_LIBRARIES} EXPORT Ketrel2Targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(TARGETS ${KETREL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The demo reads "meshes\test.txt" and "textures\" relative to the working
# directory and writes its log beside its executable: the launcher changes
# into the data folder and runs the binary kept out of bin/.
install(TARGETS ketrel2-demo RUNTIME DESTINATION ${KETREL_DEMO_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/meshes ${CMAKE_SOURCE_DIR}/data/textures DESTINATION ${KETREL_DATA_DIR})
foreach(dir KETREL_DATA_DIR KETREL_DEMO_DIR)
  if(IS_ABSOLUTE "${${dir}}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    message(FATAL_ERROR "The demo's launcher needs relative install folders (${dir}: ${${dir}})")
  endif()
  file(RELATIVE_PATH KETREL_BIN_TO_${dir} /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${${dir}})
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/ketrel2-demo.sh.in ${CMAKE_BINARY_DIR}/install/ketrel2-demo @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/ketrel2-demo DESTINATION ${CMAKE_INSTALL_BINDIR})

# CMake package.
install(EXPORT Ketrel2Targets NAMESPACE Ketrel2:: DESTINATION ${KETREL_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/Ketrel2Config.cmake.in
                              ${CMAKE_BINARY_DIR}/install/Ketrel2Config.cmake
                              INSTALL_DESTINATION ${KETREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/Ketrel2ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/Ketrel2Config.cmake ${CMAKE_BINARY_DIR}/install/Ketrel2ConfigVersion.cmake
        DESTINATION ${KETREL_CMAKE_DIR})

# pkg-config files; the prefix is found from the file's own place, so the
# files stay right whatever prefix the install is given.
file(RELATIVE_PATH KETREL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc ketrel2-model ketrel2-render)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/install/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The viewer in file managers: a freedesktop thumbnailer entry that runs
# ketrel2-view --screenshot on 3DS files and the project's other model files,
# and the MIME types of the latter (P/share/mime/packages; a file manager
# sees them after update-mime-database P/share/mime). The entry names the
# viewer by its full installed path, so it is written when the install runs,
# with the prefix that install is given.
install(FILES ${CMAKE_SOURCE_DIR}/apps/viewer/desktop/ketrel2-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ketrel2.xml)
install(CODE "
  set(KETREL_VIEW_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ketrel2-view\")
  set(thumbnailer \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/thumbnailers/ketrel2.thumbnailer\")
  message(STATUS \"Installing: \${thumbnailer}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/apps/viewer/desktop/ketrel2.thumbnailer.in\" \"\${thumbnailer}\" @ONLY)
")
