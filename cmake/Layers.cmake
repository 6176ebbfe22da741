# The program's layers, each a library that sees only the layers it may use.
#
# Every header is included by its path from the root of the tree ("platform/forms/Form.h"), but no
# target has the root on its include path. Instead each library puts one folder of the tree on
# the path through a view of its own in the build tree: a root holding a link to that folder and
# nothing else. A target's include path is then exactly the layers it links, so an include of a
# header from any other layer is not found and the build stops there. scripts/check-layers holds
# what the compiler cannot see (system headers, such as SDL's or Xlib's, outside the back ends).

# The root of the tree, also when a project of its own includes this (tests/win32/e2e).
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH RIDDLED_SOURCE_ROOT)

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
