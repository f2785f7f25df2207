#pragma once

// FFTW wisdom for the product's real transforms, measured at build time: the
// definition is a source file that cmake/FftWisdomTool.cpp generates when the
// FFTs run on FFTW.
const char* compiledFftWisdom() noexcept;
