#pragma once

#include "dsp/Band.h"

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
