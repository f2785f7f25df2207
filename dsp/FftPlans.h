#pragma once

#include <juce_dsp/juce_dsp.h>

// Builds the real FFTs the product runs. When juce::dsp::FFT runs on FFTW,
// the plans measured at build time are handed to FFTW first, so that JUCE's
// quick planner picks them up in place of its own guesses.
juce::dsp::FFT makeFft (int order);
