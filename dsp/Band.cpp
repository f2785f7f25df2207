/*
 * Runs one equaliser band: cascades of biquads filter two channels, with a dynamic gain step
 * before them and saturation after them. Two parameter sets drive the design: settings is what was
 * asked for, and design is where the main cascades stand now, trailing in frequency, gain and Q
 * while a large change glides. Each redesign turns design into target coefficients, which the main
 * cascades approach sample by sample unless they are snapped. prepare must come first, as it
 * reserves the cascades' storage and derives the rate-dependent factors. The audition cascades
 * form a separate path, designed from settings when first heard.
 */
#include "dsp/Band.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
double runCascade (Band::Cascade& cascade, double x, float glide) noexcept
{
    for (auto& s : cascade)
    {
        if (! s.isSettled())
            s.glide (glide);
        x = s.process (x);
    }
    return x;
}

// Leaves out the glide step, so it suits only cascades whose coefficients have been snapped, as
// designAudition does.
double runFixedCascade (Band::Cascade& cascade, double x) noexcept
{
    for (auto& s : cascade)
        x = s.process (x);
    return x;
}

void clearStates (Band::Cascade& cascade) noexcept
{
    for (auto& s : cascade)
        s.clearState();
}

// True while the states together stay within BiquadSection::memoryLimit
// (NaN fails the test). A non-finite coefficient, in use or target, turns
// the states non-finite at the next sample, so they are enough to look at.
template <typename Sections>
bool isSound (const Sections& sections) noexcept
{
    double state = 0.0;
    for (const auto& s : sections)
        state += std::abs (s.s1) + std::abs (s.s2);
    return state <= BiquadSection::memoryLimit;
}
} // namespace

void Band::prepare (double fs)
{
    sampleRate = fs;
    dynamics.setParameters (settings.dynAttack, settings.dynRelease, settings.dynMode, fs);
    saturator.prepare (fs);
    // Per-sample factor for a 10 ms time constant: at 48 kHz it is exp(-1/480), about 0.9979.
    glideFactor = std::exp (-1.0 / (0.01 * fs));
    designKeep = std::exp (-glideStep / (0.01 * fs));
    design = settings;
    designGliding = false;
    // Reserving here lets the later resize calls in the noexcept methods work without allocating,
    // as long as a cascade needs no more than maxSections.
    mainLeft.reserve (maxSections);
    mainRight.reserve (maxSections);
    detectorCascade.reserve (maxSections);
    auditionLeft.reserve (maxSections);
    auditionRight.reserve (maxSections);
    sideChainFilter.reserve (2);
    redesign (true);
    reset();
}

void Band::setSettings (const Params& newSettings) noexcept
{
    // Returning here leaves a glide that is under way untouched, so repeating the same settings
    // does not restart it.
    if (newSettings == settings)
        return;

    // The saturator, the dynamics' time constants and the side-chain filter
    // depend on their own fields only, so an unchanged set leaves them as
    // they are, which is what deriving them again would give.
    const auto& s = newSettings;
    // This is a reference, not a copy: every comparison with the old values has to be made before
    // settings is overwritten below.
    const auto& old = settings;
    const bool structureChanged = s.type != old.type || s.slope != old.slope || s.analog != old.analog;
    const bool saturationChanged = s.freq != old.freq || s.q != old.q || s.sat != old.sat || s.satDrive != old.satDrive
                                   || s.satMix != old.satMix || s.satStyle != old.satStyle;
    const bool timingChanged = s.dynAttack != old.dynAttack || s.dynRelease != old.dynRelease || s.dynMode != old.dynMode;
    const bool sideChainChanged = s.scFilter != old.scFilter || s.scLow != old.scLow || s.scHigh != old.scHigh;
    settings = newSettings;

    // With no memory in the main cascades a jump makes no sound, so there is
    // nothing to glide; a new structure starts afresh anyway.
    const auto silent = [] (const Cascade& c)
    { return std::all_of (c.begin(), c.end(), [] (const BiquadSection& x) { return x.s1 == 0.0 && x.s2 == 0.0; }); };
    // An empty cascade counts as silent too.
    const bool jump = structureChanged || (silent (mainLeft) && silent (mainRight));
    // Taken from design rather than the old settings, so a change arriving in mid-glide continues
    // from where the filter is now.
    const double freq = design.freq, gain = design.gain, q = design.q;
    design = s;
    // The logarithms below need positive values; without them the change is applied at once.
    const bool positive = freq > 0.0 && q > 0.0 && s.freq > 0.0 && s.q > 0.0;
    // From 1000 to 1100 Hz the log ratio is 0.095, under jumpLogFreq, so it takes effect at once;
    // 1000 to 2000 Hz gives 0.693 and glides. One large change among the three makes all three
    // glide.
    designGliding = ! jump && positive
                    && (std::abs (std::log (s.freq / freq)) > jumpLogFreq || std::abs (std::log (s.q / q)) > jumpLogQ
                        || std::abs (s.gain - gain) > jumpGain);
    // Only frequency, gain and Q go back to their old values. The other fields of design are
    // already the new ones, so design and settings never differ in type or slope.
    if (designGliding)
    {
        design.freq = freq;
        design.gain = gain;
        design.q = q;
    }

    // The saturation band-pass follows the design: its jumps ring as the main cascades' do.
    if (saturationChanged || design.freq != freq || design.q != q)
        saturator.setParameters (design.freq, design.q, s.satDrive, s.satMix, static_cast<int> (s.satStyle), s.sat);
    if (timingChanged)
        dynamics.setParameters (s.dynAttack, s.dynRelease, s.dynMode, sampleRate);

    redesignCascades (structureChanged);
    if (sideChainChanged)
        designSideChainFilter();
    // Memory built up by the previous structure does not fit the new sections, so they start from
    // silence.
    if (structureChanged)
    {
        clearStates (mainLeft);
        clearStates (mainRight);
    }
    // The coefficients have just been designed for design.gain alone, so no earlier dynamic offset
    // is contained in them any more.
    dynamics.forgetAppliedOffset();
}

void Band::redesign (bool snap) noexcept
{
    if (snap)
    {
        design = settings;
        designGliding = false;
    }
    redesignCascades (snap);
    designSideChainFilter();
}

void Band::redesignCascades (bool snap) noexcept
{
    // Counting from settings is valid during a glide, since only frequency, gain and Q can differ
    // from design.
    const auto n = static_cast<size_t> (sectionCount (settings));
    mainLeft.resize (n);
    mainRight.resize (n);
    detectorCascade.resize (n);

    const double f = designFrequency (design.freq, sampleRate);
    const double q = effectiveQ (design);

    for (size_t k = 0; k < n; ++k)
    {
        designBandSection (mainLeft[k], design, sampleRate, static_cast<int> (k), f, q, design.gain);
        mainRight[k].copyCoefficientsFrom (mainLeft[k]);
        if (snap)
        {
            mainLeft[k].snapToTarget();
            mainRight[k].snapToTarget();
        }
        // The detector copies the left channel's design and is snapped even when the main cascades
        // are left to glide.
        auto& d = detectorCascade[k];
        d.copyCoefficientsFrom (mainLeft[k]);
        d.snapToTarget();
    }

    // The audition cascades take their size now, as their states depend on
    // it, and their coefficients when they are next heard.
    const auto m = static_cast<size_t> (auditionSectionCount (settings));
    auditionLeft.resize (m);
    auditionRight.resize (m);
    auditionDesigned = false;
}

void Band::advanceGlide (int n) noexcept
{
    if (! designGliding)
        return;

    // The stored factor covers full steps; a shorter run or a whole block gets its own. At 48 kHz,
    // 16 samples keep exp(-16/480), about 0.967 of the distance.
    const double keep = n == glideStep ? designKeep : std::exp (-n / (0.01 * sampleRate));
    const auto towards = [keep] (double from, double to) { return to + (from - to) * keep; };
    // Moving in logarithms makes equal steps equal ratios. Going from 1000 to 2000 Hz, the first
    // 16 samples at 48 kHz reach about 1023 Hz, and after 43 such steps the rest is within
    // jumpLogFreq.
    const double logFreq = towards (std::log (design.freq), std::log (settings.freq));
    const double logQ = towards (std::log (design.q), std::log (settings.q));
    const double gain = towards (design.gain, settings.gain);

    // Once what is left is a change that would not glide, it is one step.
    if (std::abs (logFreq - std::log (settings.freq)) <= jumpLogFreq && std::abs (logQ - std::log (settings.q)) <= jumpLogQ
        && std::abs (gain - settings.gain) <= jumpGain)
    {
        design = settings;
        designGliding = false;
    }
    else
    {
        design.freq = std::exp (logFreq);
        design.q = std::exp (logQ);
        design.gain = gain;
    }
    // No snap here: the coefficients still smooth the way from one design step to the next.
    redesignCascades (false);
    saturator.setParameters (design.freq, design.q, settings.satDrive, settings.satMix, static_cast<int> (settings.satStyle), settings.sat);
    dynamics.forgetAppliedOffset();
}

BiquadSection Band::shownSection (size_t k) const noexcept
{
    // k must be below the main cascade's section count; it is not checked.
    if (! designGliding)
        return mainLeft[k];
    BiquadSection s;
    designBandSection (s, settings, sampleRate, static_cast<int> (k), designFrequency (settings.freq, sampleRate), effectiveQ (settings),
                       settings.gain);
    return s;
}

void Band::designAudition() noexcept
{
    // Uses settings rather than design, so the audition filter goes straight to the requested
    // values while the main cascades may still glide.
    const double f = designFrequency (settings.freq, sampleRate);
    const double q = effectiveQ (settings);
    for (size_t k = 0; k < auditionLeft.size(); ++k)
    {
        designAuditionSection (auditionLeft[k], settings, sampleRate, static_cast<int> (k), f, q);
        auditionLeft[k].snapToTarget();
        auditionRight[k].copyCoefficientsFrom (auditionLeft[k]);
    }
    auditionDesigned = true;
}

void Band::process (double& left, double& right) noexcept
{
    // Runs first so that the dynamics see the band's input before the cascades overwrite it.
    dynamicStep (left, right);

    const auto glide = static_cast<float> (glideFactor);
    left = runCascade (mainLeft, left, glide);
    right = runCascade (mainRight, right, glide);

    saturator.process (left, right);
}

void Band::processAudition (double& left, double& right, double gain) noexcept
{
    // A disabled band auditions as silence, not as the dry signal.
    if (! settings.enabled)
    {
        left = right = 0.0;
        return;
    }
    if (! auditionDesigned)
        designAudition();
    left = runFixedCascade (auditionLeft, left) * gain;
    right = runFixedCascade (auditionRight, right) * gain;
}

void Band::reset() noexcept
{
    for (auto* cascade : { &mainLeft, &mainRight, &detectorCascade, &sideChainFilter, &auditionLeft, &auditionRight })
        clearStates (*cascade);
    dynamics.reset();
    saturator.reset();
}

void Band::clear() noexcept
{
    reset();
    // Snapping replaces the coefficients in use as well as their targets, so a broken value cannot
    // linger in a glide.
    redesign (true);
    dynamics.forgetAppliedOffset();
}

bool Band::isPlain() const noexcept
{
    // Mode Off is not enough by itself: an offset that is not yet back at zero still needs the
    // dynamic step.
    const bool dynamicsIdle = settings.dynMode == DynamicMode::Off && dynamics.offset == 0.0;
    const bool saturationIdle = ! settings.sat || settings.satMix <= 0.0;
    return dynamicsIdle && saturationIdle;
}

bool Band::hasNonFiniteState() const noexcept
{
    // A saturator that is off has not run since it was last looked at.
    const bool sound = isSound (mainLeft) && isSound (mainRight) && isSound (detectorCascade) && isSound (sideChainFilter)
                       && isSound (auditionLeft) && isSound (auditionRight);
    return ! sound || ! dynamics.isFinite() || (settings.sat && ! saturator.isFinite());
}
