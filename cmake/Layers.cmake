# brantwell_layer(target folder...): the target sees only the listed folders
# of the tree: its own and those of the layers below it. Each target gets a
# folder of its own under the build holding links to just those folders,
# which is its only include path into the tree.
function(brantwell_layer target)
  set(view "${CMAKE_BINARY_DIR}/layers/${target}")
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}")
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${view}/${folder}" SYMBOLIC)
  endforeach()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${view}")
  else()
    target_include_directories(${target} PUBLIC "${view}")
  endif()
endfunction()
