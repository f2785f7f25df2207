#pragma once

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <memory>

// A prepared processor with helpers to set plain parameter values and run
// stereo blocks through it.
struct TestProcessor
{
    explicit TestProcessor (double sampleRate = 48000.0, int blockSize = 512) :
        processor (std::make_unique<QuorvelEQAudioProcessor>()),
        maxBlock (blockSize)
    {
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void setBand (int band, const char* suffix, float plainValue) { set (ParamIDs::bandParamId (band, suffix), plainValue); }

    float get (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    // Runs the buffer through the processor in blocks of at most maxBlock samples.
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
        {
            const int n = juce::jmin (maxBlock, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            processor->processBlock (block, midi);
        }
    }

    std::unique_ptr<QuorvelEQAudioProcessor> processor;
    int maxBlock;
};
