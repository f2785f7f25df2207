#pragma once

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Small helpers shared by the saved-state, A/B and undo tests.
namespace stateTest
{
inline void setPlain (QuorvelEQAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float plain (const QuorvelEQAudioProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

// The plain values of all parameters, in host order.
inline std::vector<float> allValues (const QuorvelEQAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (plain (p, ranged->paramID));
    return values;
}

// Every parameter set to a random value drawn from a fixed seed.
inline void randomise (QuorvelEQAudioProcessor& p, juce::int64 seed)
{
    juce::Random random (seed);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

// The framework leaves a fresh default unsnapped (1000 Hz reads 999.99994)
// while any later write snaps it, so equal settings can differ by an ulp.
inline bool nearlyEqual (float a, float b, float relative = 1.0e-6f)
{
    return std::abs (a - b) <= relative * std::max (1.0f, std::abs (b));
}

// Names the parameters whose plain values differ from the expected ones.
inline ::testing::AssertionResult sameValues (const QuorvelEQAudioProcessor& p, const std::vector<float>& expected)
{
    const auto actual = allValues (p);
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " values, expected " << expected.size();
    auto result = ::testing::AssertionSuccess();
    bool same = true;
    for (size_t i = 0; i < actual.size(); ++i)
        if (! nearlyEqual (actual[i], expected[i]))
        {
            if (same)
                result = ::testing::AssertionFailure();
            same = false;
            const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p.getParameters()[static_cast<int> (i)]);
            result << ranged->paramID.toStdString() << " = " << actual[i] << ", expected " << expected[i] << "; ";
        }
    return result;
}

inline juce::MemoryBlock save (QuorvelEQAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void load (QuorvelEQAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace stateTest
