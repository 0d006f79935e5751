# The generated QML type registrations include the App headers by bare file name.
if(TARNWELL_BUILD_UI)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
    target_include_directories tarnwell_ui PRIVATE ${CMAKE_SOURCE_DIR}/src/App)
endif()
