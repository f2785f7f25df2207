// Saved state, A/B banks, undo/redo, reset and solo selection.
#include "plugin/PluginProcessor.h"
#include "plugin/WellFormedXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace
{
const juce::Identifier abSlotId { "quorvelABSlot" };
const juce::Identifier abOtherId { "quorvelABOther" };
const juce::Identifier paramType { "PARAM" }, idId { "id" }, valueId { "value" };
constexpr size_t maxUndoEntries = 64;

// A saved slot is clamped, so any number of digits must read without
// overflowing: values beyond the 64-bit range saturate.
int readSlot (const juce::var& attribute)
{
    const auto whole = attribute.toString().toStdString();
    const auto text = whole.substr (std::min (whole.size(), whole.find_first_not_of (" \t\r\n")));
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    juce::ignoreUnused (end);
    if (error == std::errc::result_out_of_range)
        value = text.front() == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    else if (error != std::errc())
        value = 0;
    return value <= 0 ? 0 : 1;
}

// The framework's XML parser recurses once per nesting level, so a corrupt
// state nested deeply enough overflows the stack of the host's thread.
// Nesting cannot exceed the number of element tags; a saved state holds one
// per parameter plus the root, so anything far beyond that is not ours.
bool hasTooManyElements (const char* text, size_t size)
{
    constexpr int maxElements = 2048;
    int elements = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '!' && text[i + 1] != '?' && ++elements > maxElements)
            return true;
    return false;
}

// The framework's parser steps over multi-byte sequences without checking
// their continuation bytes, so a lead byte before the terminating zero
// carries it past the end of the data. Its own validity check has the same
// gap, hence this strict one (RFC 3629), up to the first zero byte.
bool isValidUtf8 (const char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < size;)
    {
        const unsigned lead = bytes[i];
        if (lead == 0)
            return true;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        unsigned low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (extra >= size - i)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = bytes[i + k];
            if (next < (k == 1 ? low : 0x80u) || next > (k == 1 ? high : 0xbfu))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// A state cut short still parses as far as it goes (the framework's parser
// is lenient), and would load as a state that mentions only some settings
// or none: only a complete document counts.
bool isParseableText (const char* text, size_t size)
{
    return isValidUtf8 (text, size) && ! hasTooManyElements (text, size) && isWellFormedXml (text, size);
}

// Checks the text exactly as getXmlFromBinary will cut it from the data.
bool isParseableState (const void* data, int size)
{
    if (size <= 8)
        return true; // refused by the framework itself
    const auto* bytes = static_cast<const char*> (data);
    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    const int textSize = std::min (size - 8, storedLength);
    return textSize <= 0 || isParseableText (bytes + 8, static_cast<size_t> (textSize));
}

// The parser keeps repeated attributes and the tree reads the first while
// its XML writer keeps the last, so a state naming "value" twice would load
// one setting and save another. Only the first of each name is kept.
void keepFirstOfRepeatedProperties (juce::ValueTree tree)
{
    std::set<const void*> seen;
    bool repeated = false;
    for (int i = 0; i < tree.getNumProperties() && ! repeated; ++i)
        repeated = ! seen.insert (tree.getPropertyName (i).getCharPointer().getAddress()).second;

    if (repeated)
    {
        std::vector<std::pair<juce::Identifier, juce::var>> properties;
        seen.clear();
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (seen.insert (name.getCharPointer().getAddress()).second)
                properties.emplace_back (name, tree[name]);
        }
        tree.removeAllProperties (nullptr);
        for (const auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfRepeatedProperties (child);
}

// Locale-independent: hosts may switch the C locale's decimal separator.
bool isFiniteNumber (const juce::String& text)
{
    const auto s = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && std::isfinite (value);
}

// A "PARAM" child whose value is not a finite number would set its
// parameter to whatever the text happens to convert to (NaN included); it
// takes the parameter's current value instead, so the load leaves it as is.
void mendMalformedValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
        if (child.hasProperty (valueId) && ! isFiniteNumber (child[valueId].toString()))
            if (const auto* current = parameters.getRawParameterValue (child[idId].toString()))
                child.setProperty (valueId, current->load(), nullptr);
}
// True if some "PARAM" child names a parameter of ours with a number it can take.
bool mentionsAnyParameter (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& child : tree)
        if (child.hasType (paramType) && parameters.getParameter (child[idId].toString()) != nullptr && child.hasProperty (valueId)
            && isFiniteNumber (child[valueId].toString()))
            return true;
    return false;
}

// The tree with a "PARAM" child, holding the value in `values`, for every
// parameter it does not mention with a value.
juce::ValueTree completedFrom (const juce::ValueTree& tree, const juce::ValueTree& values)
{
    auto complete = tree.createCopy();
    std::set<juce::String> mentioned;
    for (const auto& child : complete)
        if (child.hasType (paramType) && child.hasProperty (valueId))
            mentioned.insert (child[idId].toString());
    for (const auto& child : values)
        if (child.hasType (paramType) && mentioned.count (child[idId].toString()) == 0)
        {
            auto existing = complete.getChildWithProperty (idId, child[idId]);
            if (existing.isValid() && existing.hasType (paramType))
                existing.setProperty (valueId, child[valueId], nullptr);
            else
                complete.appendChild (child.createCopy(), nullptr);
        }
    return complete;
}
} // namespace

void QuorvelEQAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (! bankA.isValid())
        bankA = state.createCopy();
    if (! bankB.isValid())
        bankB = state.createCopy();

    const auto& other = abSlot == 0 ? bankB : bankA;
    state.setProperty (abSlotId, abSlot.load(), nullptr);
    state.setProperty (abOtherId, other.isValid() ? other.toXmlString() : juce::String(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorvelEQAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isParseableState (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    // A state with no usable setting at all is not one of ours.
    if (! mentionsAnyParameter (tree, parameters))
        return;
    const int slot = readSlot (tree[abSlotId]);

    juce::ValueTree other;
    const auto otherText = tree[abOtherId].toString();
    if (isParseableText (otherText.toRawUTF8(), std::strlen (otherText.toRawUTF8())))
        if (const auto otherXml = juce::parseXML (otherText))
            if (otherXml->hasTagName (parameters.state.getType()))
                other = juce::ValueTree::fromXml (*otherXml);
    if (other.isValid() && ! mentionsAnyParameter (other, parameters))
        other = {};

    for (auto* loaded : { &tree, &other })
    {
        keepFirstOfRepeatedProperties (*loaded);
        loaded->removeProperty (abSlotId, nullptr);
        loaded->removeProperty (abOtherId, nullptr);
        mendMalformedValues (*loaded, parameters);
    }

    installState (tree);
    abSlot = slot;

    auto& active = slot == 0 ? bankA : bankB;
    auto& inactive = slot == 0 ? bankB : bankA;
    active = parameters.copyState();
    // The other bank keeps, like the live settings, what it does not mention.
    inactive = other.isValid() ? completedFrom (other, active) : active.createCopy();
}

// The framework's replaceState returns every parameter the tree does not
// mention to its default; those keep their current values instead.
void QuorvelEQAudioProcessor::installState (const juce::ValueTree& tree)
{
    parameters.replaceState (completedFrom (tree, parameters.copyState()));
}

void QuorvelEQAudioProcessor::ensureABBanks()
{
    if (bankA.isValid() && bankB.isValid())
        return;

    const auto state = parameters.copyState();
    if (! bankA.isValid())
        bankA = state.createCopy();
    if (! bankB.isValid())
        bankB = state.createCopy();
}

void QuorvelEQAudioProcessor::pushUndoSnapshot (const juce::ValueTree& tree)
{
    redoHistory.clear();
    if (! undoHistory.empty() && tree.toXmlString() == undoHistory.back().toXmlString())
        return;

    undoHistory.push_back (tree.createCopy());
    if (undoHistory.size() > maxUndoEntries)
        undoHistory.pop_front();
}

void QuorvelEQAudioProcessor::recordUndoSnapshot() { pushUndoSnapshot (parameters.copyState()); }

// The newest undo entry is the state in force; undo returns to the one
// recorded before it. With one entry or none the state stays as it is.
bool QuorvelEQAudioProcessor::undo()
{
    if (undoHistory.size() > 1)
    {
        redoHistory.push_back (std::move (undoHistory.back()));
        undoHistory.pop_back();
        installState (undoHistory.back().createCopy());
    }
    return parameters.state.isValid();
}

bool QuorvelEQAudioProcessor::redo()
{
    if (! redoHistory.empty())
    {
        undoHistory.push_back (std::move (redoHistory.back()));
        redoHistory.pop_back();
        installState (undoHistory.back().createCopy());
    }
    return parameters.state.isValid();
}

void QuorvelEQAudioProcessor::setABSlot (int index)
{
    ensureABBanks();
    const int slot = juce::jlimit (0, 1, index);
    if (slot == abSlot)
        return;

    recordUndoSnapshot();
    (abSlot == 0 ? bankA : bankB) = parameters.copyState();
    abSlot = slot;
    installState ((slot == 0 ? bankA : bankB).createCopy());
}

void QuorvelEQAudioProcessor::resetToDefaults()
{
    ensureABBanks();
    recordUndoSnapshot();

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    selectedBand = 0;
    soloBand = -1;
}

void QuorvelEQAudioProcessor::setSoloBand (int index) noexcept { soloBand = (index >= 0 && index < numBands) ? index : -1; }
