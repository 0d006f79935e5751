# The interface: App (C++) and Views (QML) as one QML module, plus the small executable.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Network Qml Quick QuickControls2 Concurrent)
qt_standard_project_setup()
find_package(QCoro6 REQUIRED COMPONENTS Core Qml)
# The X connection Qt's xcb platform holds, for what its output queue keeps (App/Desktop/X11Queue.h).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

file(GLOB_RECURSE TARNWELL_UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/App/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/App/*.h)
file(GLOB_RECURSE TARNWELL_QML_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_SOURCE_DIR}/src/Views/*.qml)

# A QML file that starts with "pragma Singleton" is registered as a singleton type.
foreach(qml_file IN LISTS TARNWELL_QML_FILES)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${qml_file} qml_head LIMIT_COUNT 5)
  if(qml_head MATCHES "pragma Singleton")
    set_source_files_properties(${qml_file} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
endforeach()

qt_add_library(tarnwell_ui STATIC ${TARNWELL_UI_SOURCES})
qt_add_qml_module(tarnwell_ui
  URI Tarnwell
  VERSION 1.0
  RESOURCE_PREFIX /
  OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Tarnwell
  QML_FILES ${TARNWELL_QML_FILES})
target_include_directories(tarnwell_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
# The generated type registrations include each registered header by its bare name, so every
# folder of App is on the private include path (header names are unique across App).
set(TARNWELL_UI_HEADER_DIRS "")
foreach(source IN LISTS TARNWELL_UI_SOURCES)
  get_filename_component(source_dir ${source} DIRECTORY)
  list(APPEND TARNWELL_UI_HEADER_DIRS ${source_dir})
endforeach()
list(REMOVE_DUPLICATES TARNWELL_UI_HEADER_DIRS)
target_include_directories(tarnwell_ui PRIVATE ${TARNWELL_UI_HEADER_DIRS})
target_link_libraries(tarnwell_ui PUBLIC tarnwell_core
  Qt6::Core Qt6::Gui Qt6::Network Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Concurrent
  QCoro6::Core QCoro6::Qml PkgConfig::XCB)

qt_add_executable(tarnwell ${CMAKE_CURRENT_SOURCE_DIR}/src/Entry/main.cpp)
target_link_libraries(tarnwell PRIVATE tarnwell_ui tarnwell_uiplugin)
