# The program: the dialog of app/ over the player, with the resources of
# resources/brantwell.rc. Its song, banner and icon are made by our own
# generators on the build machine: the native build makes them (target
# brantwell_resources); the Windows build has the native build in
# BRANTWELL_HOST_BUILD make them and copies them beside its own script.
# On Windows it is Brantwell.exe over the system's window calls; on Linux
# it is Brantwell, whose window calls are ours on GTK 3 (brantwell_window).
# (The player's installable archive is the target brantwell.)
# brantwell_take_from_host_build(TARGET FOLDER WHAT FILE...): the Windows
# build's TARGET has the native build make its own TARGET and copies the
# files of the same names from its FOLDER to where FILE... are.
function(brantwell_take_from_host_build target folder what)
  set(host_files "")
  foreach(file IN LISTS ARGN)
    get_filename_component(name "${file}" NAME)
    list(APPEND host_files "${BRANTWELL_HOST_BUILD}/${folder}/${name}")
  endforeach()
  list(GET ARGN 0 first)
  get_filename_component(destination "${first}" DIRECTORY)
  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} --build ${BRANTWELL_HOST_BUILD} --target ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${host_files} ${destination}
    BYPRODUCTS ${ARGN}
    COMMENT "Taking ${what} from the native build"
    VERBATIM)
endfunction()

set(BRANTWELL_GENERATED ${CMAKE_BINARY_DIR}/resources)
set(BRANTWELL_GENERATED_FILES
  ${BRANTWELL_GENERATED}/brantwell.xm ${BRANTWELL_GENERATED}/banner.bmp ${BRANTWELL_GENERATED}/brantwell.ico)

if(WIN32)
  set(BRANTWELL_HOST_BUILD "${CMAKE_SOURCE_DIR}/build/linux" CACHE PATH
      "The native build whose generators make the program's song, banner and icon")
  brantwell_take_from_host_build(brantwell_resources resources "the song, banner and icon" ${BRANTWELL_GENERATED_FILES})
else()
  add_custom_target(brantwell_resources ALL DEPENDS ${BRANTWELL_GENERATED_FILES})
  include(cmake/Window.cmake)
endif()

# What the program is built with: ours, or the inputs of cmake/ProgramInputs.cmake.
include(cmake/ProgramInputs.cmake)

add_executable(Brantwell WIN32 app/main_dialog.cpp)
brantwell_layer(Brantwell platform base song mixer sequencer player app resources)
target_include_directories(Brantwell PRIVATE ${BRANTWELL_PROGRAM_RESOURCES})
target_link_libraries(Brantwell PRIVATE brantwell_program_start brantwell_player)
brantwell_add_resources(Brantwell resources/brantwell.rc
  INCLUDE ${BRANTWELL_PROGRAM_RESOURCES} DEPENDS ${BRANTWELL_PROGRAM_FILES} ${CMAKE_SOURCE_DIR}/resources/resource_ids.h)
set_property(SOURCE app/main_dialog.cpp APPEND PROPERTY OBJECT_DEPENDS ${BRANTWELL_PROGRAM_RESOURCES}/program_text.h)
add_dependencies(Brantwell brantwell_resources brantwell_program_inputs)

if(WIN32)
  target_link_libraries(Brantwell PRIVATE comctl32)
  # The program may use only the system's own libraries.
  add_test(NAME program_imports COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/check-imports $<TARGET_FILE:Brantwell>)
  # Its own code and data, without its resources, stay within 32 KiB.
  add_test(NAME program_size COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/check-size 32768 $<TARGET_FILE:Brantwell>)
else()
  target_link_libraries(Brantwell PRIVATE brantwell_window)
  if(BRANTWELL_TESTS)
    include(cmake/NativeProgramTests.cmake)
    include(cmake/MakeYoursTests.cmake)
  endif()
endif()

# The program stripped of its symbols and debug information, as NAME.exe
# (Windows) or NAME (native) in BRANTWELL_PROGRAM_OUT, with its size and
# each resource's; the Windows program within its budget of code and data.
if(WIN32)
  set(program_file "${BRANTWELL_PROGRAM_NAME}.exe")
  set(listing ${BRANTWELL_HOST_BUILD}/list_resources ${BRANTWELL_HOST_BUILD}/Brantwell_resources.res
      ${CMAKE_SOURCE_DIR}/tools/scripts/check-size 32768)
  find_program(BRANTWELL_STRIP NAMES i686-w64-mingw32-strip REQUIRED)
else()
  set(program_file "${BRANTWELL_PROGRAM_NAME}")
  set(listing $<TARGET_FILE:list_resources> ${CMAKE_BINARY_DIR}/Brantwell_resources.res)
  find_program(BRANTWELL_STRIP NAMES strip REQUIRED)
endif()
set(BRANTWELL_PROGRAM_STRIPPED "${CMAKE_BINARY_DIR}/stripped/${program_file}")
add_custom_command(OUTPUT ${BRANTWELL_PROGRAM_STRIPPED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/stripped
  COMMAND ${BRANTWELL_STRIP} --strip-all -o ${BRANTWELL_PROGRAM_STRIPPED} $<TARGET_FILE:Brantwell>
  DEPENDS Brantwell
  COMMENT "Stripping the program"
  VERBATIM)
add_custom_target(program_parts DEPENDS ${BRANTWELL_PROGRAM_STRIPPED})
if(NOT WIN32)
  add_dependencies(program_parts list_resources)
endif()
add_custom_target(program
  COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/deliver-program ${BRANTWELL_PROGRAM_STRIPPED}
          ${BRANTWELL_PROGRAM_OUT} ${listing}
  DEPENDS program_parts
  VERBATIM)
