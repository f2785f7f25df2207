/*
 * Blends the equalised block with the soloed band's audition signal, computed from the dry input.
 * The band being heard and the mix level persist between blocks, so a fade can span several of
 * them and carry on after solo is released. prepare must run first, as the fade step is zero until
 * then.
 */
#include "dsp/BandAudition.h"

#include <algorithm>
#include <cmath>

void BandAudition::prepare (double fs) noexcept
{
    auditionBand = -1;
    auditionMix = 0.0;
    // At 48 kHz this is 1/480 per sample, so a full fade takes 480 samples.
    auditionStep = 1.0 / (0.01 * fs);
}

void BandAudition::process (std::vector<Band>& bands, int soloBand, const float* dryLeft, const float* dryRight, float* left, float* right,
                            int numSamples) noexcept
{
    const int count = static_cast<int> (bands.size());
    const bool soloing = soloBand >= 0 && soloBand < count;

    // Switching between bands is instant: the new band's cascades start clean.
    if (soloing && soloBand != auditionBand)
    {
        auto& b = bands[static_cast<size_t> (soloBand)];
        for (auto* cascade : { &b.auditionLeft, &b.auditionRight })
            for (auto& s : *cascade)
                s.clearState();
        // The mix is left as it is, so changing bands during a solo does not fade through the
        // equalised signal.
        auditionBand = soloBand;
    }

    // Also covers a band list that has become shorter than the remembered index.
    if (auditionBand < 0 || auditionBand >= count)
        return;

    const double target = soloing ? 1.0 : 0.0;
    auto& band = bands[static_cast<size_t> (auditionBand)];

    for (int n = 0; n < numSamples; ++n)
    {
        auditionMix = auditionMix < target ? std::min (target, auditionMix + auditionStep) : std::max (target, auditionMix - auditionStep);

        // A NaN or infinity at the input would stay in the audition cascades.
        const double xl = std::isfinite (dryLeft[n]) ? dryLeft[n] : 0.0;
        const double xr = std::isfinite (dryRight[n]) ? dryRight[n] : 0.0;
        double yl = 0.0, yr = 0.0;
        // With inputs 0.6 and 0.2, Mid filters 0.4 and plays it on both sides, while Side filters
        // 0.2 and plays it with opposite signs. Left and Right leave the other channel's input at
        // zero.
        switch (band.settings.placement)
        {
            case Placement::Stereo:
                yl = xl;
                yr = xr;
                band.processAudition (yl, yr, 1.0);
                break;
            case Placement::Left:
                yl = xl;
                band.processAudition (yl, yr, 1.0);
                break;
            case Placement::Right:
                yr = xr;
                band.processAudition (yl, yr, 1.0);
                break;
            case Placement::Mid:
                yl = (xl + xr) / 2.0;
                band.processAudition (yl, yr, 1.0);
                yr = yl;
                break;
            case Placement::Side:
                yl = (xl - xr) / 2.0;
                band.processAudition (yl, yr, 1.0);
                yr = -yl;
                break;
        }

        left[n] = static_cast<float> ((1.0 - auditionMix) * left[n] + auditionMix * yl);
        right[n] = static_cast<float> ((1.0 - auditionMix) * right[n] + auditionMix * yr);
    }

    // The band is forgotten only once the fade-out is complete; dropping it earlier would cut the
    // audition off abruptly.
    if (! soloing && auditionMix <= 0.0)
        auditionBand = -1;
}
