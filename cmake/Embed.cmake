# qv_embed(<target> <name> <file> [DOMAIN])
# Makes <file> available to <target>'s own sources as qv::embedded::<name>() in the generated
# header "embedded/<name>.h". The header is regenerated only when the file changes.
# With DOMAIN, @QV_PORTAL_DOMAIN@ in the file is replaced by the built-in portal domain.
function(qv_embed target name file)
  cmake_parse_arguments(ARG "DOMAIN" "" "" ${ARGN})
  get_filename_component(input "${file}" ABSOLUTE)
  set(dir "${CMAKE_BINARY_DIR}/generated/${target}/embedded")
  set(output "${dir}/${name}.h")
  set(extra)
  if(ARG_DOMAIN)
    set(extra "-DDOMAIN=${QV_PORTAL_DOMAIN}")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}" "-DNAME=${name}" ${extra}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  # A target of its own, so that a target defined in another folder can depend on it.
  add_custom_target(qv_embed_${name} DEPENDS "${output}")
  add_dependencies(${target} qv_embed_${name})
  target_include_directories(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated/${target}")
endfunction()
