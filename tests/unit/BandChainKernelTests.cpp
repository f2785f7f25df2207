// The plain-band kernel on each instruction set this machine has, against
// Band::process run sample by sample on copies of the same bands: every
// output sample, and every section's state and in-use coefficients
// afterwards, must carry the same bits.
#include "PlacedBand.h"
#include "dsp/BandChainKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

void expectSameSections (const Band::Cascade& a, const Band::Cascade& b, int band)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
    {
        const double x[] = { a[k].s1, a[k].s2, a[k].b0, a[k].b1, a[k].b2, a[k].a1, a[k].a2 };
        const double y[] = { b[k].s1, b[k].s2, b[k].b0, b[k].b1, b[k].b2, b[k].a1, b[k].a2 };
        for (size_t i = 0; i < std::size (x); ++i)
            ASSERT_TRUE (sameBits (x[i], y[i])) << "band " << band << " section " << k << " value " << i;
    }
}

struct KernelCase
{
    const char* name;
    std::function<BandParams (int)> band;      // the settings of band i of 24
    std::vector<int> blocks;                   // block lengths, in turn
    std::function<bool (int)> moves = nullptr; // whether band i glides to new settings (all if empty)
};

BandParams bell (int i)
{
    BandParams p;
    p.freq = 40.0 * std::pow (1.25, i);
    p.gain = i % 2 == 0 ? 6.0 : -6.0;
    return p;
}

BandParams withCut (BandParams p, FilterType type, int slope)
{
    p.type = type;
    p.slope = slope;
    return p;
}

// Section counts of 1, 2, 3, 5 and 8 side by side, so that paired stages
// differ in length.
BandParams mixed (int i)
{
    const FilterType types[] = { FilterType::Bell,      FilterType::HighCut, FilterType::LowShelf,  FilterType::LowCut,
                                 FilterType::TiltShelf, FilterType::HighCut, FilterType::HighShelf, FilterType::LowCut };
    const int slopes[] = { 5, 15, 5, 2, 5, 6, 5, 0 };
    return withCut (bell (i), types[i % 8], slopes[i % 8]);
}

std::vector<KernelCase> cases()
{
    return {
        { "bells", bell, { 512, 333, 7 } },
        { "highCuts96", [] (int i) { return withCut (bell (i), FilterType::HighCut, 14); }, { 333, 64, 5 } },
        { "brickwalls", [] (int i) { return withCut (bell (i), FilterType::LowCut, 15); }, { 301, 2, 99 } },
        { "mixedLengths", mixed, { 257, 1, 3, 128 } },
        { "placedBetweenStereoRuns",
          [] (int i)
          {
              auto p = mixed (i);
              p.placement = i % 5 == 2 ? static_cast<Placement> (1 + i % 4) : Placement::Stereo;
              return p;
          },
          { 333, 17, 160 } },
        { "shortBlocks", mixed, { 1, 2, 3, 4, 5, 6, 9, 31 } },
        // Placed eight-section cuts, each a stage, then two Stereo ones that
        // join into a ten-section stage without a partner: the most slots
        // the stages can take.
        { "loneJoinedStageAfterPlacedCuts",
          [] (int i)
          {
              if (i >= 22)
                  return withCut (bell (i), FilterType::LowCut, 2);
              auto p = withCut (bell (i), FilterType::HighCut, 14);
              p.placement = static_cast<Placement> (1 + i % 4);
              return p;
          },
          { 67, 5, 130 } },
        // An eight-section band among Bells makes an odd number of stages,
        // and only every other band glides, so paired stages differ in that.
        { "oddStagesSomeGliding",
          [] (int i) { return i == 6 ? withCut (bell (i), FilterType::HighCut, 14) : bell (i); },
          { 333, 41, 7, 128 },
          [] (int i) { return i % 2 == 0; } },
    };
}

TEST (BandChainKernel, EveryPathEqualsTheSampleBySampleBandsBitForBit)
{
    std::vector<KernelPath> paths { KernelPath::sse2 };
    if (fastestKernelPath() == KernelPath::avx)
        paths.push_back (KernelPath::avx);

    for (const auto& c : cases())
        for (const auto path : paths)
        {
            SCOPED_TRACE (std::string (c.name) + (path == KernelPath::avx ? " avx" : " sse2"));
            std::vector<Band> reference (24);
            for (int i = 0; i < 24; ++i)
            {
                auto& band = reference[static_cast<size_t> (i)];
                band.settings = c.band (i);
                band.prepare (48000.0);
            }
            auto bands = reference;
            std::vector<Band*> run;
            for (auto& band : bands)
                run.push_back (&band);

            std::mt19937 gen (7);
            std::uniform_real_distribution<double> noise (-0.5, 0.5);
            for (size_t b = 0; b < c.blocks.size(); ++b)
            {
                // Every other block starts gliding to new settings.
                if (b % 2 == 1)
                    for (int i = 0; i < 24; ++i)
                    {
                        if (c.moves && ! c.moves (i))
                            continue;
                        auto p = c.band (i);
                        p.freq *= b % 4 == 1 ? 1.07 : 0.93;
                        p.gain += 1.5;
                        reference[static_cast<size_t> (i)].setSettings (p);
                        bands[static_cast<size_t> (i)].setSettings (p);
                    }

                const auto n = static_cast<size_t> (c.blocks[b]);
                std::vector<double> left (n), right (n);
                for (size_t j = 0; j < n; ++j)
                {
                    left[j] = noise (gen);
                    right[j] = noise (gen);
                }
                auto expectedLeft = left, expectedRight = right;
                for (size_t j = 0; j < n; ++j)
                    for (auto& band : reference)
                        processPlaced (band, expectedLeft[j], expectedRight[j]);

                processPlainBands (run.data(), 24, left.data(), right.data(), static_cast<int> (n), path);
                for (size_t j = 0; j < n; ++j)
                    ASSERT_TRUE (sameBits (left[j], expectedLeft[j]) && sameBits (right[j], expectedRight[j]))
                        << "block " << b << " sample " << j;
            }
            for (int i = 0; i < 24; ++i)
            {
                expectSameSections (bands[static_cast<size_t> (i)].mainLeft, reference[static_cast<size_t> (i)].mainLeft, i);
                expectSameSections (bands[static_cast<size_t> (i)].mainRight, reference[static_cast<size_t> (i)].mainRight, i);
            }
        }
}
} // namespace
