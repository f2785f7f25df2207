/*
 * Turns band settings into biquad target coefficients. A caller asks sectionCount (or
 * auditionSectionCount) how many sections a band needs, prepares frequency and Q with
 * designFrequency and effectiveQ, then calls designBandSection (or designAuditionSection) for each
 * k below that count. Those choose a design by filter type, and a design overwrites all five
 * targets of one section, scaled so that a0 is 1. Nothing is kept between calls, so the count and
 * the designs must be given the same band settings. magnitudeAt reads the targets back as a
 * frequency response.
 */
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Dividing by a0 makes the leading denominator coefficient an implied 1, which magnitudeAt relies
// on; a0 must not be zero.
void setTargets (BiquadSection& s, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    s.tb0 = b0 / a0;
    s.tb1 = b1 / a0;
    s.tb2 = b2 / a0;
    s.ta1 = a1 / a0;
    s.ta2 = a2 / a0;
}

void setIdentity (BiquadSection& s) noexcept { setTargets (s, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0); }

struct Cookbook
{
    double c, alpha;
};

Cookbook cookbook (double fs, double f, double q) noexcept
{
    const double w = 2.0 * pi * f / fs;
    return { std::cos (w), std::sin (w) / (2.0 * q) };
}

// Analog low-pass prototype of the 16th-order elliptic: zero, pole real and
// imaginary parts per section, passband edge at 1 rad/s.
struct EllipticRow
{
    // The zeros lie at ±j·zero, on the imaginary axis, so each section has a true null; the poles
    // are sigma ± j·omega, with sigma negative for stability.
    double zero, sigma, omega;
};

constexpr std::array<EllipticRow, 8> ellipticPrototype { {
    { 7.253510041244279, -0.24581088170620988, 0.15768677809714443 },
    { 2.5499654214898975, -0.20731239220214956, 0.444767348962265 },
    { 1.6836769335113602, -0.15153424046066247, 0.6653308329104459 },
    { 1.3594523205785987, -0.09968296782821093, 0.8145342371633802 },
    { 1.210160815576726, -0.060802651481259136, 0.9071681198961222 },
    { 1.1358355518859888, -0.03461537859850757, 0.9611603738558865 },
    { 1.098969554825469, -0.017426068323819578, 0.9902513046701141 },
    { 1.0836141801741124, -0.005276931691156844, 1.0028614621236307 },
} };

bool isCut (FilterType t) noexcept { return t == FilterType::LowCut || t == FilterType::HighCut; }

// The analog flag counts only for these three types; on any other type it is ignored and the band
// keeps its plain design.
bool isAnalogVariant (const BandParams& p) noexcept
{
    return p.analog && (p.type == FilterType::Bell || p.type == FilterType::LowShelf || p.type == FilterType::HighShelf);
}

// Must agree with the branches of designCutSection. Index 6 (18 dB/oct) has order 3 and needs (3 +
// 1) / 2 = 2 sections; index 0 still counts one, which is set to identity.
int cutSectionCount (int slopeIndex) noexcept
{
    if (slopeIndex <= 0)
        return 1;
    if (slopeIndex >= 15)
        return 8;
    if (slopeIndex <= 3)
        return 5;
    return (cutOrder (slopeIndex) + 1) / 2;
}

// Section k of a cut of the given slope; highPass selects the LowCut family.
void designCutSection (BiquadSection& s, double fs, int slopeIndex, int k, double f, bool highPass) noexcept
{
    if (slopeIndex <= 0)
    {
        setIdentity (s);
        return;
    }
    if (slopeIndex >= 15)
    {
        designBrickwallStage (s, fs, f, k, highPass);
        return;
    }
    if (slopeIndex <= 3)
    {
        designFractionalSlopeStage (s, fs, f, 1.5 * slopeIndex, k, highPass);
        return;
    }

    // An odd order has one real pole, which section 0 takes as a first-order cut; the remaining
    // sections are second-order pairs. Order 3 gives a first-order section and one with Q = 1.
    const int n = cutOrder (slopeIndex);
    if (n % 2 == 1 && k == 0)
        designFirstOrderCut (s, fs, f, highPass);
    else if (highPass)
        designHighPass (s, fs, f, butterworthQ (n, k));
    else
        designLowPass (s, fs, f, butterworthQ (n, k));
}

double limitedMultiple (double f, double m, double fs) noexcept { return designFrequency (m * f, fs); }
} // namespace

void designPeak (BiquadSection& s, double fs, double f, double q, double gainDb) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    // The root of the linear gain, since the numerator has alpha·a and the denominator alpha/a:
    // their ratio at f is a². At 0 dB both are equal and the section passes its input through; a
    // negated gain gives the exact inverse.
    const double a = std::pow (10.0, gainDb / 40.0);
    setTargets (s, 1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

// Gain is a² at DC and 1 at Nyquist; at f it is a, half the shelf's gain in dB.
void designLowShelfFromTrig (BiquadSection& s, double c, double alpha, double a, double rootA) noexcept
{
    const double beta = 2.0 * rootA * alpha;
    setTargets (s, a * ((a + 1.0) - (a - 1.0) * c + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * c), a * ((a + 1.0) - (a - 1.0) * c - beta),
                (a + 1.0) + (a - 1.0) * c + beta, -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - beta);
}

void designHighShelfFromTrig (BiquadSection& s, double c, double alpha, double a, double rootA) noexcept
{
    const double beta = 2.0 * rootA * alpha;
    setTargets (s, a * ((a + 1.0) + (a - 1.0) * c + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * c), a * ((a + 1.0) + (a - 1.0) * c - beta),
                (a + 1.0) - (a - 1.0) * c + beta, 2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - beta);
}

void designLowShelf (BiquadSection& s, double fs, double f, double q, double gainDb) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    const double a = std::pow (10.0, gainDb / 40.0);
    designLowShelfFromTrig (s, c, alpha, a, std::sqrt (a));
}

void designHighShelf (BiquadSection& s, double fs, double f, double q, double gainDb) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    const double a = std::pow (10.0, gainDb / 40.0);
    designHighShelfFromTrig (s, c, alpha, a, std::sqrt (a));
}

void designLowPass (BiquadSection& s, double fs, double f, double q) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    setTargets (s, (1.0 - c) * 0.5, 1.0 - c, (1.0 - c) * 0.5, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void designHighPass (BiquadSection& s, double fs, double f, double q) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    setTargets (s, (1.0 + c) * 0.5, -(1.0 + c), (1.0 + c) * 0.5, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void designNotch (BiquadSection& s, double fs, double f, double q) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    setTargets (s, 1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// The peak at f is 1 whatever the Q, so changing Q alters the width but not the level at the
// centre.
void designBandPass (BiquadSection& s, double fs, double f, double q) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    setTargets (s, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// The numerator is the denominator in reverse order, which keeps the magnitude at 1 and changes
// only the phase.
void designAllPass (BiquadSection& s, double fs, double f, double q) noexcept
{
    const auto [c, alpha] = cookbook (fs, f, q);
    setTargets (s, 1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void designFirstOrderCut (BiquadSection& s, double fs, double f, bool highPass) noexcept
{
    // The tangent cancels the frequency warping of the bilinear transform, so the -3 dB point
    // falls exactly on f. It needs f below fs/2, where the tangent has its pole.
    const double t = std::tan (pi * f / fs);
    const double g = 1.0 / (1.0 + t);
    s.tb0 = highPass ? g : t * g;
    s.tb1 = highPass ? -g : t * g;
    s.tb2 = 0.0;
    s.ta1 = (t - 1.0) * g;
    s.ta2 = 0.0;
}

double butterworthQ (int order, int sectionIndex) noexcept
{
    const double n = order, k = sectionIndex;
    // Angle of the pole pair from the negative real axis. Order 4 gives pi/8 and 3·pi/8, so Q is
    // 0.541 and 1.307. For odd orders k = 0 is the real pole, which designCutSection handles
    // apart.
    const double theta = order % 2 == 1 ? k * pi / n : (2.0 * k + 1.0) * pi / (2.0 * n);
    return 1.0 / (2.0 * std::cos (theta));
}

// Approximates a slope below 6 dB/oct with five pole-zero pairs spread evenly over two decades.
// Neighbouring stages are r² = 2.51 apart, and c is the share of that spacing in which a stage
// falls at 6 dB/oct. A 3 dB/oct high-pass at 1 kHz has c = 0.5 and base = 20 Hz, so its corners
// run from about 25 Hz to 1589 Hz.
void designFractionalSlopeStage (BiquadSection& s, double fs, double f, double slopeDbPerOct, int stage, bool highPass) noexcept
{
    const double c = slopeDbPerOct / 6.0;
    const double r = std::pow (100.0, 0.1);
    const double e = 2.0 * stage + 1.0;
    const double base = highPass ? f / (100.0 * c) : f * c;
    const double lower = base * std::pow (r, e - c), upper = base * std::pow (r, e + c);
    // Keeps the tangents below finite and positive. When both corners of a stage hit the same
    // limit, w1 equals w2 and the stage becomes a pass-through.
    const auto limit = [fs] (double x) { return std::max (std::min (x, 0.45 * fs), 0.5); };
    const double f1 = limit (highPass ? lower : upper);
    const double f2 = limit (highPass ? upper : lower);
    const double k = 2.0 * fs;
    const double w1 = k * std::tan (pi * f1 / fs), w2 = k * std::tan (pi * f2 / fs);
    // f1 is the zero and f2 the pole. The high-pass is already 1 far above its corners; the
    // low-pass needs w2/w1 to be 1 at DC.
    const double l = highPass ? 1.0 : w2 / w1;

    s.tb0 = l * (k + w1) / (k + w2);
    s.tb1 = l * (w1 - k) / (k + w2);
    s.tb2 = 0.0;
    s.ta1 = (w2 - k) / (k + w2);
    s.ta2 = 0.0;
}

void designBrickwallStage (BiquadSection& s, double fs, double f, int stage, bool highPass) noexcept
{
    const auto& row = ellipticPrototype[static_cast<size_t> (std::clamp (stage, 0, 7))];
    // Prewarped edge: the prototype's 1 rad/s lands exactly on f after the bilinear transform.
    const double omegaC = 2.0 * fs * std::tan (pi * f / fs);
    const double k = 2.0 * fs, kk = k * k;

    // g is the section's gain at Nyquist. In the low-pass it is -15 dB, so the eight sections
    // together end at -120 dB.
    double zero = omegaC * row.zero, sigma = row.sigma, omega = row.omega, g = 0.1778279410038923;
    if (highPass)
    {
        // Low-pass to high-pass replaces s by 1/s, which inverts the poles and zeros. At 48 kHz
        // and f = 1 kHz the last row's null moves from about 1083 Hz to about 923 Hz. The eight
        // high-pass gains multiply to about -0.1 dB at Nyquist.
        const double p2 = row.sigma * row.sigma + row.omega * row.omega;
        zero = omegaC / row.zero;
        sigma = row.sigma / p2;
        omega = -row.omega / p2;
        g = 0.9985619193472843;
    }

    const double p = sigma * sigma + omega * omega;
    const double pw = p * omegaC * omegaC;
    // Because sigma is negative, the middle term adds, and a0 stays positive.
    const double a0 = kk - 2.0 * sigma * omegaC * k + pw;
    const double zz = zero * zero;

    s.tb0 = g * (zz + kk) / a0;
    s.tb1 = 2.0 * g * (zz - kk) / a0;
    s.tb2 = s.tb0;
    s.ta1 = 2.0 * (pw - kk) / a0;
    s.ta2 = (kk + 2.0 * sigma * omegaC * k + pw) / a0;
}

int cutOrder (int slopeIndex) noexcept
{
    static constexpr std::array<double, 16> dbPerOctave { 0, 1.5, 3, 4.5, 6, 12, 18, 24, 30, 36, 42, 48, 60, 72, 96, 96 };
    if (slopeIndex <= 0)
        return 0;
    if (slopeIndex >= 15)
        return 16;
    // Indices 1 to 3 come out as order 1 here, although designCutSection builds them from five
    // fractional stages instead.
    return std::clamp (static_cast<int> (std::lround (dbPerOctave[static_cast<size_t> (slopeIndex)] / 6.0)), 1, 16);
}

int sectionCount (const BandParams& p) noexcept
{
    if (isAnalogVariant (p) || p.type == FilterType::TiltShelf || p.type == FilterType::FlatTilt)
        return 2;
    if (isCut (p.type))
        return cutSectionCount (p.slope);
    return 1;
}

// Only a bell with gainQ set narrows as its gain grows, in either direction: 9 dB multiplies Q by
// 1.5, and from 27 dB on the factor stays at 2.5.
double effectiveQ (const BandParams& p) noexcept
{
    if (p.type != FilterType::Bell || ! p.gainQ)
        return p.q;
    return std::clamp (p.q * (1.0 + std::min (std::abs (p.gain) / 18.0, 1.5)), 0.05, 30.0);
}

double designFrequency (double freq, double fs) noexcept { return std::clamp (freq, 10.0, 0.49 * fs); }

// Uses the f, q and gainDb passed in, not the band's own freq, q and gain. k must be below
// sectionCount (p).
void designBandSection (BiquadSection& s, const BandParams& p, double fs, int k, double f, double q, double gainDb) noexcept
{
    if (isAnalogVariant (p))
    {
        // Section 1 of an analog variant is a high shelf that only ever cuts, by up to 24 dB; an
        // attenuation of 0 leaves it a pass-through.
        const double atten = -std::clamp (p.analogAtten, 0.0, 24.0);
        if (k == 0)
        {
            // This narrowing, up to twice the Q at 24 dB, comes on top of any that effectiveQ has
            // already put into q.
            if (p.type == FilterType::Bell)
                designPeak (s, fs, f, q * (1.0 + std::min (std::abs (gainDb) / 24.0, 1.0)), gainDb);
            else if (p.type == FilterType::LowShelf)
                designLowShelf (s, fs, f, std::clamp (q, 0.35, 1.2), gainDb);
            else
                designHighShelf (s, fs, f, std::clamp (q, 0.35, 1.2), gainDb);
        }
        else if (p.type == FilterType::LowShelf)
            designHighShelf (s, fs, limitedMultiple (f, 1.25, fs), 0.8, atten);
        else
            designHighShelf (s, fs, limitedMultiple (f, 2.0, fs), 0.7, atten);
        return;
    }

    switch (p.type)
    {
        case FilterType::Bell: designPeak (s, fs, f, q, gainDb); break;
        case FilterType::LowShelf: designLowShelf (s, fs, f, q, gainDb); break;
        case FilterType::HighShelf: designHighShelf (s, fs, f, q, gainDb); break;
        case FilterType::Notch: designNotch (s, fs, f, q); break;
        case FilterType::BandPass: designBandPass (s, fs, f, q); break;
        case FilterType::AllPass: designAllPass (s, fs, f, q); break;
        case FilterType::TiltShelf:
        case FilterType::FlatTilt:
        {
            // Two opposite shelves at the same f make the tilt: +6 dB lowers the lows by 3 dB and
            // raises the highs by 3 dB, while the level at f stays at 0 dB because the shelves'
            // halves cancel there.
            const double tiltQ = p.type == FilterType::TiltShelf ? std::max (q, 0.4) : 0.5;
            if (k == 0)
                designLowShelf (s, fs, f, tiltQ, -0.5 * gainDb);
            else
                designHighShelf (s, fs, f, tiltQ, 0.5 * gainDb);
            break;
        }
        case FilterType::LowCut: designCutSection (s, fs, p.slope, k, f, true); break;
        case FilterType::HighCut: designCutSection (s, fs, p.slope, k, f, false); break;
    }
}

// Zero means there is nothing to isolate: an all-pass changes no level, and a cut of slope 0
// removes nothing. sectionCount still returns 1 for both.
int auditionSectionCount (const BandParams& p) noexcept
{
    if (isCut (p.type))
        return p.slope <= 0 ? 0 : cutSectionCount (p.slope);
    return p.type == FilterType::AllPass ? 0 : 1;
}

void designAuditionSection (BiquadSection& s, const BandParams& p, double fs, int k, double f, double q) noexcept
{
    switch (p.type)
    {
        case FilterType::LowShelf: designLowPass (s, fs, f, std::clamp (q, 0.3, 1.0)); break;
        case FilterType::HighShelf: designHighPass (s, fs, f, std::clamp (q, 0.3, 1.0)); break;
        case FilterType::TiltShelf:
        case FilterType::FlatTilt: designBandPass (s, fs, f, 1.0); break;
        // A cut is auditioned through its complement: what it removes.
        case FilterType::LowCut: designCutSection (s, fs, p.slope, k, f, false); break;
        case FilterType::HighCut: designCutSection (s, fs, p.slope, k, f, true); break;
        case FilterType::Bell:
        case FilterType::Notch:
        case FilterType::BandPass: designBandPass (s, fs, f, q); break;
        case FilterType::AllPass: setIdentity (s); break;
    }
}

double magnitudeAt (const BiquadSection& s, double f, double fs) noexcept
{
    const double w = 2.0 * pi * f / fs;
    const double c1 = std::cos (w), c2 = std::cos (2.0 * w), s1 = std::sin (w), s2 = std::sin (2.0 * w);
    // Both imaginary parts have their sign flipped against e^(-jw), which does not affect the
    // magnitude.
    const double nr = s.tb0 + s.tb1 * c1 + s.tb2 * c2, ni = s.tb1 * s1 + s.tb2 * s2;
    const double dr = 1.0 + s.ta1 * c1 + s.ta2 * c2, di = s.ta1 * s1 + s.ta2 * s2;
    // The small constant keeps the quotient finite where the denominator vanishes, for a pole on
    // the unit circle.
    return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di + 1.0e-24));
}
