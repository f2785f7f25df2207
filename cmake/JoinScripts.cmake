# Joins the console's component scripts into the one served /main.js.
#   cmake -DLIST=web/console/order.txt -DOUT=path/main.js -P cmake/JoinScripts.cmake
# The list names one file a line, in load order; blank lines and lines
# starting with # are skipped. The files share one function scope, each in a
# block of its own, and reach each other only through the console object
# `app` that the first file creates.
if(NOT LIST OR NOT OUT)
    message(FATAL_ERROR "JoinScripts needs -DLIST=<order file> -DOUT=<output file>")
endif()
get_filename_component(dir "${LIST}" DIRECTORY)
file(STRINGS "${LIST}" entries)
set(text "'use strict';\n\n// Joined from web/console/ in the order of order.txt; edit those files.\n(function () {\nconst app = {};\n")
foreach(entry IN LISTS entries)
    string(STRIP "${entry}" entry)
    if(entry STREQUAL "" OR entry MATCHES "^#")
        continue()
    endif()
    if(NOT EXISTS "${dir}/${entry}")
        message(FATAL_ERROR "order.txt names ${entry}, which is not in ${dir}")
    endif()
    file(READ "${dir}/${entry}" body)
    string(APPEND text "\n// ---- ${entry}\n{\n${body}}\n")
endforeach()
string(APPEND text "})();\n")
# Rewrite only on change, so the asset table is not rebuilt for nothing.
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUT}" "${text}")
