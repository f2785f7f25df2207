#pragma once

#include "dsp/BandSnapshot.h"
#include "dsp/SpectrumAnalyzer.h"

#include <span>
#include <vector>

namespace ResponseCurve
{
inline constexpr int numCurvePoints = 160;
inline constexpr int numSpectrumPoints = 512;

// Frequency of curve point j: 20 Hz to 20 kHz, logarithmic, both ends included.
double curveFrequency (int j) noexcept;
} // namespace ResponseCurve

// Summed magnitude in dB of the enabled bands' main cascades (target
// coefficients) at one frequency.
double computeResponseDb (std::span<const BandSnapshot* const> bands, double frequency) noexcept;

// Maps an analyser display (log axis 20 Hz .. fs/2) onto 512 points from
// 20 Hz to 20 kHz by linear interpolation of the dB values.
std::vector<double> resampleSpectrum (const SpectrumAnalyzer::Display& spectrum, double analyzerSampleRate);
