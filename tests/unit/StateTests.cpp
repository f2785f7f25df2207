/*
 * Exercises how an equaliser processor saves and loads its settings, keeps two banks, undoes,
 * resets and solos, with every test working on its own local instances. The helpers in the unnamed
 * namespace build or alter the binary state container byte by byte, so loads can be fed damaged
 * headers and edited XML as well as real saves. A typical test changes a source instance, passes
 * its saved block to another one and compares plain values. The bank and undo tests depend on call
 * order, because a switch or reset records the live settings before replacing them.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace stateTest;

namespace
{
// First four bytes of a saved block, read as little-endian. The first test below checks it against
// a real save, so the hand-made headers can rely on it.
constexpr juce::uint32 magic = 0x21324356;

// Does no bounds check: the block must hold at least offset + 4 bytes.
juce::uint32 readUint32 (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// Overwrites four bytes in place and never grows the block, so offset + 4 must lie within it.
void writeUint32 (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + offset;
    // Lowest byte first, whatever the host's byte order: 100 is stored as 64 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<juce::uint8> (value >> (8 * i));
}

// A container around arbitrary bytes, as copyXmlToBinary lays it out.
juce::MemoryBlock container (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (static_cast<int> (magic));
    out.writeInt (static_cast<int> (text.size()) + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    // The stream allocates ahead as it grows; flushing cuts the block back to the bytes written
    // before it is returned.
    out.flush();
    return block;
}

// Gives null when the framework can't recover a document from the block, so callers that expect
// one must check or use only good saves.
std::unique_ptr<juce::XmlElement> element (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Goes through the framework's own writer, so a document edited in a test gets a correct header
// and length again.
juce::MemoryBlock encode (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// An invalid tree, such as a bank that has not been filled, becomes an empty string, so two
// unfilled banks compare equal.
juce::String treeText (const juce::ValueTree& tree) { return tree.isValid() ? tree.toXmlString() : juce::String(); }

// Everything a load could change, to show that a bad one changed nothing.
struct Observed
{
    std::vector<float> values;
    int slot;
    // Kept as text because a ValueTree is a shared handle: a stored tree would change along with
    // the processor's and hide the difference.
    juce::String bankA, bankB;
    // Only the number of entries is compared, not what they contain.
    size_t undoEntries, redoEntries;

    explicit Observed (const QuorvelEQAudioProcessor& p) :
        values (allValues (p)),
        slot (p.abSlot),
        bankA (treeText (p.getBank (0))),
        bankB (treeText (p.getBank (1))),
        undoEntries (p.getUndoHistory().size()),
        redoEntries (p.getRedoHistory().size())
    {
    }

    // Compares floats exactly, without the tolerance of sameValues, so even a load that rewrites a
    // value with a tiny rounding change is noticed.
    bool operator== (const Observed&) const = default;
};
} // namespace

TEST (StateSave, FreshStateIsOneLineXmlWithTwoExtraAttributes)
{
    QuorvelEQAudioProcessor p;
    const auto block = save (p);

    // Guards the indexing below: the two 4-byte header fields and the closing zero already take 9
    // bytes, so text needs more than that.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (readUint32 (block, 0), magic);
    // The stored length counts the text alone, without the 8 header bytes and the closing zero.
    EXPECT_EQ (readUint32 (block, 4), block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
    // The other bank's text does contain line breaks, so this also shows that they are escaped
    // inside the attribute.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = element (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QUORVEL_EQ_PARAMS"));
    EXPECT_EQ (xml->getNumChildElements(), numParameters);
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasTagName ("PARAM"));
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getStringAttribute ("quorvelABSlot"), "0");

    // The other bank is a complete document in the default text form, holding the same defaults.
    const auto other = xml->getStringAttribute ("quorvelABOther");
    EXPECT_TRUE (other.startsWith ("<?xml"));
    EXPECT_TRUE (other.contains ("\r\n"));
    const auto otherXml = juce::parseXML (other);
    ASSERT_NE (otherXml, nullptr);
    // With the two extra attributes removed, the live document and the embedded bank should be
    // equivalent trees.
    auto stripped = juce::ValueTree::fromXml (*xml);
    stripped.removeProperty ("quorvelABSlot", nullptr);
    stripped.removeProperty ("quorvelABOther", nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*otherXml).isEquivalentTo (stripped));

    QuorvelEQAudioProcessor q;
    // Moves q away from the defaults first; otherwise a load that did nothing would pass as well.
    setPlain (q, "b3_gain", 7.0f);
    load (q, block);
    EXPECT_TRUE (sameValues (q, allValues (p)));
    EXPECT_EQ (q.abSlot, 0);
}

TEST (StateSave, ChangedInstanceRoundTripsExactly)
{
    QuorvelEQAudioProcessor p;
    randomise (p, 20261220);
    const auto values = allValues (p);
    // A full count shows that allValues skipped no parameter. sameValues uses positions in that
    // list as indices into getParameters, so a gap would report wrong names.
    ASSERT_EQ (values.size(), static_cast<size_t> (numParameters));

    QuorvelEQAudioProcessor q;
    load (q, save (p));
    // Exact equality is deliberate here, where most tests allow the small tolerance of sameValues.
    EXPECT_EQ (allValues (q), values);

    // Loading is not cumulative: a second save of the loaded instance is the same document.
    EXPECT_EQ (element (save (q))->toString(), element (save (p))->toString());
}

TEST (StateSave, BankBRoundTripsWithItsSlotAndTheOtherBank)
{
    QuorvelEQAudioProcessor p;
    setPlain (p, "b1_gain", 5.0f);
    setPlain (p, "b1_enabled", 1.0f);
    const auto settingsA = allValues (p);
    // This first switch copies the live settings into both banks, so B starts with b1_enabled on
    // and differs from A only by the two edits that follow.
    p.setABSlot (1);
    setPlain (p, "b1_gain", -9.0f);
    setPlain (p, "b7_freq", 120.0f);
    const auto settingsB = allValues (p);

    QuorvelEQAudioProcessor q;
    load (q, save (p));
    EXPECT_EQ (q.abSlot, 1);
    EXPECT_TRUE (sameValues (q, settingsB));
    q.setABSlot (0);
    EXPECT_TRUE (sameValues (q, settingsA));
    // Leaving B stored its live settings again, so coming back also checks that the loaded bank
    // survives a round of switching.
    q.setABSlot (1);
    EXPECT_TRUE (sameValues (q, settingsB));
}

TEST (StateLoad, UnusableOtherBankMakesBothBanksTheLoadedSettings)
{
    QuorvelEQAudioProcessor source;
    setPlain (source, "b2_freq", 3000.0f);
    source.setABSlot (1);
    // The save is now in slot 1 with 80 Hz live, while 3000 Hz exists only in the other-bank
    // attribute that the loop below replaces.
    setPlain (source, "b2_freq", 80.0f);
    const auto saved = element (save (source));

    // A correct root name followed by 100000 unclosed elements, so it is the nesting and not the
    // root that makes this text unusable.
    const auto deep = "<QUORVEL_EQ_PARAMS>" + juce::String::repeatedString ("<a>", 100000);
    for (const auto& other :
         { juce::String(), juce::String ("not <xml"), juce::String ("<?xml version=\"1.0\"?>\r\n<SOMETHING_ELSE/>"), deep })
    {
        // Shortened so that a failure does not print the several hundred thousand characters of
        // the deep case.
        SCOPED_TRACE (other.substring (0, 60).toStdString());
        auto xml = std::make_unique<juce::XmlElement> (*saved);
        xml->setAttribute ("quorvelABOther", other);

        QuorvelEQAudioProcessor p;
        load (p, encode (*xml));
        EXPECT_FLOAT_EQ (plain (p, "b2_freq"), 80.0f);
        EXPECT_EQ (p.abSlot, 1);
        const auto live = p.parameters.copyState().toXmlString();
        // Bank A must not keep an empty or half-read tree: it takes the live settings, as bank B
        // does.
        EXPECT_EQ (treeText (p.getBank (0)), live);
        EXPECT_EQ (treeText (p.getBank (1)), live);
        // Both attributes belong to the saved document only and must not stay behind in the live
        // tree after a load.
        EXPECT_FALSE (p.parameters.state.hasProperty ("quorvelABOther"));
        EXPECT_FALSE (p.parameters.state.hasProperty ("quorvelABSlot"));
    }
}

TEST (StateLoad, SlotIsClamped)
{
    QuorvelEQAudioProcessor source;
    const auto saved = element (save (source));

    // Text without a number counts as 0. Numbers too long for an int must still end on the side of
    // their sign, 1 or 0, and not wrap round.
    const std::vector<std::pair<juce::String, int>> cases {
        { "7", 1 },
        { "-3", 0 },
        { "1", 1 },
        { "0", 0 },
        { "", 0 },
        { "banana", 0 },
        { "99999999999999999999999", 1 },
        { "-2147483648", 0 },
        { "-99999999999999999999999", 0 },
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text.toStdString());
        auto xml = std::make_unique<juce::XmlElement> (*saved);
        xml->setAttribute ("quorvelABSlot", text);
        QuorvelEQAudioProcessor p;
        // Starts in the opposite slot, for example 0 when 1 is expected, so the result can only
        // come from the load.
        p.setABSlot (1 - expected);
        load (p, encode (*xml));
        EXPECT_EQ (p.abSlot, expected);
    }

    // Absent counts as A.
    auto xml = std::make_unique<juce::XmlElement> (*saved);
    xml->removeAttribute ("quorvelABSlot");
    QuorvelEQAudioProcessor p;
    // Starts in B, so ending in A shows that the missing attribute was treated as 0 and the old
    // slot was not kept.
    p.setABSlot (1);
    load (p, encode (*xml));
    EXPECT_EQ (p.abSlot, 0);
}

TEST (StateLoad, BadInputChangesNothing)
{
    QuorvelEQAudioProcessor source;
    setPlain (source, "b0_gain", 12.0f);
    const auto good = save (source);

    // Copies the good save and changes only its length field at byte 4, leaving magic and text
    // intact.
    const auto withLength = [&] (juce::uint32 length)
    {
        auto block = good;
        writeUint32 (block, 4, length);
        return block;
    };
    const auto randomBytes = [] (size_t size, bool withHeader)
    {
        juce::MemoryBlock block (size);
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        juce::Random random (7);
        random.fillBitsRandomly (block.getData(), block.getSize());
        // A matching magic and length get the data past the header checks, so the refusal has to
        // come from reading the text.
        if (withHeader)
        {
            writeUint32 (block, 0, magic);
            writeUint32 (block, 4, static_cast<juce::uint32> (size - 9));
        }
        return block;
    };

    // Each block is built by a function when its turn comes, so the two 10 MB blocks are not held
    // in memory together.
    const std::vector<std::pair<const char*, std::function<juce::MemoryBlock()>>> cases {
        { "empty", [] { return juce::MemoryBlock(); } },
        { "eight bytes", [&] { return juce::MemoryBlock (good.getData(), 8); } },
        { "wrong magic",
          [&]
          {
              auto b = good;
              static_cast<char*> (b.getData())[0] ^= 1;
              return b;
          } },
        { "length zero", [&] { return withLength (0); } },
        { "length minus one", [&] { return withLength (0xffffffffu); } },
        { "length most negative", [&] { return withLength (0x80000000u); } },
        { "length cuts the text", [&] { return withLength (100); } },
        { "data cut short", [&] { return juce::MemoryBlock (good.getData(), good.getSize() / 2); } },
        { "not xml", [] { return container ("hello, not a document"); } },
        { "another root", [] { return container ("<OTHER_ROOT><PARAM id=\"b0_gain\" value=\"3\"/></OTHER_ROOT>"); } },
        { "overlong UTF-8",
          [] { return container ("<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"3\" x=\"\xc0\xaf\"/></QUORVEL_EQ_PARAMS>"); } },
        { "UTF-8 cut by the end", [] { return container ("<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"3\"/>\xe1"); } },
        { "nested too deeply to parse",
          [] { return container (("<QUORVEL_EQ_PARAMS>" + juce::String::repeatedString ("<a>", 200000)).toStdString()); } },
        { "10 MB random", [&] { return randomBytes (10 << 20, false); } },
        { "10 MB random after a header", [&] { return randomBytes (10 << 20, true); } },
    };

    QuorvelEQAudioProcessor p;
    randomise (p, 99);
    p.setABSlot (1);
    // Edited after the switch, so the live settings differ from both stored banks and there is
    // already an undo entry. A load that swapped or refilled any of them would show up.
    setPlain (p, "b5_q", 4.0f);
    const Observed before (p);

    // All cases share one instance and one snapshot, so damage done by one case also fails the
    // later ones; the first failing name is the one to look at.
    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        const auto block = make();
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_TRUE (Observed (p) == before);
    }
}

TEST (StateLoad, StoredLengthBeyondTheDataIsCutToTheData)
{
    QuorvelEQAudioProcessor source;
    setPlain (source, "b0_gain", 12.0f);
    auto block = save (source);
    // Four times the block size is still positive as a signed int, so the text is read up to the
    // end of the data. The lengths with the top bit set in the previous test are negative that way
    // and are refused.
    writeUint32 (block, 4, static_cast<juce::uint32> (block.getSize() * 4));

    QuorvelEQAudioProcessor p;
    load (p, block);
    EXPECT_FLOAT_EQ (plain (p, "b0_gain"), 12.0f);
}

TEST (StateLoad, UnknownIdsAndMalformedValuesAreIgnored)
{
    QuorvelEQAudioProcessor p;
    // Values away from the defaults, so that a malformed entry which reset its parameter would be
    // told apart from one that was ignored.
    setPlain (p, "b0_gain", 6.0f);
    setPlain (p, "b0_freq", 500.0f);
    setPlain (p, "b0_q", 2.0f);
    setPlain (p, "outputGain", -4.0f);

    setPlain (p, "b3_gain", 5.0f);

    // Only b1_gain and the first of b2_gain's values are usable. A parameter the document does not mention
    // (b3_gain) keeps its value.
    const auto text = "<QUORVEL_EQ_PARAMS>"
                      "<PARAM id=\"b0_gain\" value=\"loud\"/>"
                      "<PARAM id=\"b0_freq\" value=\"nan\"/>"
                      "<PARAM id=\"b0_q\" value=\"1e999\"/>"
                      "<PARAM id=\"outputGain\" value=\"2.5dB\"/>"
                      "<PARAM id=\"b99_freq\" value=\"5\"/>"
                      "<PARAM id=\"b1_gain\" value=\"-3.5\"/>"
                      "<PARAM id=\"b2_gain\" value=\"1.5\" value=\"9\"/>"
                      "</QUORVEL_EQ_PARAMS>";
    load (p, container (text));

    EXPECT_FLOAT_EQ (plain (p, "b0_gain"), 6.0f);
    EXPECT_FLOAT_EQ (plain (p, "b0_freq"), 500.0f);
    EXPECT_FLOAT_EQ (plain (p, "b0_q"), 2.0f);
    EXPECT_FLOAT_EQ (plain (p, "outputGain"), -4.0f);
    EXPECT_FLOAT_EQ (plain (p, "b1_gain"), -3.5f);
    EXPECT_FLOAT_EQ (plain (p, "b3_gain"), 5.0f);
    EXPECT_FLOAT_EQ (plain (p, "b2_gain"), 1.5f);
    EXPECT_EQ (p.parameters.getParameter ("b99_freq"), nullptr);

    // The installed tree still covers every parameter, so the next save is complete.
    QuorvelEQAudioProcessor q;
    // As b3_gain shows, a parameter missing from a document keeps its value. Random values in q
    // would therefore expose any gap in the save.
    randomise (q, 5);
    load (q, save (p));
    EXPECT_TRUE (sameValues (q, allValues (p)));
}

TEST (StateLoad, LoadingLeavesHistoriesSelectionAndSolo)
{
    QuorvelEQAudioProcessor p;
    // Each of the two switches records an entry and the undo moves the newer one to redo, which
    // leaves one entry in each history.
    p.setABSlot (1);
    setPlain (p, "b0_gain", 3.0f);
    p.setABSlot (0);
    p.undo();
    p.selectedBand = 5;
    p.setSoloBand (9);
    ASSERT_EQ (p.getUndoHistory().size(), 1u);
    ASSERT_EQ (p.getRedoHistory().size(), 1u);
    // Taken as text, since a copied ValueTree would share its data with the entry and follow any
    // change to it.
    const auto undoText = p.getUndoHistory().back().toXmlString();
    const auto redoText = p.getRedoHistory().back().toXmlString();

    QuorvelEQAudioProcessor source;
    randomise (source, 3);
    load (p, save (source));
    EXPECT_TRUE (sameValues (p, allValues (source)));
    ASSERT_EQ (p.getUndoHistory().size(), 1u);
    ASSERT_EQ (p.getRedoHistory().size(), 1u);
    EXPECT_EQ (p.getUndoHistory().back().toXmlString(), undoText);
    EXPECT_EQ (p.getRedoHistory().back().toXmlString(), redoText);
    EXPECT_EQ (p.selectedBand, 5);
    EXPECT_EQ (p.soloBand, 9);
}

TEST (StateBanks, SwitchingStoresTheLiveSettingsAndShowsTheOtherBank)
{
    QuorvelEQAudioProcessor p;
    const auto defaults = allValues (p);
    setPlain (p, "b4_gain", 8.0f);
    const auto settingsA = allValues (p);

    // The first switch fills both banks from the live settings, so B starts as a copy of A.
    p.setABSlot (1);
    EXPECT_EQ (p.abSlot, 1);
    EXPECT_TRUE (sameValues (p, settingsA));
    setPlain (p, "b4_gain", -2.0f);
    const auto settingsB = allValues (p);

    // Slots outside 0 to 1 are clamped: -4 selects A and 9 below selects B.
    p.setABSlot (-4);
    EXPECT_EQ (p.abSlot, 0);
    EXPECT_TRUE (sameValues (p, settingsA));
    p.setABSlot (9);
    EXPECT_EQ (p.abSlot, 1);
    EXPECT_TRUE (sameValues (p, settingsB));

    // Edits made in a bank are kept when leaving it.
    setPlain (p, "b4_gain", 1.0f);
    p.setABSlot (0);
    // b4_gain was the only change made in A, so setting it back to 0 brings the whole bank to the
    // defaults.
    setPlain (p, "b4_gain", 0.0f);
    EXPECT_TRUE (sameValues (p, defaults));
    p.setABSlot (1);
    EXPECT_FLOAT_EQ (plain (p, "b4_gain"), 1.0f);
}

TEST (StateUndo, SameSlotTwiceRecordsOneEntry)
{
    QuorvelEQAudioProcessor p;
    p.setABSlot (1);
    p.setABSlot (1);
    // 5 is clamped to 1, the slot already active, so like the repeated 1 it records nothing.
    p.setABSlot (5);
    EXPECT_EQ (p.getUndoHistory().size(), 1u);
}

TEST (StateUndo, SwitchEditSwitchBackUndoesAndRedoes)
{
    QuorvelEQAudioProcessor p;
    setPlain (p, "b0_freq", 250.0f);
    const auto before = allValues (p);
    p.setABSlot (1);
    setPlain (p, "b0_freq", 8000.0f);
    const auto editedB = allValues (p);
    p.setABSlot (0);

    // The entries are the settings before each switch: 250 Hz, then 8000 Hz. Undo moves the newest
    // to redo and installs the one below it, and redo puts it back.
    ASSERT_EQ (p.getUndoHistory().size(), 2u);
    EXPECT_TRUE (p.undo());
    EXPECT_TRUE (sameValues (p, before));
    EXPECT_TRUE (p.redo());
    EXPECT_TRUE (sameValues (p, editedB));

    // Nothing further to redo: the settings stay.
    EXPECT_TRUE (p.redo());
    EXPECT_TRUE (sameValues (p, editedB));
}

TEST (StateUndo, ResetsWithEditsBetweenUndoToTheFirstRecording)
{
    QuorvelEQAudioProcessor p;
    p.resetToDefaults();
    const auto defaults = allValues (p);
    // The only entry is the base of the history: undo still returns true but neither removes it
    // nor fills redo.
    EXPECT_TRUE (p.undo());
    EXPECT_TRUE (sameValues (p, defaults));
    EXPECT_TRUE (p.getRedoHistory().empty());

    setPlain (p, "b0_gain", 4.0f);
    const auto first = allValues (p);
    p.resetToDefaults();
    setPlain (p, "b1_gain", -4.0f);
    const auto second = allValues (p);
    p.resetToDefaults();
    EXPECT_TRUE (sameValues (p, defaults));

    // History: defaults (the fresh reset), first, second.
    ASSERT_EQ (p.getUndoHistory().size(), 3u);
    // The defaults left by the last reset were not recorded, so undo goes from them straight to
    // first, passing over second, which only redo brings back.
    p.undo();
    EXPECT_TRUE (sameValues (p, first));
    p.redo();
    EXPECT_TRUE (sameValues (p, second));
}

TEST (StateUndo, HistoryKeepsSixtyFourAndAnyRecordClearsRedo)
{
    QuorvelEQAudioProcessor p;
    for (int i = 0; i < 70; ++i)
    {
        // i % 24 differs from the value before it at every step, even from 23 to 0, so no switch
        // meets a state that is already the newest entry. All 70 record, and 64 remain.
        setPlain (p, "b0_gain", static_cast<float> (i % 24));
        p.setABSlot ((i + 1) % 2);
    }
    EXPECT_EQ (p.getUndoHistory().size(), 64u);

    p.undo();
    p.undo();
    ASSERT_EQ (p.getRedoHistory().size(), 2u);
    // Makes the live settings differ from the entry just installed, so this call records a new
    // entry as well as clearing redo.
    setPlain (p, "b3_q", 5.0f);
    p.recordUndoSnapshot();
    EXPECT_TRUE (p.getRedoHistory().empty());

    // The state in force is not recorded again, but redo is still cleared.
    p.undo();
    const auto entries = p.getUndoHistory().size();
    p.recordUndoSnapshot();
    EXPECT_EQ (p.getUndoHistory().size(), entries);
    EXPECT_TRUE (p.getRedoHistory().empty());
}

TEST (StateUndo, RecordingAfterEachEditLetsUndoStepBack)
{
    QuorvelEQAudioProcessor p;
    // Records the untouched settings as a base; without it the second undo below would have no
    // entry to return to.
    p.recordUndoSnapshot();
    setPlain (p, "b2_gain", 3.0f);
    p.recordUndoSnapshot();
    const auto firstEdit = allValues (p);
    setPlain (p, "b2_gain", 9.0f);
    p.recordUndoSnapshot();

    ASSERT_EQ (p.getUndoHistory().size(), 3u);
    // Reads the entry's own tree, which shows that recording first brings the tree up to date with
    // the parameter values.
    EXPECT_FLOAT_EQ (static_cast<float> (p.getUndoHistory().back().getChildWithProperty ("id", "b2_gain")["value"]), 9.0f);
    p.undo();
    EXPECT_TRUE (sameValues (p, firstEdit));
    p.undo();
    EXPECT_FLOAT_EQ (plain (p, "b2_gain"), 0.0f);

    // Edits after installing an entry do not reach back into the history,
    // even once they are written into the live tree (saving does that).
    setPlain (p, "b2_gain", -1.0f);
    save (p);
    p.redo();
    EXPECT_TRUE (sameValues (p, firstEdit));
    // The default entry was installed when b2_gain was set to -1. Reading 0 again shows that
    // installing gives the live state its own copy of the entry.
    p.undo();
    EXPECT_FLOAT_EQ (plain (p, "b2_gain"), 0.0f);
}

TEST (StateReset, EverythingReturnsToDefaults)
{
    QuorvelEQAudioProcessor fresh;
    QuorvelEQAudioProcessor p;
    randomise (p, 11);
    const auto changed = allValues (p);
    p.selectedBand = 7;
    p.setSoloBand (3);

    p.resetToDefaults();
    EXPECT_TRUE (sameValues (p, allValues (fresh)));
    EXPECT_EQ (p.selectedBand, 0);
    EXPECT_EQ (p.soloBand, -1);
    EXPECT_TRUE (p.getBank (0).isValid());
    EXPECT_TRUE (p.getBank (1).isValid());
    // With a single entry there is nothing below it to install, so the defaults stay in force.
    p.undo();
    EXPECT_TRUE (sameValues (p, allValues (fresh)));

    // The single entry holds the settings before the reset.
    ASSERT_EQ (p.getUndoHistory().size(), 1u);
    QuorvelEQAudioProcessor q;
    // Copied so that q does not take over the very tree that p's history still holds.
    q.parameters.replaceState (p.getUndoHistory().back().createCopy());
    EXPECT_TRUE (sameValues (q, changed));
}

TEST (StateSolo, OutOfRangeMeansNone)
{
    QuorvelEQAudioProcessor p;
    // Valid bands are 0 to 23. Unlike the bank slot, an index outside them is not clamped: 24
    // gives -1, not 23.
    for (const auto& [index, expected] : std::vector<std::pair<int, int>> { { 0, 0 }, { 23, 23 }, { 24, -1 }, { -5, -1 }, { -1, -1 } })
    {
        p.setSoloBand (index);
        EXPECT_EQ (p.soloBand, expected) << index;
    }
}
