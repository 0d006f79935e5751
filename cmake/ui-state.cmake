# The QML type registrations include the interface headers by bare file name.
function(tarnwell_ui_state_includes)
  if(TARGET tarnwell_ui)
    target_include_directories(tarnwell_ui PRIVATE ${CMAKE_SOURCE_DIR}/src/App)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarnwell_ui_state_includes)
