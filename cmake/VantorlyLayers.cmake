# One helper builds every layer of the tree as a library of its own: the
# sources of its folder, its folder as include path for itself and for what
# links it, and the layers below it as its only other includes. An include
# against the layer order therefore does not compile. A folder without
# sources yet (a layer still to come) becomes an interface library.
#
#   vantorly_add_layer(name [WIDGETS] [DEPENDS lib...] [PRIVATE_DEPENDS lib...]
#                      [EXTRA_SOURCES file...])
# The widget layers and the GUI tests compile Qt's widget headers once, into
# one precompiled header that every such target reuses: most of a widget
# source's compile time is spent in those headers.
function(vantorly_use_widget_pch target)
  if(NOT TARGET vantorly_widget_pch)
    # Written only when its text changes: a new time stamp at every configure
    # would rebuild the precompiled header and everything that uses it.
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/vantorly_widget_pch.cpp
      CONTENT "// carries the widget layers' precompiled header\n")
    add_library(vantorly_widget_pch STATIC ${PROJECT_BINARY_DIR}/vantorly_widget_pch.cpp)
    target_link_libraries(vantorly_widget_pch PUBLIC Qt6::Widgets Qt6::Gui)
    target_precompile_headers(vantorly_widget_pch PRIVATE
      <QtWidgets/QtWidgets> <functional> <memory> <optional> <string> <string_view> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM vantorly_widget_pch)
endfunction()

function(vantorly_add_layer name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS;PRIVATE_DEPENDS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources OR ARG_EXTRA_SOURCES)
    add_library(${name} STATIC ${sources} ${headers} ${ARG_EXTRA_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    if(ARG_WIDGETS)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
      vantorly_use_widget_pch(${name})
    endif()
  else()
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
