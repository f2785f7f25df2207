#include "plugin/PluginProcessor.h"

#include "dsp/StereoPair.h"
#include "editor/PluginEditor.h"
#include "plugin/Parameters.h"

#include <cmath>

namespace
{
double decibelsToGain (double dB) { return dB <= -100.0 ? 0.0 : std::pow (10.0, dB / 20.0); }

// The mean of the two channels' squares at sample n, the power the auto gain averages.
double meanSquare (const float* left, const float* right, int n)
{
    return (double (left[n]) * left[n] + double (right[n]) * right[n]) * 0.5;
}
} // namespace

QuorvelEQAudioProcessor::QuorvelEQAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, "QUORVEL_EQ_PARAMS", createParameterLayout()),
    params (parameters)
{
    floorSpectrum.fill (SpectrumAnalyzer::floorDb);
    startTimer (20);
}

QuorvelEQAudioProcessor::~QuorvelEQAudioProcessor() { stopTimer(); }

const juce::String QuorvelEQAudioProcessor::getName() const { return "QUORVEL EQ"; }

// The VST3 wrapper lists one program; Steinberg's validator rejects one without a name.
const juce::String QuorvelEQAudioProcessor::getProgramName (int) { return "Default"; }

juce::AudioProcessorParameter* QuorvelEQAudioProcessor::getBypassParameter() const { return parameters.getParameter (ParamIDs::bypass); }

bool QuorvelEQAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo()
        || layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto sideChain = layouts.getChannelSet (true, 1);
        if (! sideChain.isDisabled() && sideChain != juce::AudioChannelSet::mono() && sideChain != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

juce::AudioProcessorEditor* QuorvelEQAudioProcessor::createEditor() { return new QuorvelEQAudioProcessorEditor (*this); }

void QuorvelEQAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    maximumBlockSize = juce::jmax (0, maximumExpectedSamplesPerBlock);

    bands.assign (numBands, Band {});
    for (auto& band : bands)
        band.prepare (sampleRate);

    analyzer.prepare (sampleRate);
    linearPhase.prepare (sampleRate);

    const auto mode = params.processingMode();
    pendingLatency = latencyForMode (static_cast<int> (mode));
    if (pendingLatency != getLatencySamples())
        setLatencySamples (pendingLatency);
    lastProcessingMode = mode;

    if (preBuffer.getNumSamples() != maximumBlockSize || preBuffer.getNumChannels() != 2)
        preBuffer.setSize (2, maximumBlockSize);
    auditionDelay.setSize (2, LinearPhaseEngine::latencySamples);
    preBuffer.clear();
    auditionDelay.clear();
    auditionDelayIndex = 0;

    inputMeter.reset();
    outputMeter.reset();

    audition.prepare (sampleRate);

    inputPower = outputPower = 0.0;
    autoGainTarget = autoGainSmoothed = 1.0;
    powerCoeff = 1.0 - std::exp (-1.0 / (0.4 * sampleRate));
    autoGainCoeff = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));

    params.forgetBands();
    updateBandsFromParameters();
    publishBands (allBands);
    bandsTaken = 0;
}

void QuorvelEQAudioProcessor::releaseResources()
{
    for (auto& band : bands)
        band.reset();
}

// The host's reset: every filter memory, tail, delay and average starts from
// silence, and any glide in progress ends on its settings.
void QuorvelEQAudioProcessor::reset()
{
    for (auto& band : bands)
        band.clear();
    for (auto& section : naturalPhaseAllPass)
        section.clearState();
    linearPhase.reset();
    auditionDelay.clear();
    auditionDelayIndex = 0;
    inputPower = outputPower = 0.0;
    autoGainTarget = autoGainSmoothed = 1.0;
}

void QuorvelEQAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A host may deliver more samples than it announced in prepareToPlay;
    // the buffers are sized for the announced block, so work through it in parts.
    if (buffer.getNumSamples() <= maximumBlockSize || maximumBlockSize == 0)
    {
        processPart (buffer);
        return;
    }
    for (int start = 0; start < buffer.getNumSamples(); start += maximumBlockSize)
    {
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       juce::jmin (maximumBlockSize, buffer.getNumSamples() - start));
        processPart (part);
    }
}

void QuorvelEQAudioProcessor::processPart (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto& g = params.global();
    const int numSamples = juce::jmin (buffer.getNumSamples(), maximumBlockSize);
    const bool editorShown = followEditor();

    if (buffer.getNumChannels() < 2 || ParameterRefs::isOn (g.bypass) || bands.empty())
    {
        if (editorShown)
            analyzer.clearDisplay();
        return;
    }

    updateBandsFromParameters();
    if (editorShown)
        updateAnalyzerOptions();
    updateProcessingMode (params.processingMode());

    // The input is read in place before the equaliser overwrites it; a copy
    // is made only for the readers that come after it (solo's dry signal and
    // the Linear Phase delay line), or to stand for a buffer flagged silent.
    const int solo = soloBand.load (std::memory_order_relaxed);
    const bool inputSilent = buffer.hasBeenCleared();
    const bool copied = inputSilent || needsDryCopy (solo);
    if (copied)
        copyInput (buffer, numSamples);
    const auto& input = copied ? preBuffer : buffer;
    const float* inLeft = input.getReadPointer (0);
    const float* inRight = input.getReadPointer (1);

    if (editorShown)
    {
        inputMeter.measure (inputSilent ? nullptr : inLeft, inRight, numSamples);
        if (ParameterRefs::isOn (g.analyzerPre))
            analyzer.push (inLeft, inRight, numSamples, 0);
    }
    const bool averagesEqual = inputPower == outputPower;
    const double blockEnergy = averagePower (inputPower, inLeft, inRight, numSamples);

    bool equalised = true;
    if (lastProcessingMode == ProcessingMode::LinearPhase)
        processLinearPhase (buffer, numSamples);
    else
    {
        equalised = processBandChain (buffer, numSamples);
        if (lastProcessingMode == ProcessingMode::NaturalPhase)
        {
            applyNaturalPhase (buffer, numSamples);
            equalised = true;
        }
    }
    recoverNonFiniteBands();

    measureAutoGain (buffer, numSamples, blockEnergy, averagesEqual && ! equalised);

    const double mixStart = audition.auditionMix;
    processAudition (buffer, numSamples, solo);
    const double mixEnd = audition.auditionMix;

    applyOutputGain (buffer, numSamples, mixStart, mixEnd);
    applyPhaseAndPan (buffer, numSamples);

    if (editorShown)
    {
        const float* outLeft = buffer.getReadPointer (0);
        const float* outRight = buffer.getReadPointer (1);
        outputMeter.measure (buffer.hasBeenCleared() ? nullptr : outLeft, outRight, numSamples);
        if (ParameterRefs::isOn (g.analyzerPost))
            analyzer.push (outLeft, outRight, numSamples, 1);
    }

    publishBands (editorShown ? bandsTaken | enabledBands() : bandsTaken);
    bandsTaken = 0;
}

void QuorvelEQAudioProcessor::editorOpened() noexcept
{
    editorOpenings.fetch_add (1, std::memory_order_release);
    openEditors.fetch_add (1, std::memory_order_release);
}

void QuorvelEQAudioProcessor::editorClosed() noexcept { openEditors.fetch_sub (1, std::memory_order_release); }

bool QuorvelEQAudioProcessor::followEditor() noexcept
{
    if (openEditors.load (std::memory_order_acquire) <= 0)
        return false;

    // A new opening: the page's data starts from nothing, and every band is
    // published, whatever it has done while no editor looked.
    const auto opening = editorOpenings.load (std::memory_order_acquire);
    if (opening != followedOpening)
    {
        analyzer.restart();
        inputMeter.reset();
        outputMeter.reset();
        bandsTaken = allBands;
        followedOpening = opening;
        startedOpening.store (opening, std::memory_order_release);
    }
    return true;
}

bool QuorvelEQAudioProcessor::telemetryIsCurrent() const noexcept
{
    return startedOpening.load (std::memory_order_acquire) == editorOpenings.load (std::memory_order_acquire);
}

const SpectrumAnalyzer::Display& QuorvelEQAudioProcessor::readSpectrum (int channel) noexcept
{
    return telemetryIsCurrent() ? analyzer.readPublished (channel) : floorSpectrum;
}

float QuorvelEQAudioProcessor::readMeter (const PeakMeter& meter) const noexcept
{
    return telemetryIsCurrent() ? meter.published.load (std::memory_order_relaxed) : PeakMeter::floorDb;
}

void QuorvelEQAudioProcessor::updateAnalyzerOptions() noexcept
{
    const auto& g = params.global();
    analyzer.setOptions (ParameterRefs::choice (g.analyzerRes), ParameterRefs::choice (g.analyzerSpeed),
                         ParameterRefs::isOn (g.analyzerFreeze), ParameterRefs::value (g.analyzerTilt));
}

void QuorvelEQAudioProcessor::updateProcessingMode (ProcessingMode mode) noexcept
{
    pendingLatency.store (latencyForMode (static_cast<int> (mode)), std::memory_order_relaxed);
    if (mode != lastProcessingMode)
    {
        linearPhase.reset();
        auditionDelay.clear();
        auditionDelayIndex = 0;
        lastProcessingMode = mode;
    }
}

void QuorvelEQAudioProcessor::timerCallback()
{
    const int latency = pendingLatency.load (std::memory_order_relaxed);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QuorvelEQAudioProcessor::copyInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        if (buffer.hasBeenCleared())
            preBuffer.clear (ch, 0, numSamples);
        else
            preBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }
}

bool QuorvelEQAudioProcessor::needsDryCopy (int solo) const noexcept
{
    const bool soloing = solo >= 0 && solo < static_cast<int> (bands.size());
    return lastProcessingMode == ProcessingMode::LinearPhase || soloing || audition.auditionBand >= 0;
}

double QuorvelEQAudioProcessor::averagePower (double& average, const float* left, const float* right, int numSamples) const noexcept
{
    // Four samples of the one-pole average at a time, unrolled as
    // p' = a^4 p + c (a^3 x0 + a^2 x1 + a x2 + x3) with a = 1 - c: the same
    // average up to rounding, with one multiply-add left in the chain from
    // sample to sample instead of four. The energy only has to tell silence
    // from sound, and a sum of non-negative terms is positive in any order.
    // Two samples' squares at a time are, lane by lane, meanSquare's very
    // products and sums, and x3 · 1 is x3.
    const double a = 1.0 - powerCoeff, a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    const auto half = StereoPair::both (0.5), weights01 = StereoPair::of (a3, a2), weights23 = StereoPair::of (a, 1.0);
    const auto meanSquares = [left, right, half] (int k)
    {
        const auto l = StereoPair::loadFloats (left + k), r = StereoPair::loadFloats (right + k);
        return (l * l + r * r) * half;
    };
    double p = average, energy = 0.0;
    int n = 0;
    for (; n + 4 <= numSamples; n += 4)
    {
        const auto x01 = meanSquares (n), x23 = meanSquares (n + 2);
        const auto w01 = x01 * weights01, w23 = x23 * weights23;
        p = a4 * p + powerCoeff * (((w01.left() + w01.right()) + w23.left()) + w23.right());
        energy += (x01.left() + x01.right()) + (x23.left() + x23.right());
    }
    for (; n < numSamples; ++n)
    {
        const double x = meanSquare (left, right, n);
        p += (x - p) * powerCoeff;
        energy += x;
    }
    average = p;
    return energy;
}

void QuorvelEQAudioProcessor::measureAutoGain (const juce::AudioBuffer<float>& buffer, int numSamples, double blockEnergy,
                                               bool outputIsInput) noexcept
{
    // A block the equaliser left as it was, over averages that were equal,
    // leaves them equal: the output's is then the input's, without the pass.
    if (outputIsInput)
        outputPower = inputPower;
    else
        averagePower (outputPower, buffer.getReadPointer (0), buffer.getReadPointer (1), numSamples);

    // A NaN or infinity in the block would stay in the averages for good.
    if (! std::isfinite (inputPower + outputPower))
        inputPower = outputPower = 0.0;

    if (! ParameterRefs::isOn (params.global().autoGain))
        autoGainTarget = 1.0;
    else if (blockEnergy > 0.0 && inputPower > 1.0e-12)
        autoGainTarget = juce::jlimit (0.25, 4.0, std::sqrt (inputPower / juce::jmax (outputPower, 1.0e-12)));
}

void QuorvelEQAudioProcessor::applyOutputGain (juce::AudioBuffer<float>& buffer, int numSamples, double mixStart, double mixEnd) noexcept
{
    const double outGain = decibelsToGain (ParameterRefs::value (params.global().outputGain));
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Settled auto gain and no solo fade: every sample gets the same gain
    // (the smoother's step is then exactly zero), so apply it in one pass.
    if (autoGainSmoothed == autoGainTarget && mixStart == mixEnd)
    {
        const auto gain = static_cast<float> (((1.0 - mixEnd) * (autoGainSmoothed - 1.0) + 1.0) * outGain);
        if (gain != 1.0f)
            for (int ch = 0; ch < 2; ++ch)
                buffer.applyGain (ch, 0, numSamples, gain);
        return;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        autoGainSmoothed += (autoGainTarget - autoGainSmoothed) * autoGainCoeff;
        const double mix = mixStart + (n + 1) * (mixEnd - mixStart) / numSamples;
        const auto gain = static_cast<float> (((1.0 - mix) * (autoGainSmoothed - 1.0) + 1.0) * outGain);
        left[n] *= gain;
        right[n] *= gain;
    }
}

void QuorvelEQAudioProcessor::applyPhaseAndPan (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto& g = params.global();
    if (ParameterRefs::isOn (g.phaseInvert))
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGain (ch, 0, numSamples, -1.0f);

    const double pan = ParameterRefs::value (g.outputPan);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    if (ParameterRefs::isOn (g.panMode))
    {
        const double midGain = std::pow (10.0, -3.0 * pan / 20.0);
        const double sideGain = std::pow (10.0, 3.0 * pan / 20.0);
        for (int n = 0; n < numSamples; ++n)
        {
            const double m = (double (left[n]) + right[n]) * 0.5 * midGain;
            const double s = (double (left[n]) - right[n]) * 0.5 * sideGain;
            left[n] = static_cast<float> (m + s);
            right[n] = static_cast<float> (m - s);
        }
    }
    else
    {
        // A centred balance multiplies by exactly 1: the samples are already
        // rounded to single precision with denormals flushed, so skipping it
        // leaves them as they would be.
        const auto leftGain = static_cast<float> (std::pow (10.0, -6.0 * pan / 20.0));
        const auto rightGain = static_cast<float> (std::pow (10.0, 6.0 * pan / 20.0));
        if (leftGain != 1.0f)
            buffer.applyGain (0, 0, numSamples, leftGain);
        if (rightGain != 1.0f)
            buffer.applyGain (1, 0, numSamples, rightGain);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuorvelEQAudioProcessor(); }
