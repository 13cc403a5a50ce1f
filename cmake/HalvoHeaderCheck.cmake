# halvo_add_header_check(<name> <library> <headers...>): compiles every header
# on its own (twice, to catch a missing include guard), with the include paths
# of <library> and no precompiled header, so a header that leans on what its
# includer happened to include before fails the build.
function(halvo_add_header_check name library)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(files)
  foreach(header ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${header})
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" stem "${rel}")
    _halvo_write_batch(${out_dir}/${stem}.cpp "#include \"${rel}\"\n#include \"${rel}\"\n")
    list(APPEND files ${out_dir}/${stem}.cpp)
  endforeach()
  add_library(${name} OBJECT ${files})
  target_link_libraries(${name} PRIVATE ${library} halvo_strict)
  # Only the parse matters: no debug information, no sanitizers, no moc.
  target_compile_options(${name} PRIVATE -g0)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
endfunction()
