# Fails when a source file of a layer that must not see the desktop includes a Qt Gui, Widgets
# or PrintSupport header, or a header of src/gui.
#   cmake -DSOURCE_DIR=<tree> -DQT_INCLUDE_ROOT=<folder holding QtGui, QtWidgets...> -P CheckLayers.cmake
# QT_INCLUDE_ROOT may be empty (a build without the desktop modules): then only the module-
# prefixed forms (<QtWidgets/QWidget>) and a few well-known class headers are recognised.

cmake_minimum_required(VERSION 3.25)

set(_layers src/core src/devices app/cli)
set(_modules QtGui QtWidgets QtPrintSupport)
set(_known QWidget QApplication QGuiApplication QPainter QImage QPixmap QColor QFont QIcon
    QPrinter QPrintDialog QMainWindow QDialog QMessageBox QAction)

set(_files "")
foreach(layer IN LISTS _layers)
  file(GLOB_RECURSE _found "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  list(APPEND _files ${_found})
endforeach()

set(_bad "")
foreach(f IN LISTS _files)
  file(STRINGS "${f}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    set(why "")
    if(header MATCHES "^gui/")
      set(why "a desktop header")
    else()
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
    endif()
    if(why)
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
      list(APPEND _bad "${rel}: #include ${header} (${why})")
    endif()
  endforeach()
endforeach()

list(LENGTH _files _count)
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "Layer check: the core, the devices and the command line must not include "
                      "desktop headers:\n  ${_text}")
endif()
message(STATUS "Layer check: ${_count} files, no desktop includes")
