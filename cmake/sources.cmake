# The editor's core sources, every file by name (the program's main() is apart).
# ZERIK_ROOT is the source tree's top directory.
set(ZERIK_CORE_SOURCES
  app/shell.cpp
  app/zerik.cpp
  commands/arc.cpp
  commands/arrow.cpp
  commands/edit.cpp
  commands/line.cpp
  commands/select.cpp
  commands/text.cpp
  hpgl/reader.cpp
  hpgl/rescue.cpp
  hpgl/writer.cpp
  input/coords.cpp
  input/cursor.cpp
  model/tables.cpp
  platform/backends/png.cpp
  platform/backends/script.cpp
  platform/backends/window.cpp
  platform/dosfile.cpp
  platform/drivers.cpp
  platform/events.cpp
  platform/font.cpp
  platform/graph.cpp
  platform/interpreter.cpp
  platform/linewalk.cpp
  platform/mouse.cpp
  platform/platform.cpp
  platform/startgraph.cpp
  platform/textscreen.cpp
  ui/screen.cpp
  ui/status.cpp)
list(TRANSFORM ZERIK_CORE_SOURCES PREPEND ${ZERIK_ROOT}/)

# A source file added to a folder but not to the list above would silently be left out.
file(GLOB_RECURSE zerik_found_sources RELATIVE ${ZERIK_ROOT}
  ${ZERIK_ROOT}/app/*.cpp ${ZERIK_ROOT}/commands/*.cpp ${ZERIK_ROOT}/hpgl/*.cpp
  ${ZERIK_ROOT}/input/*.cpp ${ZERIK_ROOT}/model/*.cpp ${ZERIK_ROOT}/platform/*.cpp
  ${ZERIK_ROOT}/ui/*.cpp)
foreach(found ${zerik_found_sources})
  if(NOT found STREQUAL "app/main.cpp" AND NOT ${ZERIK_ROOT}/${found} IN_LIST ZERIK_CORE_SOURCES)
    message(FATAL_ERROR "${found} is not listed in cmake/sources.cmake")
  endif()
endforeach()
