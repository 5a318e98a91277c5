# The program: the dialog of app/ over the player, with the resources of
# resources/brantwell.rc. Its song, banner and icon are made by our own
# generators on the build machine: the native build makes them (target
# brantwell_resources); the Windows build has the native build in
# BRANTWELL_HOST_BUILD make them and copies them beside its own script.
# On Windows it is Brantwell.exe over the system's window calls; on Linux
# it is Brantwell, whose window calls are ours on GTK 3 (brantwell_window).
# (The player's installable archive is the target brantwell.)
set(BRANTWELL_GENERATED ${CMAKE_BINARY_DIR}/resources)
set(BRANTWELL_GENERATED_FILES
  ${BRANTWELL_GENERATED}/brantwell.xm ${BRANTWELL_GENERATED}/banner.bmp ${BRANTWELL_GENERATED}/brantwell.ico)

if(WIN32)
  set(BRANTWELL_HOST_BUILD "${CMAKE_SOURCE_DIR}/build/linux" CACHE PATH
      "The native build whose generators make the program's song, banner and icon")
  set(host_files "")
  foreach(file IN LISTS BRANTWELL_GENERATED_FILES)
    get_filename_component(name "${file}" NAME)
    list(APPEND host_files "${BRANTWELL_HOST_BUILD}/resources/${name}")
  endforeach()
  add_custom_target(brantwell_resources ALL
    COMMAND ${CMAKE_COMMAND} --build ${BRANTWELL_HOST_BUILD} --target brantwell_resources
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRANTWELL_GENERATED}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${host_files} ${BRANTWELL_GENERATED}
    BYPRODUCTS ${BRANTWELL_GENERATED_FILES}
    COMMENT "Taking the song, banner and icon from the native build"
    VERBATIM)
else()
  add_custom_target(brantwell_resources ALL DEPENDS ${BRANTWELL_GENERATED_FILES})
  include(cmake/Window.cmake)
endif()

add_executable(Brantwell WIN32 app/main_dialog.cpp)
brantwell_layer(Brantwell platform base song mixer sequencer player app resources)
target_link_libraries(Brantwell PRIVATE brantwell_player)
brantwell_add_resources(Brantwell resources/brantwell.rc
  INCLUDE ${BRANTWELL_GENERATED} DEPENDS ${BRANTWELL_GENERATED_FILES} ${CMAKE_SOURCE_DIR}/resources/resource_ids.h)
add_dependencies(Brantwell brantwell_resources)

if(WIN32)
  target_link_libraries(Brantwell PRIVATE comctl32)
  # The program may use only the system's own libraries.
  add_test(NAME program_imports COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/check-imports $<TARGET_FILE:Brantwell>)
  # Its own code and data, without its resources, stay within 32 KiB.
  add_test(NAME program_size COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/check-size 32768 $<TARGET_FILE:Brantwell>)
else()
  target_link_libraries(Brantwell PRIVATE brantwell_window)
  include(cmake/NativeProgramTests.cmake)
endif()
