cmake_minimum_required(VERSION 3.25)

# Checks that every source of app/ includes only headers of its own layer and of the layers below
# it, that none uses the backend's own rights (the privileged document store), and that no header
# includes a whole Qt module. ROOT is app/, RULES a list of "folder:allowed,allowed", STAMP the file
# to touch on success.
# Files directly in app/ (the root view, the host bridge and the entry point) may include anything,
# and only they may include the headers that sit there. An include counts by the file it names,
# however it is written: <app/models/play.h>, "app/models/play.h" and "../models/play.h" alike.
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
# past the access rules, nor the server-side code of the film room, nor the embedded backend's own
# parts (the app reaches any backend through CloudApp's interfaces, which a team server's client
# serves too).
set(backend_only_pattern "privilegedFirestore|Access::Privileged|privileged *= *true|<platform/film/|DocumentTriggers|embeddedAuth|functionDispatcher|fileStorage\\(|[.>]database\\(\\)|[.>]secrets\\(\\)|[.>]server\\(\\)")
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
# The file that an include names, relative to the checkout (ROOT's parent): "app/models/play.h",
# "engine/method_channel.h". A quoted name is looked for beside the including file first, then in
# the checkout (the include directory every target has); one found in neither is taken as beside
# the file (a moc output such as "x.moc").
cmake_path(GET ROOT PARENT_PATH checkout)
function(resolve_include source quote name out_var)
  if(quote STREQUAL "<")
    cmake_path(NORMAL_PATH name OUTPUT_VARIABLE resolved)
  else()
    cmake_path(GET source PARENT_PATH folder)
    cmake_path(SET resolved NORMALIZE "app/${folder}/${name}")
    cmake_path(SET from_checkout NORMALIZE "${name}")
    if(NOT EXISTS "${checkout}/${resolved}" AND (EXISTS "${checkout}/${from_checkout}" OR from_checkout MATCHES "^app/"))
      set(resolved "${from_checkout}")
    endif()
  endif()
  set(${out_var} "${resolved}" PARENT_SCOPE)
endfunction()

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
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
  file(STRINGS ${ROOT}/${source} includes REGEX "${include_pattern}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "${include_pattern}" unused "${line}")
    set(quote "${CMAKE_MATCH_1}")
    resolve_include("${source}" "${quote}" "${CMAKE_MATCH_2}" included)
    # <platform/film/...> is refused above with the other backend names; a quoted path reaches it too.
    if(quote STREQUAL "\"" AND included MATCHES "^platform/film/")
      string(APPEND violations "  app/${source}: ${line}\n    (the backend's own rights are not for the app)\n")
    endif()
    if(NOT included MATCHES "^app/")
      continue()
    endif()
    if(included MATCHES "^app/[^/]+$")
      string(APPEND violations "  app/${source}: ${line}\n    (only the files directly in app/ may include ${included})\n")
      continue()
    endif()
    string(REGEX REPLACE "^app/([^/]+)/.*$" "\\1" target "${included}")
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
