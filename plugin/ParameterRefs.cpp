#include "plugin/ParameterRefs.h"

#include "plugin/Parameters.h"

#include <cstring>
#include <utility>

namespace
{
std::atomic<float>* lookUp (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* p = tree.getRawParameterValue (id);
    jassert (p != nullptr);
    return p;
}

// Inlined into both reads, which the compiler would not always do by itself.
[[gnu::always_inline]] inline BandParams convert (const std::array<float, bandParameterTable.size()>& v) noexcept
{
    // Each row's reader taken as a constant: every call is direct and inlined.
    BandParams b;
    [&b, &v]<size_t... j> (std::index_sequence<j...>)
    {
        (std::integral_constant<BandParameterRow::Reader, bandParameterTable[j].read>::value (b, v[j]), ...);
    }
    (std::make_index_sequence<bandParameterTable.size()> {});
    return b;
}
} // namespace

ParameterRefs::ParameterRefs (juce::AudioProcessorValueTreeState& t) :
    tree (t)
{
    using namespace ParamIDs;
    globals = { lookUp (tree, ParamIDs::bypass),         lookUp (tree, ParamIDs::outputGain),     lookUp (tree, ParamIDs::autoGain),
                lookUp (tree, ParamIDs::gainScale),      lookUp (tree, ParamIDs::outputPan),      lookUp (tree, ParamIDs::panMode),
                lookUp (tree, ParamIDs::processingMode), lookUp (tree, ParamIDs::phaseInvert),    lookUp (tree, ParamIDs::analyzerPre),
                lookUp (tree, ParamIDs::analyzerPost),   lookUp (tree, ParamIDs::analyzerFreeze), lookUp (tree, ParamIDs::analyzerTilt),
                lookUp (tree, ParamIDs::analyzerRes),    lookUp (tree, ParamIDs::analyzerSpeed) };

    for (int i = 0; i < numBands; ++i)
    {
        auto& watcher = watchers[static_cast<size_t> (i)];
        watcher.flags = &flags;
        watcher.bit = std::uint32_t { 1 } << i;
        for (size_t j = 0; j < bandSuffixes.size(); ++j)
        {
            const auto id = bandParamId (i, bandSuffixes[j]);
            bands[static_cast<size_t> (i)][j] = lookUp (tree, id);
            tree.addParameterListener (id, &watcher);
        }
    }
}

ParameterRefs::~ParameterRefs()
{
    for (int i = 0; i < numBands; ++i)
        for (const auto* suffix : ParamIDs::bandSuffixes)
            tree.removeParameterListener (ParamIDs::bandParamId (i, suffix), &watchers[static_cast<size_t> (i)]);
}

void ParameterRefs::forgetBands() noexcept
{
    known.fill (false);
    flags.fetch_or (allBands, std::memory_order_relaxed);
}

ParameterRefs::Values ParameterRefs::load (int band) const noexcept
{
    // Written out value by value, without a loop's counter and branch: the
    // values sit in separate parameter objects, often out of cache, and so
    // their loads all go out together.
    const auto& p = bands[static_cast<size_t> (band)];
    return [&p]<size_t... j> (std::index_sequence<j...>) { return Values { value (p[j])... }; }
    (std::make_index_sequence<Values {}.size()> {});
}

BandParams ParameterRefs::readBand (int band) const noexcept { return convert (load (band)); }

std::optional<BandParams> ParameterRefs::readChangedBand (int band) noexcept
{
    // The flag goes down before the loads: a write after them raises it
    // again. The values converted are the ones remembered, so that a host
    // writing between two loads cannot leave the band on values it no longer holds.
    const auto i = static_cast<size_t> (band);
    const auto bit = std::uint32_t { 1 } << band;
    if ((flags.load (std::memory_order_relaxed) & bit) == 0)
        return std::nullopt;
    flags.fetch_and (~bit, std::memory_order_acquire);
    const auto v = load (band);
    if (known[i] && std::memcmp (v.data(), lastValues[i].data(), sizeof (Values)) == 0)
        return std::nullopt;
    lastValues[i] = v;
    known[i] = true;
    return convert (v);
}
