# cmake -DSOURCE_DIR=<src> -P HalvoLayerCheck.cmake
#
# The UI layers include only what lies below them: the screens (features/,
# desktop/) and what they build on (design/, navigation/) never include app/,
# where the router and the registration live; design/ and navigation/ include
# no screen folder. A feature folder includes no other feature folder and no
# desktop view: what two features share lives in the kit (design/) or the
# core, and screens reach each other through routes and registered views.
# No widget names a service path either: the requests live in the core's
# clients (application/clients), which the screens call. The core's own
# boundary is kept by the compiler (see src/CMakeLists.txt).
# Fails with every offending line.
cmake_policy(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# folder|the include prefixes it may not use (the controller's frame is
# internal to application/: a view reads the controller through its header)
set(_rules
  "app|application/ControllerFrame"
  "features|app/,application/ControllerFrame"
  "desktop|app/,application/ControllerFrame"
  "design|app/,features/,desktop/,application/ControllerFrame"
  "navigation|app/,features/,desktop/,design/,application/ControllerFrame")

set(_found)
foreach(rule ${_rules})
  string(REPLACE "|" ";" parts "${rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 forbidden)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      foreach(prefix ${forbidden})
        if(line MATCHES "#[ \t]*include[ \t]*[\"<]${prefix}")
          file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
          list(APPEND _found "src/${rel}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

# Includes from one feature folder into another, or into desktop/.
file(GLOB_RECURSE _feature_files ${SOURCE_DIR}/features/*.h ${SOURCE_DIR}/features/*.cpp)
foreach(file ${_feature_files})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  string(REGEX REPLACE "^features/([^/]+)/.*" "\\1" own "${rel}")
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](features|desktop)/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+).*" "\\1" target "${line}")
    if(NOT target MATCHES "^features/${own}/")
      list(APPEND _found "src/${rel}: ${line}")
    endif()
  endforeach()
endforeach()

# Service paths ("/v1/...") in the widget folders.
set(_path_folders features desktop design)
set(_paths)
foreach(folder ${_path_folders})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    file(STRINGS ${file} lines REGEX "\"/v1/")
    foreach(line ${lines})
      string(STRIP "${line}" line)
      list(APPEND _paths "src/${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(_found)
  list(JOIN _found "\n  " lines)
  message(FATAL_ERROR "Includes across the layers:\n  ${lines}")
endif()
if(_paths)
  list(JOIN _paths "\n  " lines)
  message(FATAL_ERROR "Service paths in widgets (move the request into a client in application/clients):\n  ${lines}")
endif()
message(STATUS "The layers include only what lies below them, and no widget names a service path.")
