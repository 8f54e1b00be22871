# qv_layer(<folder> [DEPENDS <library>...])
# Makes src/<folder> the static library qv_<folder>, linked PUBLIC to the libraries below it.
# Sources include headers by folder ("config/files.h"), and a library sees only the folders of
# itself and of what it depends on: its include root is a folder in the build tree that holds
# one link, <folder> -> src/<folder>. An include of a folder above it, or beside it, is not
# found, and the build fails. So that this holds for headers too (a header is otherwise
# compiled only where it is included, perhaps higher up), every header of the folder is also
# compiled in the library itself.
function(qv_layer folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(target qv_${folder})
  add_library(${target} STATIC)
  qv_include_root(${target} PUBLIC ${folder})
  if(ARG_DEPENDS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  endif()

  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/src"
       "${PROJECT_SOURCE_DIR}/src/${folder}/*.h")
  set(content "// Generated: every header of src/${folder}, compiled within ${target}.\n")
  foreach(header IN LISTS headers)
    string(APPEND content "#include \"${header}\"\n")
  endforeach()
  set(check "${CMAKE_BINARY_DIR}/header_check/${folder}.cpp")
  file(CONFIGURE OUTPUT "${check}" CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE "${check}")
endfunction()

# qv_include_root(<target> <PUBLIC|PRIVATE> <folder>)
# Gives <target> the include root that holds the one link <folder> -> src/<folder>.
function(qv_include_root target scope folder)
  set(root "${CMAKE_BINARY_DIR}/include/${folder}")
  if(NOT EXISTS "${root}/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
