# How a folder becomes a library of the system.
#
# Library headers are included as "ketrel2/<folder>/<name>.h" in the build
# tree as in an installed one: the build tree's include root holds a link
# named ketrel2 to the source root (or, where the file system has no links,
# a copy of the library folders' headers, refreshed whenever one changes).

set(KETREL_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
set(KETREL_LIBRARY_FOLDERS io math skeleton model image gltf_reader gltf render)
file(MAKE_DIRECTORY ${KETREL_INCLUDE_ROOT})
if(NOT EXISTS ${KETREL_INCLUDE_ROOT}/ketrel2)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR} ${KETREL_INCLUDE_ROOT}/ketrel2 RESULT link_result SYMBOLIC)
  if(NOT link_result EQUAL 0)
    foreach(folder ${KETREL_LIBRARY_FOLDERS})
      file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
      foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        configure_file(${header} ${KETREL_INCLUDE_ROOT}/ketrel2/${folder}/${name} COPYONLY)
      endforeach()
    endforeach()
  endif()
endif()

set_property(GLOBAL PROPERTY KETREL_INSTALLED_LIBRARIES "")

# Keeps the sources of the system being built for: *_windows.cpp, win32_*
# and wic_* files only in Windows builds, sdl_* files only elsewhere.
function(ketrel_system_sources list_name)
  set(files ${${list_name}})
  if(KETREL_WINDOWS)
    list(FILTER files EXCLUDE REGEX "/sdl_[^/]*$")
  else()
    list(FILTER files EXCLUDE REGEX "(_windows\\.cpp|/win32_[^/]*|/wic_[^/]*)$")
  endif()
  set(${list_name} ${files} PARENT_SCOPE)
endfunction()

# ketrel_library(TARGET EXPORT_NAME
#                [PUBLIC_HEADERS header...]   installed under include/ketrel2/<folder>
#                [EXCLUDE source...])         sources of the folder left out
# A static library of every .cpp file of the calling folder.
function(ketrel_library target export_name)
  cmake_parse_arguments(KL "" "" "PUBLIC_HEADERS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  ketrel_system_sources(sources)
  foreach(excluded ${KL_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  add_library(Ketrel2::${export_name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  target_compile_options(${target} PRIVATE ${KETREL_WARNINGS})
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${KETREL_INCLUDE_ROOT}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header ${KL_PUBLIC_HEADERS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${folder}: no public header ${header}")
    endif()
    # The Windows package holds the programs only (cmake/windows-package.cmake).
    if(NOT KETREL_WINDOWS)
      install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ketrel2/${folder})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KETREL_INSTALLED_LIBRARIES ${target})
endfunction()

# A program's or a program library's warnings and include roots (the
# libraries' install paths and the source root, for apps/ and window/).
function(ketrel_program_target target)
  target_compile_options(${target} PRIVATE ${KETREL_WARNINGS})
  target_include_directories(${target} PRIVATE ${KETREL_INCLUDE_ROOT} ${CMAKE_SOURCE_DIR})
endfunction()
