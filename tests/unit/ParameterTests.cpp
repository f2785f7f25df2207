/*
 * Pins the parameter model from the host's side, with order, identifiers, ranges, texts and
 * defaults, and from the reading side, where ParameterRefs turns raw values into BandParams. The
 * last test follows a write from a parameter to its band's bit in flaggedBands and on to
 * readChangedBand, which clears the bit and returns the band only if a value differs from the last
 * read. Its steps depend on their order, because each such read uses up the state that the next
 * check looks at.
 */
#include "TestProcessor.h"

#include <gtest/gtest.h>

TEST (ParameterModel, HoldsEveryParameterInHostOrder)
{
    QuorvelEQAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 568);

    const auto idAt = [&] (int index) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[index])->paramID; };
    // The ends of each stretch: globals at 0 to 15, band 0 at 16 to 38, and the last band ending
    // at 16 + 23 * 23 + 22 = 567.
    EXPECT_EQ (idAt (0), "bypass");
    EXPECT_EQ (idAt (15), "pianoRoll");
    EXPECT_EQ (idAt (16), "b0_enabled");
    EXPECT_EQ (idAt (38), "b0_satstyle");
    EXPECT_EQ (idAt (567), "b23_satstyle");

    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 23; ++j)
            EXPECT_EQ (idAt (16 + 23 * i + j), ParamIDs::bandParamId (i, ParamIDs::bandSuffixes[static_cast<size_t> (j)]));

    EXPECT_EQ (processor.parameters.getParameter ("b9_freq")->getName (100), "Band 10 Freq");
    // Lookup needs the exact identifier: the bands stop at b23, and a zero-padded b09 is not
    // another spelling of b9.
    EXPECT_EQ (processor.parameters.getParameter ("b24_freq"), nullptr);
    EXPECT_EQ (processor.parameters.getParameter ("b09_freq"), nullptr);
    for (auto* p : params)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getVersionHint(), 0);
}

TEST (ParameterModel, RangesDefaultsAndTexts)
{
    QuorvelEQAudioProcessor processor;
    struct Case
    {
        const char* id;
        // In the parameter's own unit, or an index for a choice: 2 in processingMode is the third
        // entry.
        float plain;
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        { "b0_freq", 1000.0f, "1000.00", "Hz" },
        { "b0_q", 1.0f, "1.000", "" },
        { "b0_dynthresh", -24.0f, "-24.0", "dB" },
        { "b0_enabled", 0.0f, "Off", "" },
        { "processingMode", 2.0f, "Linear Phase", "" },
        { "b3_slope", 15.0f, "Brickwall", "" },
        { "b3_satmix", 12.3f, "12.3", "%" },
        { "b3_dynattack", 10.0f, "10.00", "ms" },
        { "displayRange", 2.0f, "12 dB", "" },
        { "outputGain", -24.0f, "-24.00", "dB" },
    };
    for (const auto& c : cases)
    {
        auto* p = processor.parameters.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // The text carries no unit; that comes separately from getLabel.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 100), c.text) << c.id;
        EXPECT_EQ (p->getLabel(), c.label) << c.id;
    }

    // Skews: the normalised position of a value follows start + (end - start) * x^(1/skew).
    const auto* freq = processor.parameters.getParameter ("b0_freq");
    // Skew 0.25 gives the exponent 4, so the middle is 20 + 19980 / 16 = 1268.75 Hz.
    EXPECT_NEAR (freq->convertFrom0to1 (0.5f), 20.0f + 19980.0f * std::pow (0.5f, 4.0f), 0.01f);
    const auto* q = processor.parameters.getParameter ("b0_q");
    // Skew 0.4 gives the exponent 2.5 and a middle of about 5.344; the tolerance is two steps of
    // 0.001.
    EXPECT_NEAR (q->convertFrom0to1 (0.5f), 0.05f + 29.95f * std::pow (0.5f, 2.5f), 0.002f);
}

TEST (ParameterModel, FreshInstanceDefaults)
{
    TestProcessor t;
    EXPECT_EQ (t.get ("processingMode"), 0.0f);
    EXPECT_EQ (t.get ("outputGain"), 0.0f);
    EXPECT_EQ (t.get ("outputPan"), 0.0f);
    EXPECT_EQ (t.get ("gainScale"), 1.0f);
    EXPECT_EQ (t.get ("autoGain"), 0.0f);
    EXPECT_EQ (t.get ("analyzerPost"), 1.0f);
    EXPECT_EQ (t.get ("analyzerPre"), 0.0f);
    EXPECT_FLOAT_EQ (t.get ("analyzerTilt"), 4.5f);
    EXPECT_EQ (t.get ("analyzerRes"), 2.0f);
    EXPECT_EQ (t.get ("analyzerSpeed"), 1.0f);
    EXPECT_EQ (t.get ("displayRange"), 2.0f);

    for (int i = 0; i < 24; ++i)
    {
        // Taken from the processor's own bands rather than through ParameterRefs, so the defaults
        // must already have arrived there.
        const auto b = t.processor->bands[static_cast<size_t> (i)].settings;
        EXPECT_FALSE (b.enabled);
        EXPECT_EQ (b.type, FilterType::Bell);
        EXPECT_NEAR (b.freq, 1000.0, 1.0e-3);
        EXPECT_EQ (b.gain, 0.0);
        EXPECT_EQ (b.q, 1.0);
        EXPECT_EQ (b.slope, 5);
        EXPECT_EQ (b.placement, Placement::Stereo);
        EXPECT_EQ (b.dynMode, DynamicMode::Off);
        EXPECT_FLOAT_EQ (static_cast<float> (b.dynThresh), -24.0f);
        EXPECT_FLOAT_EQ (static_cast<float> (b.dynAttack), 10.0f);
        EXPECT_FLOAT_EQ (static_cast<float> (b.dynRelease), 100.0f);
        EXPECT_FLOAT_EQ (static_cast<float> (b.scLow), 20.0f);
        EXPECT_FLOAT_EQ (static_cast<float> (b.scHigh), 20000.0f);
        EXPECT_FALSE (b.analog);
        EXPECT_FALSE (b.sat);
        EXPECT_EQ (b.satMix, 0.0);
    }
}

TEST (ParameterModel, ReadsChoicesByTruncationAndBoolsAboveOneHalf)
{
    QuorvelEQAudioProcessor processor;
    ParameterRefs refs (processor.parameters);
    auto* raw = processor.parameters.getRawParameterValue ("b2_type");
    auto* on = processor.parameters.getRawParameterValue ("b2_enabled");

    // Truncation makes 2.9 a 2, Low Cut, where rounding would give High Shelf. Exactly 0.5 still
    // counts as off.
    raw->store (2.9f);
    on->store (0.5f);
    EXPECT_EQ (refs.readBand (2).type, FilterType::LowCut);
    EXPECT_FALSE (refs.readBand (2).enabled);
    on->store (0.51f);
    EXPECT_TRUE (refs.readBand (2).enabled);

    processor.parameters.getRawParameterValue ("b2_satmix")->store (50.0f);
    EXPECT_DOUBLE_EQ (refs.readBand (2).satMix, 0.5);
}

// A band is converted again only when one of its values was written and
// moved, bit for bit, and every band again after forgetBands.
TEST (ParameterModel, ReadsABandAgainOnlyWhenOneOfItsValuesMoved)
{
    QuorvelEQAudioProcessor processor;
    ParameterRefs refs (processor.parameters);
    auto* gain = processor.parameters.getParameter ("b5_gain");
    const auto setGain = [gain] (float dB) { gain->setValueNotifyingHost (gain->convertTo0to1 (dB)); };

    // A new ParameterRefs starts with every band flagged, so the first read returns values
    // although nothing was written. The second returns nothing.
    EXPECT_EQ (refs.flaggedBands(), ParameterRefs::allBands);
    ASSERT_TRUE (refs.readChangedBand (5).has_value());
    EXPECT_FALSE (refs.readChangedBand (5).has_value());
    EXPECT_EQ (refs.flaggedBands() & (1u << 5), 0u);

    setGain (3.0f);
    EXPECT_NE (refs.flaggedBands() & (1u << 5), 0u);
    const auto moved = refs.readChangedBand (5);
    ASSERT_TRUE (moved.has_value());
    EXPECT_NEAR (moved->gain, 3.0, 1e-5);
    EXPECT_EQ (*moved, refs.readBand (5));
    EXPECT_FALSE (refs.readChangedBand (5).has_value());
    // Band 6 has not been read yet, so its initial flag still stands.
    EXPECT_TRUE (refs.readChangedBand (6).has_value());

    // Written away and back before the next read: flagged, but not moved.
    setGain (-4.0f);
    setGain (3.0f);
    // The last read saw 3 dB and the value is 3 dB again, so nothing is returned, yet the read
    // still clears the flag.
    EXPECT_FALSE (refs.readChangedBand (5).has_value());
    EXPECT_EQ (refs.flaggedBands() & (1u << 5), 0u);

    // Another band's write flags only that band.
    for (int i = 0; i < 24; ++i)
        refs.readChangedBand (i);
    // The loop has cleared every flag, so the whole mask can be compared. 0.9 is a normalised
    // position, not a Q.
    processor.parameters.getParameter ("b17_q")->setValueNotifyingHost (0.9f);
    EXPECT_EQ (refs.flaggedBands(), 1u << 17);

    // Neither band has moved since the loop read it, so only forgetting the remembered values can
    // make both return again.
    refs.forgetBands();
    EXPECT_TRUE (refs.readChangedBand (5).has_value());
    EXPECT_TRUE (refs.readChangedBand (6).has_value());
}
