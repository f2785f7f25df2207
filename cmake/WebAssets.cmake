# The page's files compiled into the program (fonts are generated into the
# build tree by scripts/fonts.sh before configuring).
set(QUORVEL_FONT_DIR "${CMAKE_SOURCE_DIR}/.cache/fonts" CACHE PATH "Folder holding the generated TTF fonts")
set(QUORVEL_WEB_ASSETS
    "${CMAKE_SOURCE_DIR}/web/index.html"
    "${CMAKE_SOURCE_DIR}/web/style.css"
    "${CMAKE_SOURCE_DIR}/web/main.js"
    "${CMAKE_SOURCE_DIR}/web/motion.js"
    "${CMAKE_SOURCE_DIR}/web/bridge.js")
juce_add_binary_data(quorvel_web_assets
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${QUORVEL_WEB_ASSETS})
