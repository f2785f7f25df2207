#include "StateTestSupport.h"

#include <gtest/gtest.h>

using namespace stateTest;

// state-0.2.0-bank-b.bin was saved by version 0.2.0 with bank B active.
// Bank A: band 3 on as a High Shelf at 4000 Hz, +4.5 dB, Q 0.707; output
// -3 dB; Linear Phase. Bank B: the same, with band 3 off and band 1 on as a
// Bell at 250 Hz, -6 dB. Projects saved like this must keep loading.
TEST (StateFixture, SavedProjectLoadsBothBanks)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (juce::File (QUORVEL_TEST_DATA_DIR "/state-0.2.0-bank-b.bin").loadFileAsData (block));

    QuorvelEQAudioProcessor p;
    load (p, block);
    EXPECT_EQ (p.abSlot, 1);

    struct Expected
    {
        const char* id;
        float bankA, bankB;
    };
    const std::vector<Expected> changed {
        { "b0_enabled", 0.0f, 1.0f },   { "b0_freq", 1000.0f, 250.0f },   { "b0_gain", 0.0f, -6.0f }, { "b2_enabled", 1.0f, 0.0f },
        { "b2_type", 3.0f, 3.0f },      { "b2_freq", 4000.0f, 4000.0f },  { "b2_gain", 4.5f, 4.5f },  { "b2_q", 0.707f, 0.707f },
        { "outputGain", -3.0f, -3.0f }, { "processingMode", 2.0f, 2.0f },
    };

    const auto check = [&] (bool bankB)
    {
        QuorvelEQAudioProcessor fresh;
        auto expected = allValues (fresh);
        for (const auto& e : changed)
        {
            const auto& parameters = p.getParameters();
            for (int i = 0; i < parameters.size(); ++i)
                if (dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID == e.id)
                    expected[static_cast<size_t> (i)] = bankB ? e.bankB : e.bankA;
        }
        EXPECT_TRUE (sameValues (p, expected));
    };

    check (true);
    p.setABSlot (0);
    check (false);
    p.setABSlot (1);
    check (true);
}
