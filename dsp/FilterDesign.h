#pragma once

#include "dsp/BandParams.h"
#include "dsp/BiquadSection.h"

// Pure design functions: sample rate fs and frequencies in Hz, gains in dB.
// Each writes the target coefficients (tb*, ta*) of the section passed and
// touches neither the coefficients in use nor the state.

// Audio EQ Cookbook (RBJ) second-order sections.
void designPeak (BiquadSection&, double fs, double f, double q, double gainDb) noexcept;
void designLowShelf (BiquadSection&, double fs, double f, double q, double gainDb) noexcept;
void designHighShelf (BiquadSection&, double fs, double f, double q, double gainDb) noexcept;
void designLowPass (BiquadSection&, double fs, double f, double q) noexcept;

// The shelves from cos w, alpha = sin w / (2Q), A = 10^(gain/40) and its
// square root, for callers that keep the trigonometry of a fixed f and Q.
void designLowShelfFromTrig (BiquadSection&, double cosW, double alpha, double a, double rootA) noexcept;
void designHighShelfFromTrig (BiquadSection&, double cosW, double alpha, double a, double rootA) noexcept;
void designHighPass (BiquadSection&, double fs, double f, double q) noexcept;
void designNotch (BiquadSection&, double fs, double f, double q) noexcept;
void designBandPass (BiquadSection&, double fs, double f, double q) noexcept;
void designAllPass (BiquadSection&, double fs, double f, double q) noexcept;

// Bilinear first-order low-pass or high-pass (b2 = a2 = 0).
void designFirstOrderCut (BiquadSection&, double fs, double f, bool highPass) noexcept;

// Q of section k of an n-th order Butterworth cascade.
double butterworthQ (int order, int sectionIndex) noexcept;

// First-order shelving stage k (0..4) of a 1.5 / 3 / 4.5 dB/oct slope.
void designFractionalSlopeStage (BiquadSection&, double fs, double f, double slopeDbPerOct, int stage, bool highPass) noexcept;

// Section k (0..7) of the 16th-order elliptic brickwall, edge at f.
void designBrickwallStage (BiquadSection&, double fs, double f, int stage, bool highPass) noexcept;

// Cut order 0..16 for a slope choice index 0..15.
int cutOrder (int slopeIndex) noexcept;

int sectionCount (const BandParams&) noexcept;
double effectiveQ (const BandParams&) noexcept;

// Band frequency limited to 10 Hz .. 0.49 fs.
double designFrequency (double freq, double fs) noexcept;

// Section k of the band's main cascade, at design frequency f, Q and gain.
void designBandSection (BiquadSection&, const BandParams&, double fs, int k, double f, double q, double gainDb) noexcept;

// Sections of the audition (solo) cascade, which isolates what the band acts on.
int auditionSectionCount (const BandParams&) noexcept;
void designAuditionSection (BiquadSection&, const BandParams&, double fs, int k, double f, double q) noexcept;

// Linear magnitude of a section's target coefficients at f.
double magnitudeAt (const BiquadSection&, double f, double fs) noexcept;
