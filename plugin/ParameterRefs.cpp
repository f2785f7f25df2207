#include "plugin/ParameterRefs.h"

#include "plugin/Parameters.h"

#include <algorithm>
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

// Band suffix positions in creation order.
enum Suffix
{
    enabled,
    type,
    freq,
    gain,
    q,
    slope,
    placement,
    dynmode,
    dynrange,
    dynthresh,
    dynattack,
    dynrelease,
    dynextsc,
    scfilter,
    scflo,
    scfhi,
    gainq,
    analog,
    anatten,
    sat,
    satdrive,
    satmix,
    satstyle
};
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

    for (int i = 0; i < 24; ++i)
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
    for (int i = 0; i < 24; ++i)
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

BandParams ParameterRefs::convert (const Values& v) noexcept
{
    const auto f = [&v] (Suffix s) { return static_cast<double> (v[s]); };
    const auto on = [&v] (Suffix s) { return v[s] > 0.5f; };
    const auto index = [&v] (Suffix s) { return static_cast<int> (v[s]); };
    BandParams b;
    b.type = static_cast<FilterType> (std::clamp (index (type), 0, 9));
    b.freq = f (freq);
    b.gain = f (gain);
    b.q = f (q);
    b.slope = std::clamp (index (slope), 0, 15);
    b.placement = static_cast<Placement> (std::clamp (index (placement), 0, 4));
    b.enabled = on (enabled);
    b.dynMode = static_cast<DynamicMode> (std::clamp (index (dynmode), 0, 2));
    b.dynRange = f (dynrange);
    b.dynThresh = f (dynthresh);
    b.dynAttack = f (dynattack);
    b.dynRelease = f (dynrelease);
    b.dynExtSc = on (dynextsc);
    b.scFilter = on (scfilter);
    b.scLow = f (scflo);
    b.scHigh = f (scfhi);
    b.gainQ = on (gainq);
    b.analog = on (analog);
    b.analogAtten = f (anatten);
    b.sat = on (sat);
    b.satDrive = f (satdrive);
    b.satMix = f (satmix) * 0.01;
    b.satStyle = static_cast<SaturationStyle> (std::clamp (index (satstyle), 0, 2));
    return b;
}
