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
set(QUORVEL_WEB_ASSETS
    "${CMAKE_SOURCE_DIR}/web/index.html"
    "${CMAKE_SOURCE_DIR}/web/style.css"
    "${CMAKE_SOURCE_DIR}/web/main.js"
    "${CMAKE_SOURCE_DIR}/web/motion.js"
    "${CMAKE_SOURCE_DIR}/web/bridge.js"
    ${QUORVEL_FONTS})
juce_add_binary_data(quorvel_web_assets
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${QUORVEL_WEB_ASSETS})
