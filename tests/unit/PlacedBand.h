#pragma once

#include "dsp/Band.h"

#include <algorithm>
#include <vector>

// Routes one sample through a band by its placement, as the band chain does:
// the sample-by-sample reference the chain's tests compare with.
inline void processPlaced (Band& band, double& left, double& right)
{
    double z = 0.0, m = (left + right) / 2.0, s = (left - right) / 2.0;
    switch (band.settings.placement)
    {
        case Placement::Stereo: band.process (left, right); break;
        case Placement::Left: band.process (left, z); break;
        case Placement::Right: band.process (z, right); break;
        case Placement::Mid:
            band.process (m, z);
            left = m + s;
            right = m - s;
            break;
        case Placement::Side:
            band.process (s, z);
            left = m + s;
            right = m - s;
            break;
    }
}

// Starts a run of the chain at most `remaining` samples long, as the band
// chain does: while a design glides, runs of Band::glideStep samples, each
// after moving every enabled band's glide on. Returns the run's length.
inline int startChainRun (std::vector<Band>& bands, int remaining)
{
    const bool gliding = std::any_of (bands.begin(), bands.end(), [] (const Band& b) { return b.designGliding && b.settings.enabled; });
    const int n = std::min (gliding ? Band::glideStep : Band::maxChunk, remaining);
    if (gliding)
        for (auto& band : bands)
            if (band.settings.enabled)
                band.advanceGlide (n);
    return n;
}
