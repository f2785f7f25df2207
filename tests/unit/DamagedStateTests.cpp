// A damaged saved state changes nothing; a sound one that mentions only some
// parameters changes only those.
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stateTest;

namespace
{
juce::MemoryBlock container (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()) + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

// Everything a load could touch: every setting, the slot, both banks and
// both histories (trees compared as the very objects held, which any
// change of a bank or an entry replaces).
struct Everything
{
    std::vector<float> values;
    int slot;
    std::vector<juce::ValueTree> trees;
    size_t undoSize, redoSize;

    explicit Everything (const QuorvelEQAudioProcessor& p) :
        values (allValues (p)),
        slot (p.abSlot),
        trees { p.getBank (0), p.getBank (1) },
        undoSize (p.getUndoHistory().size()),
        redoSize (p.getRedoHistory().size())
    {
        trees.insert (trees.end(), p.getUndoHistory().begin(), p.getUndoHistory().end());
        trees.insert (trees.end(), p.getRedoHistory().begin(), p.getRedoHistory().end());
    }

    bool operator== (const Everything&) const = default;
};

// An instance with settings of its own in both banks and entries in both histories.
void holdOtherSettings (QuorvelEQAudioProcessor& p)
{
    randomise (p, 11);
    p.setABSlot (1);
    randomise (p, 12);
    p.setABSlot (0);
    p.undo();
}

std::string savedText()
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (QUORVEL_TEST_DATA_DIR "/state-0.2.0-bank-b.bin").loadFileAsData (block));
    const auto* bytes = static_cast<const char*> (block.getData());
    return std::string (bytes + 8, block.getSize() - 9);
}

// Places to cut the saved text: inside each element's tag and name, inside
// each attribute's value (at its start, middle and end), between elements,
// inside the closing tag, and throughout the embedded other bank, in and
// around its entities.
std::vector<size_t> cutPoints (const std::string& text)
{
    std::vector<size_t> cuts;
    const size_t rootEnd = text.rfind ('>');
    bool inValue = false;
    size_t valueStart = 0;
    for (size_t i = 0; i < rootEnd; ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            if (! inValue)
                valueStart = i + 1;
            else
            {
                const size_t length = i - valueStart;
                cuts.insert (cuts.end(), { valueStart, valueStart + length / 2, i });
                if (length > 1000) // the other bank: every 97th character, and around its entities
                    for (size_t k = valueStart; k < i; ++k)
                        if (k % 97 == 0 || (text[k] == '&' && k % 5 == 0))
                            cuts.insert (cuts.end(), { k, k + 1, k + 3 });
            }
            inValue = ! inValue;
        }
        else if (! inValue && (c == '<' || c == '/' || c == '=' || c == ' '))
            cuts.insert (cuts.end(), { i, i + 1, i + 2 });
    }
    cuts.push_back (rootEnd);
    return cuts;
}
} // namespace

TEST (DamagedState, ASavedStateCutAnywhereChangesNothing)
{
    const auto text = savedText();

    // The whole text loads, and changes the settings.
    {
        QuorvelEQAudioProcessor p;
        holdOtherSettings (p);
        const Everything before (p);
        load (p, container (text));
        ASSERT_FALSE (Everything (p) == before);
    }

    QuorvelEQAudioProcessor p;
    holdOtherSettings (p);
    const Everything before (p);
    const auto cuts = cutPoints (text);
    ASSERT_GT (cuts.size(), 5000u);
    std::vector<size_t> accepted;
    for (const size_t cut : cuts)
    {
        load (p, container (text.substr (0, cut)));
        if (! (Everything (p) == before))
        {
            accepted.push_back (cut);
            holdOtherSettings (p);
        }
    }
    EXPECT_TRUE (accepted.empty()) << accepted.size() << " cut states loaded, the first cut at " << accepted.front() << ": ..."
                                   << text.substr (accepted.front() - std::min<size_t> (accepted.front(), 40), 40);
}

// Documents that are complete but hold no usable setting change nothing at
// all: no parameter, only unknown ones, values that are not numbers, no value.
TEST (DamagedState, AStateWithNoUsableSettingChangesNothing)
{
    const char* texts[] {
        "<QUORVEL_EQ_PARAMS/>",
        "<QUORVEL_EQ_PARAMS quorvelABSlot=\"1\" quorvelABOther=\"\"></QUORVEL_EQ_PARAMS>",
        "<QUORVEL_EQ_PARAMS><PARAM id=\"b99_gain\" value=\"3\"/><PARAM id=\"volume\" value=\"1\"/></QUORVEL_EQ_PARAMS>",
        "<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"loud\"/><PARAM id=\"b1_freq\" value=\"nan\"/></QUORVEL_EQ_PARAMS>",
        "<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\"/><OTHER id=\"b1_gain\" value=\"2\"/></QUORVEL_EQ_PARAMS>",
        // Well-formed tests on the text itself: an entity cut short, a stray
        // '<' in a value, text after the root, an unmatched closing tag.
        "<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"3&am\"/></QUORVEL_EQ_PARAMS>",
        "<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"<3\"/></QUORVEL_EQ_PARAMS>",
        "<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"3\"/></QUORVEL_EQ_PARAMS>trailing",
        "<QUORVEL_EQ_PARAMS><PARAM id=\"b0_gain\" value=\"3\"></QUORVEL_EQ_PARAMS>",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        QuorvelEQAudioProcessor p;
        holdOtherSettings (p);
        const Everything before (p);
        load (p, container (text));
        EXPECT_TRUE (Everything (p) == before);
    }
}

// A sound state that mentions some parameters sets those and keeps the
// rest; so does its other bank, from the settings it was loaded with.
TEST (DamagedState, AStateMentioningSomeParametersKeepsTheOthers)
{
    QuorvelEQAudioProcessor p;
    holdOtherSettings (p);
    const auto before = allValues (p);
    const auto undoBefore = p.getUndoHistory().size(), redoBefore = p.getRedoHistory().size();

    const std::string other =
        "&lt;QUORVEL_EQ_PARAMS&gt;&lt;PARAM id=&quot;b1_gain&quot; value=&quot;-7.5&quot;/&gt;&lt;/QUORVEL_EQ_PARAMS&gt;";
    load (p, container ("<?xml version=\"1.0\"?>\n<QUORVEL_EQ_PARAMS quorvelABSlot=\"0\" quorvelABOther=\"" + other
                        + "\"><PARAM id=\"b0_gain\" value=\"3.5\"/><!-- a note --></QUORVEL_EQ_PARAMS>\n"));

    auto expected = before;
    const auto& parameters = p.getParameters();
    const auto indexOf = [&parameters] (const char* id)
    {
        for (int i = 0; i < parameters.size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID == id)
                return static_cast<size_t> (i);
        return size_t (0);
    };
    expected[indexOf ("b0_gain")] = 3.5f;
    EXPECT_TRUE (sameValues (p, expected));
    EXPECT_EQ (p.getUndoHistory().size(), undoBefore);
    EXPECT_EQ (p.getRedoHistory().size(), redoBefore);

    p.setABSlot (1);
    expected[indexOf ("b1_gain")] = -7.5f;
    EXPECT_TRUE (sameValues (p, expected));
}
