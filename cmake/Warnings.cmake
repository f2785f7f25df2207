# Warnings for the product's own sources; JUCE's modules, compiled into the
# same target, keep their own flags. Exact floating-point comparison is
# intended where it appears (settings equality, settled coefficients).
set(QUORVEL_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2 -Wno-float-equal)
add_library(quorvel_warnings INTERFACE)
target_compile_options(quorvel_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:${QUORVEL_WARNING_FLAGS}>)
