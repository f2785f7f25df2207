#pragma once

#include "dsp/DspTypes.h"

#include <algorithm>
#include <array>
#include <type_traits>

// Runs process (a, b, start, n) on a band's two inputs as its placement
// routes them, chunk by chunk, and writes the result back: Stereo the two
// channels, Left and Right one channel with silence in the other input,
// Mid and Side that component in the first input (silence in the second)
// with the other component carried past the band. Double channels in
// Stereo are processed in place.
template <int maxChunk, typename Sample, typename Process>
void processPlaced (Placement placement, Sample* left, Sample* right, int numSamples, Process&& process) noexcept
{
    if constexpr (std::is_same_v<Sample, double>)
        if (placement == Placement::Stereo)
        {
            for (int start = 0; start < numSamples; start += maxChunk)
                process (left + start, right + start, start, std::min (maxChunk, numSamples - start));
            return;
        }

    std::array<double, static_cast<size_t> (maxChunk)> a, b, carry;
    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const auto n = static_cast<size_t> (std::min (maxChunk, numSamples - start));
        Sample* l = left + start;
        Sample* r = right + start;
        for (size_t j = 0; j < n; ++j)
        {
            const double x = l[j], y = r[j];
            a[j] = 0.0;
            b[j] = 0.0;
            switch (placement)
            {
                case Placement::Stereo:
                    a[j] = x;
                    b[j] = y;
                    break;
                case Placement::Left: a[j] = x; break;
                case Placement::Right: b[j] = y; break;
                case Placement::Mid:
                    a[j] = (x + y) * 0.5;
                    carry[j] = (x - y) * 0.5;
                    break;
                case Placement::Side:
                    a[j] = (x - y) * 0.5;
                    carry[j] = (x + y) * 0.5;
                    break;
            }
        }

        process (a.data(), b.data(), start, static_cast<int> (n));

        for (size_t j = 0; j < n; ++j)
        {
            switch (placement)
            {
                case Placement::Stereo:
                    l[j] = static_cast<Sample> (a[j]);
                    r[j] = static_cast<Sample> (b[j]);
                    break;
                case Placement::Left: l[j] = static_cast<Sample> (a[j]); break;
                case Placement::Right: r[j] = static_cast<Sample> (b[j]); break;
                case Placement::Mid:
                    l[j] = static_cast<Sample> (a[j] + carry[j]);
                    r[j] = static_cast<Sample> (a[j] - carry[j]);
                    break;
                case Placement::Side:
                    l[j] = static_cast<Sample> (carry[j] + a[j]);
                    r[j] = static_cast<Sample> (carry[j] - a[j]);
                    break;
            }
        }
    }
}
