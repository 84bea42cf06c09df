# The layers of the source tree as a table of allowed edges: a file of one unit may include
# headers of the units its row names, and of no other unit of the tree.
#   cmake -DSOURCE_DIR=<tree> -DQT_INCLUDE_ROOT=<folder holding QtGui, QtWidgets...> -P CheckLayers.cmake
# Besides, nothing under src/core, src/devices or app/cli includes a Qt Gui, Widgets or
# PrintSupport header. QT_INCLUDE_ROOT may be empty (a build without the desktop modules): then
# only the module-prefixed forms (<QtWidgets/QWidget>) and a few well-known class headers count.

cmake_minimum_required(VERSION 3.25)

# Units: a folder of the tree, and the prefix its headers are included by.
#   unit           folder              include prefix
set(_units
    core/common    src/core/common     core/common/
    core/config    src/core/config     core/config/
    core/formats   src/core/formats    core/formats/
    core/analysis  src/core/analysis   core/analysis/
    core/archive   src/core/archive    core/archive/
    devices        src/devices         devices/
    disc           src/disc            disc/
    gui            src/gui             gui/
    app/cli        app/cli             ""
    app/gui        app/gui             ""
    sim            sim                 "")

# The core's sub-folders each use only those before them; devices and disc stand on the core,
# the desktop on both, the programs on top; the simulator uses nothing of the program.
set(_allowed_core/common   core/common)
set(_allowed_core/config   core/common core/config)
set(_allowed_core/formats  core/common core/config core/formats)
set(_allowed_core/analysis core/common core/config core/formats core/analysis)
set(_allowed_core/archive  core/common core/config core/formats core/analysis core/archive)
set(_allowed_devices       ${_allowed_core/archive} devices)
set(_allowed_disc          ${_allowed_core/archive} disc)
set(_allowed_gui           ${_allowed_core/archive} devices disc gui)
set(_allowed_app/cli       ${_allowed_core/archive} devices disc app/cli)
set(_allowed_app/gui       ${_allowed_gui} app/gui)
set(_allowed_sim           sim)

set(_desktop_free src/core src/devices app/cli)
set(_modules QtGui QtWidgets QtPrintSupport)
set(_known QWidget QApplication QGuiApplication QPainter QImage QPixmap QColor QFont QIcon
    QPrinter QPrintDialog QMainWindow QDialog QMessageBox QAction)

# The unit a header belongs to, from the include's text.
function(_unit_of_include header out)
  set(result "")
  list(LENGTH _units n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR p "${i} + 2")
    list(GET _units ${i} unit)
    list(GET _units ${p} prefix)
    if(prefix AND header MATCHES "^${prefix}")
      set(result "${unit}")
      break()
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(_bad "")
set(_count 0)
list(LENGTH _units n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR d "${i} + 1")
  list(GET _units ${i} unit)
  list(GET _units ${d} folder)
  file(GLOB_RECURSE _files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  set(desktop_free FALSE)
  foreach(df IN LISTS _desktop_free)
    if(folder MATCHES "^${df}")
      set(desktop_free TRUE)
    endif()
  endforeach()
  foreach(f IN LISTS _files)
    math(EXPR _count "${_count} + 1")
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
    file(STRINGS "${f}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
      # The simulator includes its own folders by short names ("printer/..."): only the
      # program's full names count there.
      if(unit STREQUAL "sim" AND NOT header MATCHES "^(core|devices|disc|gui)/")
        continue()
      endif()
      _unit_of_include("${header}" target)
      if(target AND NOT target IN_LIST _allowed_${unit})
        list(APPEND _bad "${rel}: #include ${header} (${unit} may not use ${target})")
        continue()
      endif()
      if(NOT desktop_free)
        continue()
      endif()
      set(why "")
      foreach(m IN LISTS _modules)
        if(header MATCHES "^${m}/" OR header STREQUAL m)
          set(why "${m}")
        elseif(QT_INCLUDE_ROOT AND NOT header MATCHES "/" AND EXISTS "${QT_INCLUDE_ROOT}/${m}/${header}")
          set(why "${m}")
        endif()
      endforeach()
      if(NOT why AND header IN_LIST _known)
        set(why "a desktop class")
      endif()
      if(why)
        list(APPEND _bad "${rel}: #include ${header} (${why}: no desktop header here)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "Layer check: includes across the layers:\n  ${_text}")
endif()
message(STATUS "Layer check: ${_count} files, every include within its layers")
