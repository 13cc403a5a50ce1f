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

# halvo_changed_files(<out> <base>): the files of the clone (full paths) that
# differ from the merge base of HEAD and <base> (or origin/<base>): committed since, changed in
# the working tree, or new and not ignored. Without git or a merge base (a
# shallow clone, say) only the working tree's changes count. The list is taken
# when CMake configures, and again whenever git's index changes (a commit, a
# checkout, an added file).
function(halvo_changed_files out base)
  set(files)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE git_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/index)
      execute_process(COMMAND ${GIT_EXECUTABLE} merge-base HEAD ${base}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE since
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        execute_process(COMMAND ${GIT_EXECUTABLE} merge-base HEAD origin/${base}
          WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE since
          OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
      endif()
      if(NOT status EQUAL 0)
        set(since HEAD)
      endif()
      execute_process(COMMAND ${GIT_EXECUTABLE} diff --name-only --diff-filter=d ${since}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE changed ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} ls-files --others --exclude-standard
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE added ERROR_QUIET)
      string(REGEX REPLACE "\n" ";" names "${changed}\n${added}")
      foreach(name ${names})
        if(NOT name STREQUAL "")
          list(APPEND files ${CMAKE_SOURCE_DIR}/${name})
        endif()
      endforeach()
    endif()
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
