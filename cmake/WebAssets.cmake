# The page's files compiled into the program. The fonts are not in the
# repository: scripts/fonts.sh fetches and generates them into .cache/fonts.
# The order of this list is the order of the resource tables the editor reads.
set(QUORVEL_FONT_DIR "${CMAKE_SOURCE_DIR}/.cache/fonts" CACHE PATH "Folder holding the generated TTF fonts")
set(QUORVEL_FONTS
    "${QUORVEL_FONT_DIR}/IBMPlexMono-Regular.ttf"
    "${QUORVEL_FONT_DIR}/IBMPlexMono-Medium.ttf"
    "${QUORVEL_FONT_DIR}/IBMPlexMono-SemiBold.ttf"
    "${QUORVEL_FONT_DIR}/QuorvelGrid-Regular.ttf")
foreach(font IN LISTS QUORVEL_FONTS)
    if(NOT EXISTS "${font}")
        message(FATAL_ERROR "Missing font ${font}: run scripts/fonts.sh first (it writes the page's fonts into ${QUORVEL_FONT_DIR}).")
    endif()
endforeach()
# The served main.js is joined from the console's component scripts in the
# order web/console/order.txt gives (cmake/JoinScripts.cmake); the page tests
# serve the same join.
set(QUORVEL_CONSOLE_ORDER "${CMAKE_SOURCE_DIR}/web/console/order.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORVEL_CONSOLE_ORDER}")
file(STRINGS "${QUORVEL_CONSOLE_ORDER}" quorvel_console_entries REGEX "^[^#].*[^ ]")
set(QUORVEL_CONSOLE_SCRIPTS)
foreach(entry IN LISTS quorvel_console_entries)
    string(STRIP "${entry}" entry)
    list(APPEND QUORVEL_CONSOLE_SCRIPTS "${CMAKE_SOURCE_DIR}/web/console/${entry}")
endforeach()
set(QUORVEL_MAIN_JS "${CMAKE_BINARY_DIR}/web/main.js")
add_custom_command(OUTPUT "${QUORVEL_MAIN_JS}"
    COMMAND "${CMAKE_COMMAND}" "-DLIST=${QUORVEL_CONSOLE_ORDER}" "-DOUT=${QUORVEL_MAIN_JS}"
            -P "${CMAKE_SOURCE_DIR}/cmake/JoinScripts.cmake"
    DEPENDS "${QUORVEL_CONSOLE_ORDER}" ${QUORVEL_CONSOLE_SCRIPTS} "${CMAKE_SOURCE_DIR}/cmake/JoinScripts.cmake"
    COMMENT "Joining the console scripts into main.js"
    VERBATIM)
set(QUORVEL_WEB_ASSETS
    "${CMAKE_SOURCE_DIR}/web/index.html"
    "${CMAKE_SOURCE_DIR}/web/style.css"
    "${QUORVEL_MAIN_JS}"
    "${CMAKE_SOURCE_DIR}/web/motion.js"
    "${CMAKE_SOURCE_DIR}/web/bridge.js"
    ${QUORVEL_FONTS})
juce_add_binary_data(quorvel_web_assets
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${QUORVEL_WEB_ASSETS})
