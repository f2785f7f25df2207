# FFTW's ESTIMATE plans run the 8192-point transforms at about half the speed
# of measured ones, and measuring takes seconds: too long for every instance.
# It is done once here, at build time, and the result compiled in as wisdom
# from which dsp/RealFft and dsp/PackedRealFft take their plans.
add_executable(quorvel_fft_wisdom "${CMAKE_SOURCE_DIR}/cmake/FftWisdomTool.cpp")
target_link_libraries(quorvel_fft_wisdom PRIVATE PkgConfig::QUORVEL_FFTW3F quorvel_warnings)
# The tool counts allocations with allocators of its own, which a sanitizer's
# runtime would intercept first; and it times plans, so it runs plain in every
# build, sanitized ones included.
target_compile_options(quorvel_fft_wisdom PRIVATE -fno-sanitize=all)
target_link_options(quorvel_fft_wisdom PRIVATE -fno-sanitize=all)

set(QUORVEL_FFT_WISDOM_SOURCE "${CMAKE_BINARY_DIR}/generated/FftWisdom.cpp")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/generated")
add_custom_command(OUTPUT "${QUORVEL_FFT_WISDOM_SOURCE}"
    COMMAND quorvel_fft_wisdom "${QUORVEL_FFT_WISDOM_SOURCE}"
    DEPENDS quorvel_fft_wisdom
    COMMENT "Measuring FFTW plans"
    VERBATIM)
target_sources(quorvel_dsp PRIVATE "${QUORVEL_FFT_WISDOM_SOURCE}")
