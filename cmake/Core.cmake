# The plug-in target that juce_add_plugin makes is a static library holding
# plugin/ and editor/ with the JUCE modules, and linking dsp/'s library; the
# VST3 and LV2 bundles, the standalone program, the tests and the benchmarks
# all link it.

# The LV2 plug-in's identity; hosts take two plug-ins with one URI as the same.
set(QUORVEL_LV2_URI "urn:quorvel:eq")
# JUCE runs a target named juce_lv2_helper on the built plug-in to write its
# descriptions, and makes that target only when there is none: ours is a
# script around JUCE's own helper (cmake/Lv2Manifest.sh.in says why).
get_target_property(quorvel_client_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
add_executable(quorvel_lv2_manifest_helper "${quorvel_client_path}/juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp")
target_compile_features(quorvel_lv2_manifest_helper PRIVATE cxx_std_17)
find_package(Threads REQUIRED)
target_link_libraries(quorvel_lv2_manifest_helper PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
set(QUORVEL_LV2_HELPER "$<TARGET_FILE:quorvel_lv2_manifest_helper>")
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/lv2-manifest.sh"
    INPUT "${CMAKE_CURRENT_BINARY_DIR}/lv2-manifest.sh.in"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file("${CMAKE_SOURCE_DIR}/cmake/Lv2Manifest.sh.in" "${CMAKE_CURRENT_BINARY_DIR}/lv2-manifest.sh.in" @ONLY)
add_executable(juce_lv2_helper IMPORTED)
set_target_properties(juce_lv2_helper PROPERTIES IMPORTED_LOCATION "${CMAKE_BINARY_DIR}/lv2-manifest.sh")

juce_add_plugin(QuorvelEQ
    PRODUCT_NAME "QUORVEL EQ"
    COMPANY_NAME "Quorvel"
    VERSION 0.2.0
    BUNDLE_ID com.quorvel.eq
    PLUGIN_MANUFACTURER_CODE Qrvl
    PLUGIN_CODE QvEq
    FORMATS VST3 Standalone LV2
    LV2URI "${QUORVEL_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_WEB_BROWSER TRUE
    VST3_CATEGORIES Fx EQ
    COPY_PLUGIN_AFTER_BUILD FALSE)
add_dependencies(QuorvelEQ_LV2 quorvel_lv2_manifest_helper)

file(GLOB QUORVEL_CORE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp")
target_sources(QuorvelEQ PRIVATE ${QUORVEL_CORE_SOURCES})
target_include_directories(QuorvelEQ PUBLIC "${CMAKE_SOURCE_DIR}")

# Debian's JUCE falls back to the plug-in's name as the LV2 URI unless the
# definition is there before its settings check runs.
target_compile_definitions(QuorvelEQ PUBLIC
    "JucePlugin_LV2URI=\"${QUORVEL_LV2_URI}\""
    JUCE_WEB_BROWSER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(QuorvelEQ
    PRIVATE
        quorvel_web_assets
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        quorvel_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
set_source_files_properties(${QUORVEL_CORE_SOURCES} PROPERTIES COMPILE_OPTIONS "${QUORVEL_WARNING_FLAGS}")

# Everything that links the core as a library (tests, benchmarks) needs the
# same include paths and definitions as the core itself.
add_library(quorvel_core INTERFACE)
target_link_libraries(quorvel_core INTERFACE QuorvelEQ quorvel_web_assets)
target_include_directories(quorvel_core INTERFACE
    $<TARGET_PROPERTY:QuorvelEQ,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvel_core INTERFACE
    $<TARGET_PROPERTY:QuorvelEQ,COMPILE_DEFINITIONS>)
target_compile_options(quorvel_core INTERFACE
    $<TARGET_PROPERTY:QuorvelEQ,COMPILE_OPTIONS>)
