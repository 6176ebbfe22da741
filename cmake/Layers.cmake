# The program's layers, each a library that sees only the layers it may use, as the one map of
# them (cmake/Layers.txt) says.
#
# Every header is included by its path from the root of the tree ("platform/forms/Form.h"), but no
# target has the root on its include path. Instead each library puts one folder of the tree on
# the path through a view of its own in the build tree: a root holding a link to that folder and
# nothing else. A target's include path is then exactly the layers it links, so an include of a
# header from any other layer is not found and the build stops there. scripts/check-layers holds
# what the compiler cannot see (system headers, such as SDL's or Xlib's, outside the back ends).

# The root of the tree, also when a project of its own includes this (tests/e2e/wine).
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH RIDDLED_SOURCE_ROOT)

# The map, one global property per folder: RIDDLED_LAYER_<folder> holds its library, its kind
# and the folders it uses, in that order.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/Layers.txt riddled_layer_lines REGEX "^[^# ]")
set(riddled_layer_folders "")
foreach(line IN LISTS riddled_layer_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields folder)
  set_property(GLOBAL PROPERTY RIDDLED_LAYER_${folder} ${fields})
  list(APPEND riddled_layer_folders ${folder})
endforeach()
set_property(GLOBAL PROPERTY RIDDLED_LAYER_FOLDERS ${riddled_layer_folders})

# riddled_layer(<target>)
#   Makes <target>, the library of the folder whose CMakeLists.txt calls it, a layer as the map
#   says: its own headers on its include path (and its users', unless it is a back end), and a
#   link to the library of every layer it uses. The system's libraries it talks to are linked
#   as usual, beside this.
function(riddled_layer target)
  cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${RIDDLED_SOURCE_ROOT}
    OUTPUT_VARIABLE folder)
  get_property(entry GLOBAL PROPERTY RIDDLED_LAYER_${folder})
  if(NOT entry)
    message(FATAL_ERROR "${folder} is in no layer: give it a line in cmake/Layers.txt")
  endif()
  list(POP_FRONT entry library kind)
  if(NOT library STREQUAL target)
    message(FATAL_ERROR "cmake/Layers.txt builds ${folder} as ${library}, not ${target}")
  endif()
  # A folder with layers below it shows only the headers directly in it.
  set(files "")
  get_property(folders GLOBAL PROPERTY RIDDLED_LAYER_FOLDERS)
  foreach(other IN LISTS folders)
    string(FIND "${other}" "${folder}/" at)
    if(at EQUAL 0)
      set(files FILES)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(own INTERFACE)
    set(used INTERFACE)
  elseif(kind STREQUAL "backend")
    set(own PRIVATE)
    set(used PRIVATE)
  else()
    set(own PUBLIC)
    set(used PUBLIC)
  endif()
  riddled_layer_headers(${target} ${own} ${folder} ${files})
  foreach(use IN LISTS entry)
    get_property(other GLOBAL PROPERTY RIDDLED_LAYER_${use})
    list(GET other 0 uselibrary)
    # A back end hands its users the interfaces it provides, and nothing of what it is made of.
    if(kind STREQUAL "backend" AND use STREQUAL "platform")
      target_link_libraries(${target} PUBLIC ${uselibrary})
    else()
      target_link_libraries(${target} ${used} ${uselibrary})
    endif()
  endforeach()
endfunction()

# riddled_layer_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder> [FILES])
#   Puts <folder> (from the root of the tree) on <target>'s include path as "<folder>/...".
#   With FILES, only the headers directly in <folder> are seen, not its subfolders: the
#   interfaces in platform/, beside the back ends below them.
function(riddled_layer_headers target scope folder)
  cmake_parse_arguments(PARSE_ARGV 3 arg "FILES" "" "")
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  if(arg_FILES)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${RIDDLED_SOURCE_ROOT}/${folder}
      ${RIDDLED_SOURCE_ROOT}/${folder}/*.h)
    foreach(header IN LISTS headers)
      riddled_link_into_view(${RIDDLED_SOURCE_ROOT}/${folder}/${header} ${view}/${folder}/${header})
    endforeach()
  else()
    riddled_link_into_view(${RIDDLED_SOURCE_ROOT}/${folder} ${view}/${folder})
  endif()
  target_include_directories(${target} ${scope} ${view})
endfunction()

function(riddled_link_into_view source link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} existing)
    if(existing STREQUAL source)
      return()
    endif()
    file(REMOVE ${link})
  endif()
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${source} ${link} SYMBOLIC)
endfunction()
