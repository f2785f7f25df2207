#pragma once

#include "dsp/Band.h"
#include "dsp/BandAudition.h"
#include "dsp/BandChainKernel.h"
#include "dsp/BandSnapshot.h"
#include "dsp/BiquadSection.h"
#include "dsp/LinearPhaseEngine.h"
#include "dsp/PeakMeter.h"
#include "dsp/SpectrumAnalyzer.h"
#include "dsp/TripleBuffer.h"
#include "plugin/ParameterRefs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

// The latency of a new processing mode reaches the host from a message-thread
// timer: triggering an AsyncUpdater from the audio thread would post a message
// under the message queue's lock.
class QuorvelEQAudioProcessor final : public juce::AudioProcessor, private juce::Timer
{
public:
    QuorvelEQAudioProcessor();
    ~QuorvelEQAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // Saved state, A/B banks, undo/redo, reset and solo (message thread).
    void ensureABBanks();
    void pushUndoSnapshot (const juce::ValueTree& tree);
    void recordUndoSnapshot();
    bool undo();
    bool redo();
    void setABSlot (int index);
    void resetToDefaults();
    void setSoloBand (int index) noexcept;

    // Message thread, lock-free: an editor opening and closing. The analysers
    // and meters run, and every band is published every block, only while an
    // editor is open; each opening starts them afresh at the next block.
    void editorOpened() noexcept;
    void editorClosed() noexcept;

    // Message thread: the newest complete snapshot of a band. It follows the
    // band's settings whether or not an editor is open.
    const BandSnapshot& readBandSnapshot (int band) noexcept;
    // Message thread: the spectra and meters of the current opening; until
    // the audio thread has started them, the analysers' floor and the meters'.
    const SpectrumAnalyzer::Display& readSpectrum (int channel) noexcept;
    double getAnalyzerSampleRate() const noexcept { return analyzer.getSampleRate(); }
    float getInputPeakDb() const noexcept { return readMeter (inputMeter); }
    float getOutputPeakDb() const noexcept { return readMeter (outputMeter); }

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int> selectedBand { 0 };
    std::atomic<int> soloBand { -1 };
    std::atomic<int> abSlot { 0 };

    // Audio-thread objects, public for tests and benchmarks only; the editor
    // reads the published snapshots above instead.
    std::vector<Band> bands;
    SpectrumAnalyzer analyzer;
    KernelPath kernelPath = fastestKernelPath();

    // Read-only views for tests of the state operations.
    const std::deque<juce::ValueTree>& getUndoHistory() const noexcept { return undoHistory; }
    const std::deque<juce::ValueTree>& getRedoHistory() const noexcept { return redoHistory; }
    const juce::ValueTree& getBank (int index) const noexcept { return index == 0 ? bankA : bankB; }

private:
    void timerCallback() override;

    void processPart (juce::AudioBuffer<float>& buffer) noexcept;
    bool followEditor() noexcept;
    bool telemetryIsCurrent() const noexcept;
    float readMeter (const PeakMeter& meter) const noexcept;
    void updateBandsFromParameters() noexcept;
    void updateAnalyzerOptions() noexcept;
    void updateProcessingMode (ProcessingMode mode) noexcept;
    void copyInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    bool needsDryCopy (int solo) const noexcept;
    // False when it left the block exactly as it was.
    bool processBandChain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void applyNaturalPhase (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void processLinearPhase (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void saturationPass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // Runs one of the auto gain's power averages over a block and returns
    // the block's energy.
    double averagePower (double& average, const float* left, const float* right, int numSamples) const noexcept;
    void measureAutoGain (const juce::AudioBuffer<float>& buffer, int numSamples, double blockEnergy, bool outputIsInput) noexcept;
    void processAudition (juce::AudioBuffer<float>& buffer, int numSamples, int solo) noexcept;
    void delayInputCopy (int numSamples) noexcept;
    void applyOutputGain (juce::AudioBuffer<float>& buffer, int numSamples, double mixStart, double mixEnd) noexcept;
    void applyPhaseAndPan (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    std::uint32_t enabledBands() const noexcept;
    void publishBands (std::uint32_t which) noexcept;
    void recoverNonFiniteBands() noexcept;
    void installState (const juce::ValueTree& tree);

    ParameterRefs params;

    std::deque<juce::ValueTree> undoHistory, redoHistory;
    juce::ValueTree bankA, bankB;

    LinearPhaseEngine linearPhase;
    std::array<BiquadSection, 2> naturalPhaseAllPass;
    double naturalPhaseSampleRate = 0.0;

    PeakMeter inputMeter, outputMeter;
    BandAudition audition;
    std::array<TripleBuffer<BandSnapshot>, numBands> bandSnapshots;
    static constexpr std::uint32_t allBands = ParameterRefs::allBands;
    // One bit per band to publish at the end of the block: those that took
    // new settings, and all of them on an editor's opening.
    std::uint32_t bandsTaken = 0;

    // Editor presence: how many are open, how many openings there have been,
    // and the opening whose telemetry the audio thread has started (written
    // by the audio thread, which also keeps its own copy).
    std::atomic<int> openEditors { 0 };
    std::atomic<std::uint32_t> editorOpenings { 0 }, startedOpening { 0 };
    std::uint32_t followedOpening = 0;
    SpectrumAnalyzer::Display floorSpectrum {};

    std::atomic<int> pendingLatency { 0 };
    double currentSampleRate = 48000.0;
    int maximumBlockSize = 0;
    juce::AudioBuffer<float> preBuffer, auditionDelay;
    int auditionDelayIndex = 0;
    ProcessingMode lastProcessingMode = ProcessingMode::ZeroLatency;

    double inputPower = 0.0, outputPower = 0.0;
    double autoGainTarget = 1.0, autoGainSmoothed = 1.0;
    double powerCoeff = 0.0, autoGainCoeff = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelEQAudioProcessor)
};
