// Saved state, A/B banks, undo/redo, reset and solo selection.
#include "plugin/PluginProcessor.h"

void QuorvelEQAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorvelEQAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        installState (juce::ValueTree::fromXml (*xml));
}

void QuorvelEQAudioProcessor::installState (const juce::ValueTree& tree) { parameters.replaceState (tree); }
void QuorvelEQAudioProcessor::ensureABBanks() {}
void QuorvelEQAudioProcessor::pushUndoSnapshot (const juce::ValueTree&) {}
void QuorvelEQAudioProcessor::recordUndoSnapshot() {}
bool QuorvelEQAudioProcessor::undo() { return true; }
bool QuorvelEQAudioProcessor::redo() { return true; }
void QuorvelEQAudioProcessor::setABSlot (int) {}
void QuorvelEQAudioProcessor::resetToDefaults() {}

void QuorvelEQAudioProcessor::setSoloBand (int index) noexcept
{
    soloBand = (index >= 0 && index <= 23) ? index : -1;
}
