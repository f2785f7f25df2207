# dsp/ is a static library of its own. It uses JUCE's core module and no
# other (the FFT fallback without FFTW uses juce_dsp), and it compiles only
# its own sources against the modules' headers: the modules' code is compiled
# once, by whatever links it - the plug-in with all its modules, or
# quorvel_dsp_juce (below) for programs that need only the DSP.

option(QUORVEL_USE_FFTW "Run the product's FFTs on FFTW (fftw3f)" ON)
if(QUORVEL_USE_FFTW)
    set(QUORVEL_DSP_JUCE_MODULES juce_core)
else()
    set(QUORVEL_DSP_JUCE_MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp)
endif()

file(GLOB QUORVEL_DSP_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/dsp/*.cpp")
add_library(quorvel_dsp STATIC ${QUORVEL_DSP_SOURCES})
target_include_directories(quorvel_dsp PUBLIC "${CMAKE_SOURCE_DIR}")
foreach(module IN LISTS QUORVEL_DSP_JUCE_MODULES)
    target_include_directories(quorvel_dsp SYSTEM PUBLIC $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(quorvel_dsp PUBLIC $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
# The settings JUCE gives every target of its own, and those of the modules
# above: everything that links dsp/ must see the modules' headers alike.
target_compile_definitions(quorvel_dsp PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    JUCE_USE_CURL=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    QUORVEL_USE_FFTW=$<BOOL:${QUORVEL_USE_FFTW}>)
target_link_libraries(quorvel_dsp
    PUBLIC
        juce::juce_recommended_config_flags
    PRIVATE
        quorvel_warnings)

# The per-sample references, the chunk path and the SIMD paths must round
# alike, whatever instruction set the build targets: every product and sum
# rounded on its own, never fused into a multiply-add. Public, so the inline
# arithmetic of dsp/'s headers rounds the same wherever it is compiled.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(quorvel_dsp PUBLIC -ffp-contract=off)
endif()

# A step of the dynamic Bells holds more work in flight than the processor
# can look ahead over: scheduled before register allocation, the phases'
# independent chains interleave. BM_Dynamic24BellsAuto measured 103 us with
# these flags and 108 us without (median of 48 paired rounds, faster with
# them in 32); the output is the same bits either way.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE "${CMAKE_SOURCE_DIR}/dsp/DynamicBellPair.cpp"
        APPEND PROPERTY COMPILE_OPTIONS -fschedule-insns -fsched-pressure)
endif()

# dsp/RealFft and dsp/PackedRealFft run on FFTW through plans of their own;
# without it, on JUCE's own (much slower) FFT. juce::dsp::FFT is not switched
# to FFTW: its plans allocate on every transform, and it would plan behind a
# lock of its own.
if(QUORVEL_USE_FFTW)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUORVEL_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
    target_link_libraries(quorvel_dsp PUBLIC PkgConfig::QUORVEL_FFTW3F)
    include(cmake/FftWisdom.cmake)
endif()

# JUCE's modules that dsp/ uses, compiled for programs that link no plug-in,
# with dsp/'s settings. It does not link dsp/, so that it can follow dsp/ on
# a link line: programs link quorvel_dsp, then quorvel_dsp_juce.
add_library(quorvel_dsp_juce STATIC)
target_compile_definitions(quorvel_dsp_juce PRIVATE $<TARGET_PROPERTY:quorvel_dsp,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_options(quorvel_dsp_juce PRIVATE $<TARGET_PROPERTY:quorvel_dsp,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(quorvel_dsp_juce
    PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
foreach(module IN LISTS QUORVEL_DSP_JUCE_MODULES)
    target_link_libraries(quorvel_dsp_juce PRIVATE juce::${module})
endforeach()
