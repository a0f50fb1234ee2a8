cmake_minimum_required(VERSION 3.25)

# Checks that every source of app/ includes only headers of its own layer and of the layers below
# it, that none uses the backend's own rights (the privileged document store), and that no header
# includes a whole Qt module. ROOT is app/, RULES a list of "folder:allowed,allowed", STAMP the file
# to touch on success.
# Files directly in app/ (the root view and the entry point) may include anything.
foreach(rule IN LISTS RULES)
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(LENGTH parts count)
  set(allowed "${folder}")
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE "," ";" below "${below}")
    list(APPEND allowed ${below})
  endif()
  set(ALLOWED_${folder} "${allowed}")
  list(APPEND FOLDERS ${folder})
endforeach()

set(violations "")
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp)
# The backend's own rights stay in the backend: no file of the app may reach the document store
# past the access rules, nor the server-side code of the film room.
set(backend_only_pattern "privilegedFirestore|Access::Privileged|privileged *= *true|<platform/film/|DocumentTriggers")
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} backend_lines REGEX "${backend_only_pattern}")
  foreach(line IN LISTS backend_lines)
    string(APPEND violations "  app/${source}: ${line}\n    (the backend's own rights are not for the app)\n")
  endforeach()
endforeach()
# A header includes the Qt classes it uses, never a module's umbrella header (<QtWidgets>, <QtCore>,
# ...): that is several times the text of the classes themselves, read again by every unit that
# includes the header.
set(qt_module_pattern "^[ \t]*#[ \t]*include[ \t]*<Qt(Core|Gui|Widgets|Network|Svg|SvgWidgets|Multimedia|MultimediaWidgets|HttpServer|PrintSupport|Pdf|PdfWidgets|NetworkAuth|Sql|Test|Concurrent|OpenGL|OpenGLWidgets|Xml)>")
foreach(source IN LISTS sources)
  if(source MATCHES "\\.h$")
    file(STRINGS ${ROOT}/${source} module_lines REGEX "${qt_module_pattern}")
    foreach(line IN LISTS module_lines)
      string(APPEND violations "  app/${source}: ${line}\n    (include the Qt classes the header uses, not the whole module)\n")
    endforeach()
  endif()
endforeach()
foreach(source IN LISTS sources)
  string(FIND "${source}" "/" slash)
  if(slash EQUAL -1)
    continue()
  endif()
  string(SUBSTRING "${source}" 0 ${slash} folder)
  if(NOT DEFINED ALLOWED_${folder})
    string(APPEND violations "  app/${source}: the folder app/${folder} has no layer; add it to the rules\n")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<app/[^/>]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<app/([^/>]+)/.*$" "\\1" target "${line}")
    list(FIND ALLOWED_${folder} "${target}" found)
    if(found EQUAL -1)
      string(REPLACE ";" ", " allowed_text "${ALLOWED_${folder}}")
      string(APPEND violations "  app/${source}: ${line}\n    (app/${folder} may include only: ${allowed_text})\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Include rules of the app's layers broken:\n${violations}")
endif()
file(TOUCH ${STAMP})
