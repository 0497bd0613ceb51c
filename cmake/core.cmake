# The editor's core library, zerik_core, as the main build and the fuzzer's build both make it:
# everything but the program's main(), every source file by name. ZERIK_ROOT is the source
# tree's top directory; compile options set before the include apply to the library too.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Geometry is specified in single precision: keep the compiler from carrying excess precision.
add_compile_options(-Wall -Wextra -Wshadow -Wno-unused-parameter -ffp-contract=off -fno-fast-math)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED sdl2)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# The export opens its font with FreeType itself and asks fontconfig only where the file is not.
pkg_check_modules(FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
option(ZERIK_LINK_ARCHIVES "link cairo, libpng and zlib in from their archives where installed" ON)

set(ZERIK_CORE_SOURCES
  app/export.cpp
  app/options.cpp
  app/shell.cpp
  app/zerik.cpp
  commands/arc.cpp
  commands/arrow.cpp
  commands/edit.cpp
  commands/group.cpp
  commands/line.cpp
  commands/save.cpp
  commands/select.cpp
  commands/text.cpp
  commands/undo.cpp
  export/export.cpp
  export/pagemerge.cpp
  export/raster.cpp
  hpgl/chunks.cpp
  hpgl/drawer.cpp
  hpgl/fitting.cpp
  hpgl/general.cpp
  hpgl/instructions.cpp
  hpgl/pen.cpp
  hpgl/reader.cpp
  hpgl/rescue.cpp
  hpgl/writer.cpp
  input/coords.cpp
  input/cursor.cpp
  input/snap.cpp
  model/history.cpp
  model/name.cpp
  model/tables.cpp
  platform/backends/changedareas.cpp
  platform/backends/png.cpp
  platform/backends/script.cpp
  platform/backends/window.cpp
  platform/backends/x11frame.cpp
  platform/backends/x11title.cpp
  platform/dosfile.cpp
  platform/drivers.cpp
  platform/events.cpp
  platform/folders.cpp
  platform/font.cpp
  platform/graph.cpp
  platform/interpreter.cpp
  platform/linebands.cpp
  platform/linewalk.cpp
  platform/mouse.cpp
  platform/platform.cpp
  platform/recorder.cpp
  platform/startgraph.cpp
  platform/textscreen.cpp
  platform/title.cpp
  platform/workers.cpp
  ui/filename.cpp
  ui/keyhelp.cpp
  ui/screen.cpp
  ui/status.cpp)
list(TRANSFORM ZERIK_CORE_SOURCES PREPEND ${ZERIK_ROOT}/)

# A source file added to a folder but not to the list above would silently be left out.
file(GLOB_RECURSE zerik_found_sources RELATIVE ${ZERIK_ROOT}
  ${ZERIK_ROOT}/app/*.cpp ${ZERIK_ROOT}/commands/*.cpp ${ZERIK_ROOT}/export/*.cpp ${ZERIK_ROOT}/hpgl/*.cpp
  ${ZERIK_ROOT}/input/*.cpp ${ZERIK_ROOT}/model/*.cpp ${ZERIK_ROOT}/platform/*.cpp
  ${ZERIK_ROOT}/ui/*.cpp)
foreach(found ${zerik_found_sources})
  if(NOT found STREQUAL "app/main.cpp" AND NOT ${ZERIK_ROOT}/${found} IN_LIST ZERIK_CORE_SOURCES)
    message(FATAL_ERROR "${found} is not listed in cmake/core.cmake")
  endif()
endforeach()

# platform/version.h from the version in the top CMakeLists.txt (read from there by the fuzzer's
# own project, which has none).
if(zerik_VERSION)
  set(ZERIK_VERSION ${zerik_VERSION})
else()
  file(STRINGS ${ZERIK_ROOT}/CMakeLists.txt zerik_project_line REGEX "^project\\(zerik VERSION ")
  string(REGEX REPLACE "^project\\(zerik VERSION ([0-9.]+).*" "\\1" ZERIK_VERSION "${zerik_project_line}")
endif()
configure_file(${ZERIK_ROOT}/platform/version.h.in ${CMAKE_BINARY_DIR}/generated/platform/version.h @ONLY)

add_library(zerik_core STATIC ${ZERIK_CORE_SOURCES})
target_include_directories(zerik_core PUBLIC ${ZERIK_ROOT} ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(zerik_core PRIVATE ZERIK_FONT_DIR="${ZERIK_FONT_DIR}")
# SDL is opened at run time by the window backend; only its headers are needed, there alone.
set_source_files_properties(${ZERIK_ROOT}/platform/backends/window.cpp
  ${ZERIK_ROOT}/platform/backends/x11frame.cpp ${ZERIK_ROOT}/platform/backends/x11title.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${SDL2_INCLUDE_DIRS}" COMPILE_OPTIONS "${SDL2_CFLAGS_OTHER}")
# cairo and the libraries under it are linked in where their archives are installed: loading
# them as shared libraries took about two milliseconds of every start, most of a short script.
# The order is the order of need: each archive before the ones it calls.
set(zerik_archives "")
foreach(name cairo pixman-1 fontconfig freetype png16 z expat brotlidec brotlicommon)
  find_library(ZERIK_ARCHIVE_${name} NAMES lib${name}.a)
  if(ZERIK_ARCHIVE_${name})
    list(APPEND zerik_archives ${ZERIK_ARCHIVE_${name}})
  else()
    set(zerik_archives "")
    break()
  endif()
endforeach()
if(ZERIK_LINK_ARCHIVES AND zerik_archives)
  message(STATUS "cairo, libpng and zlib: linked in")
  target_include_directories(zerik_core SYSTEM PUBLIC ${CAIRO_INCLUDE_DIRS} ${FONTS_INCLUDE_DIRS} ${PNG_INCLUDE_DIRS} ${ZLIB_INCLUDE_DIRS})
  target_link_libraries(zerik_core PUBLIC ${zerik_archives} m Threads::Threads ${CMAKE_DL_LIBS})
else()
  target_link_libraries(zerik_core PUBLIC PNG::PNG ZLIB::ZLIB PkgConfig::CAIRO PkgConfig::FONTS Threads::Threads ${CMAKE_DL_LIBS})
endif()
