/*
 * Tests how the processor saves and restores its state. Blocks are built by hand: document and
 * param write the XML text, stateBlock wraps it in the framework's header and trailing zero byte,
 * and restore passes the result to setStateInformation. allRawValues snapshots every parameter, so
 * a test can see exactly what a restore changed. Parameterised suites cover partial, malformed,
 * out-of-range and oversized blocks against the StateGuard limits, elements whose values must
 * survive a save, and refused blocks. A fresh instance saves a refused block back byte for byte
 * until a value really changes. Other tests pin the exact bytes of a fresh save, round trips into
 * new instances and the loading of a stored state file.
 */
#include "ProcessorTestSupport.h"
#include "StateGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

using namespace quarimel_test;

namespace
{
// Lists all 21 parameter ids. allRawValues and the round-trip checks loop over this list, so an id
// missing here would go unchecked.
const char* const allIds[] { "MIDIMODE", "BANDMODE", "root_frequency", "RATIO", "RESONANCE", "band_selector",
                             "ATTACK", "DECAY", "DRYWET", "C", "CSHARP", "D", "DSHARP", "E", "F",
                             "FSHARP", "G", "GSHARP", "A", "ASHARP", "B" };

std::string littleEndian32 (std::uint32_t value)
{
    // Writes the lowest byte first: 0x00000102 becomes the bytes 0x02, 0x01, 0x00, 0x00.
    return { static_cast<char> (value & 0xff), static_cast<char> ((value >> 8) & 0xff),
             static_cast<char> ((value >> 16) & 0xff), static_cast<char> ((value >> 24) & 0xff) };
}

// The framework's wrapper around XML state: magic, text length, text, a zero byte.
std::string stateBlock (const std::string& xml)
{
    // The length field counts only the XML text, so a block is 9 bytes longer than its text (8
    // header bytes plus the final zero), as the fresh-save test checks.
    return littleEndian32 (0x21324356) + littleEndian32 ((std::uint32_t) xml.size()) + xml + std::string (1, '\0');
}

std::string document (const std::string& params, const std::string& rootTag = "PARAMETERS")
{
    // The space between the declaration and the root matches what the processor itself writes.
    // Passing another rootTag builds the lower-case and foreign-root cases.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">" + params + "</" + rootTag + ">";
}

std::string param (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

void restore (QuarimelAudioProcessor& processor, const std::string& bytes)
{
    processor.setStateInformation (bytes.data(), (int) bytes.size());
}

std::string savedText (QuarimelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Skips the 8-byte header and drops the final zero byte, leaving only the XML text. The block
    // must be at least 9 bytes long.
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

std::string savedBytes (QuarimelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Returns the whole block, header included, so that refused blocks can be compared with saves
    // byte for byte.
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

std::map<std::string, float> allRawValues (QuarimelAudioProcessor& processor)
{
    // The map is keyed by id, so one EXPECT_EQ compares every parameter and a failure shows which
    // id differs.
    std::map<std::string, float> values;

    for (const auto* id : allIds)
        values[id] = rawValue (processor, id);

    return values;
}

// A state away from the defaults, so that "unchanged" cannot pass by falling back to them.
void moveAwayFromDefaults (QuarimelAudioProcessor& processor)
{
    // Values go through setParameter in the parameter's own units, so each one is snapped and
    // clamped as a host's would be.
    setParameter (processor, "MIDIMODE", 1.0f);
    setParameter (processor, "BANDMODE", 1.0f);
    setParameter (processor, "root_frequency", 1000.0f);
    setParameter (processor, "RATIO", 1.1f);
    setParameter (processor, "ATTACK", 2.0f);
    setParameter (processor, "DRYWET", 0.5f);
    setParameter (processor, "C", 1.0f);
}
} // namespace

// The saved elements are sorted by byte value, with upper case before lower case. This is why
// band_selector and root_frequency come after RESONANCE.
TEST (SavedState, FreshInstanceWritesTheWholeTreeInIdOrder)
{
    QuarimelAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // Values are the tree's start values: each default through the normalised value and back,
    // then snapped to the interval when the framework attaches the parameter to its tree.
    const std::string expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
        "<PARAM id=\"A\" value=\"0.0\"/>"
        "<PARAM id=\"ASHARP\" value=\"0.0\"/>"
        "<PARAM id=\"ATTACK\" value=\"0.3999999761581421\"/>"
        "<PARAM id=\"B\" value=\"0.0\"/>"
        "<PARAM id=\"BANDMODE\" value=\"0.0\"/>"
        "<PARAM id=\"C\" value=\"0.0\"/>"
        "<PARAM id=\"CSHARP\" value=\"0.0\"/>"
        "<PARAM id=\"D\" value=\"0.0\"/>"
        "<PARAM id=\"DECAY\" value=\"0.3999999761581421\"/>"
        "<PARAM id=\"DRYWET\" value=\"1.0\"/>"
        "<PARAM id=\"DSHARP\" value=\"0.0\"/>"
        "<PARAM id=\"E\" value=\"0.0\"/>"
        "<PARAM id=\"F\" value=\"0.0\"/>"
        "<PARAM id=\"FSHARP\" value=\"0.0\"/>"
        "<PARAM id=\"G\" value=\"0.0\"/>"
        "<PARAM id=\"GSHARP\" value=\"0.0\"/>"
        "<PARAM id=\"MIDIMODE\" value=\"0.0\"/>"
        "<PARAM id=\"RATIO\" value=\"1.5\"/>"
        "<PARAM id=\"RESONANCE\" value=\"20.00000190734863\"/>"
        "<PARAM id=\"band_selector\" value=\"0.2999999821186066\"/>"
        "<PARAM id=\"root_frequency\" value=\"500.0000610351562\"/>"
        "</PARAMETERS>";

    // Check the size first, so that the slices below cannot read past the block.
    ASSERT_EQ (block.getSize(), 9 + expectedText.size());
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The four magic bytes that stateBlock also writes.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 4, 4), littleEndian32 ((std::uint32_t) expectedText.size()));
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 8, expectedText.size()), expectedText);
    // The trailing zero byte that stateBlock appends.
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST (SavedState, SavingTwiceGivesTheSameBlockAndChangesNothing)
{
    QuarimelAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const auto before = allRawValues (processor);

    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    // Filling second with leftover bytes first shows that a save replaces the block's contents
    // rather than appending to them.
    second.append ("leftover", 8);
    processor.getStateInformation (second);

    EXPECT_EQ (first, second);
    // Saving only reads the parameters and leaves them unchanged.
    EXPECT_EQ (allRawValues (processor), before);
}

struct RestoreCase
{
    const char* name;
    std::string block;
    // Expected values are compared with EXPECT_FLOAT_EQ. Every other parameter is compared bit for
    // bit with its value before the restore.
    std::map<std::string, float> changed; // every other parameter keeps its value
};

void PrintTo (const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreTest : public ::testing::TestWithParam<RestoreCase>
{
};

// Any parameter the block does not validly set must keep its moved value exactly. Cases with an
// empty changed map therefore require the whole block to be refused.
TEST_P (RestoreTest, ChangesOnlyWhatTheBlockValidlyNames)
{
    QuarimelAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const auto before = allRawValues (processor);

    restore (processor, GetParam().block);

    for (const auto& [id, value] : allRawValues (processor))
    {
        SCOPED_TRACE (id);
        const auto changed = GetParam().changed.find (id);

        if (changed != GetParam().changed.end())
            EXPECT_FLOAT_EQ (value, changed->second);
        else
            EXPECT_EQ (value, before.at (id));
    }
}

// A valid block that only sets RATIO to 0.75. The byte-altered and truncated cases are built from
// it.
const std::string goodBlock = stateBlock (document (param ("RATIO", "0.75")));

std::string repeated (const std::string& text, int times)
{
    std::string out;

    for (int i = 0; i < times; ++i)
        out += text;

    return out;
}

std::string withByte (std::string block, size_t index, char byte)
{
    // block is taken by value, so the caller's copy stays intact. index must lie inside the block.
    block[index] = byte;
    return block;
}

// Foreign content inside the root, after a valid RATIO.
std::string withForeign (const std::string& content)
{
    return stateBlock (document (param ("RATIO", "0.75") + content));
}

// Elements nested inside the root, which itself is the first level.
std::string nested (int levels)
{
    // nested (2) gives <a><a></a></a>, two levels below the root.
    return repeated ("<a>", levels) + repeated ("</a>", levels);
}

std::string elementWithAttributes (int count)
{
    // elementWithAttributes (2) gives <X a0="" a1=""/>.
    std::string out = "<X";

    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string (i) + "=\"\"";

    return out + "/>";
}

// A state whose text takes the given number of bytes, filled up with spaces.
std::string textOfSize (int bytes)
{
    const auto xml = document (param ("RATIO", "0.75"));
    // Pads with spaces inside the root so that the text, and the length written into the header,
    // comes to exactly bytes. bytes must be at least the size of the unpadded text.
    return stateBlock (document (param ("RATIO", "0.75") + std::string ((size_t) bytes - xml.size(), ' ')));
}

// Letters that take two bytes in UTF-8 and six in a save, which writes them as character
// references.
std::string accentedAttribute (int letters)
{
    // As read, the text takes 2 bytes per letter, so maxTextBytes / 6 + 10 letters take about a
    // third of the limit yet overflow it once saved.
    return "<X a=\"" + repeated ("\xc3\xa9", letters) + "\"/>";
}

// Several refused cases hold a valid RATIO before the bad part, so refusal must cover the whole
// block. TruncatedXml, for example, cuts the text at 60 bytes. Out-of-range values clamp: 150000
// becomes 15000 and -5 becomes 0.7. Off-grid values snap: 1.23456 becomes 1.235. Non-numeric text
// reads as 0 and is then clamped, so ATTACK becomes 0.0001. NaN, infinities and float overflow
// leave that one parameter alone, while the rest of the block still applies band_selector.
INSTANTIATE_TEST_SUITE_P (
    SavedState, RestoreTest,
    ::testing::Values (
        RestoreCase { "PartialBlock", stateBlock (document (param ("RATIO", "0.75") + param ("DECAY", "3.0"))),
                      { { "RATIO", 0.75f }, { "DECAY", 3.0f } } },
        RestoreCase { "ElementsWithoutAKnownIdAreIgnored",
                      stateBlock (document (param ("GAIN", "3.0") + "<PARAM value=\"2.0\"/>" + param ("ratio", "0.6")
                                            + param ("RESONANCE", "42.0"))),
                      { { "RESONANCE", 42.0f } } },
        RestoreCase { "LowerCaseRootTag", stateBlock (document (param ("RESONANCE", "42.0"), "parameters")),
                      { { "RESONANCE", 42.0f } } },
        RestoreCase { "LaterDuplicateWins", stateBlock (document (param ("RATIO", "0.8") + param ("RATIO", "1.7"))),
                      { { "RATIO", 1.7f } } },
        RestoreCase { "WrongMagic", withByte (goodBlock, 0, 'W'), {} },
        RestoreCase { "ShorterThanTheHeader", goodBlock.substr (0, 8), {} },
        RestoreCase { "LengthZero", littleEndian32 (0x21324356) + littleEndian32 (0) + goodBlock.substr (8), {} },
        RestoreCase { "NotXml", stateBlock ("RATIO=0.75, RESONANCE=42"), {} },
        RestoreCase { "TruncatedXml", stateBlock (document (param ("RATIO", "0.75")).substr (0, 60)), {} },
        RestoreCase { "AnotherRootTag", stateBlock (document (param ("RATIO", "0.75"), "PRESET")), {} },
        RestoreCase { "OutOfRangeValuesClamp",
                      stateBlock (document (param ("root_frequency", "150000") + param ("RESONANCE", "-5")
                                            + param ("BANDMODE", "9") + param ("band_selector", "2.5"))),
                      { { "root_frequency", 15000.0f }, { "RESONANCE", 0.7f }, { "BANDMODE", 2.0f }, { "band_selector", 1.0f } } },
        RestoreCase { "OffGridValuesSnap", stateBlock (document (param ("RATIO", "1.23456") + param ("DRYWET", "0.33333"))),
                      { { "RATIO", 1.235f }, { "DRYWET", 0.3333f } } },
        RestoreCase { "NonNumericReadsAsZero", stateBlock (document (param ("ATTACK", "abc") + param ("DRYWET", "abc"))),
                      { { "ATTACK", 0.0001f }, { "DRYWET", 0.0f } } },
        RestoreCase { "NanKeepsTheValue", stateBlock (document (param ("RATIO", "nan") + param ("band_selector", "0.25"))),
                      { { "band_selector", 0.25f } } },
        RestoreCase { "InfinityKeepsTheValue", stateBlock (document (param ("RATIO", "inf") + param ("band_selector", "0.25"))),
                      { { "band_selector", 0.25f } } },
        RestoreCase { "MinusInfinityKeepsTheValue",
                      stateBlock (document (param ("root_frequency", "-inf") + param ("band_selector", "0.25"))),
                      { { "band_selector", 0.25f } } },
        RestoreCase { "FloatOverflowKeepsTheValue",
                      stateBlock (document (param ("ATTACK", "1e39") + param ("band_selector", "0.25"))),
                      { { "band_selector", 0.25f } } },
        // Shapes that made the framework's XML reader exhaust the stack, and the limits that
        // keep such states away from it.
        RestoreCase { "DeepNestingIsRefused", stateBlock (document (param ("RATIO", "0.75") + repeated ("<a>", 100000))), {} },
        RestoreCase { "SelfReferringEntityIsRefused",
                      stateBlock ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY x \"a&x;\">]><PARAMETERS>"
                                  + param ("RATIO", "0.75") + "&x;</PARAMETERS>"),
                      {} },
        RestoreCase { "InstructionInsideAnElementIsRefused",
                      stateBlock (document (param ("RATIO", "0.75") + "<?a?>b")), {} },
        RestoreCase { "InstructionsBeforeTheRootAreRead",
                      stateBlock ("<?xml version=\"1.0\"?><?a b?> <!-- c --><PARAMETERS>" + param ("RATIO", "0.75") + "</PARAMETERS>"),
                      { { "RATIO", 0.75f } } },
        RestoreCase { "InvalidUtf8IsRefused", stateBlock (document (param ("RATIO", "0.75") + "<X a=\"2\xb7.5\"/>")), {} },
        RestoreCase { "UnclosedCharacterReferenceIsRefused", stateBlock (document (param ("RATIO", "0.75") + "<X a=\"&#x7f\"/>")), {} },
        RestoreCase { "EntityThatIsMarkupIsRefused", stateBlock (document (param ("RATIO", "0.75") + "&<X/>;")), {} },
        RestoreCase { "CharacterBeyondUnicodeIsRefused", stateBlock (document (param ("RATIO", "0.75") + "<X a=\"&#4294967295;\"/>")), {} },
        RestoreCase { "PlainCharacterReferencesAreRead",
                      stateBlock (document (param ("RATIO", "0.75") + "<X a=\"&amp;&LT;&gt;&quot;&apos;&#233;&#x1F3B5;\"/>")),
                      { { "RATIO", 0.75f } } },
        // The limits, and content near them of the kinds that other tools or later versions
        // could add.
        RestoreCase { "NestingToTheDepthLimitIsRead", withForeign (nested (StateGuard::maxDepth - 1)), { { "RATIO", 0.75f } } },
        RestoreCase { "NestingBeyondTheDepthLimitIsRefused", withForeign (nested (StateGuard::maxDepth)), {} },
        RestoreCase { "AttributesToTheLimitAreRead", withForeign (elementWithAttributes (StateGuard::maxAttributesPerElement)),
                      { { "RATIO", 0.75f } } },
        RestoreCase { "AttributesBeyondTheLimitAreRefused", withForeign (elementWithAttributes (StateGuard::maxAttributesPerElement + 1)), {} },
        RestoreCase { "ManyElementsAreRead", withForeign (repeated ("<a/>", 20000)), { { "RATIO", 0.75f } } },
        RestoreCase { "TextToTheSizeLimitIsRead", textOfSize (StateGuard::maxTextBytes), { { "RATIO", 0.75f } } },
        RestoreCase { "TextBeyondTheSizeLimitIsRefused", textOfSize (StateGuard::maxTextBytes + 1), {} },
        RestoreCase { "ForeignLettersWhoseSaveFitsAreRead", withForeign (accentedAttribute (StateGuard::maxTextBytes / 6 - 1000)),
                      { { "RATIO", 0.75f } } },
        RestoreCase { "ForeignLettersWhoseSaveWouldNotFitAreRefused", withForeign (accentedAttribute (StateGuard::maxTextBytes / 6 + 10)),
                      {} }),
    [] (const ::testing::TestParamInfo<RestoreCase>& info) { return std::string (info.param.name); });

// The lower-case root is accepted and kept by later saves, and a block with the usual upper-case
// root is still accepted afterwards.
TEST (SavedState, LowerCaseRootTagIsKeptByLaterSaves)
{
    QuarimelAudioProcessor processor;
    restore (processor, stateBlock (document (param ("RATIO", "0.75"), "parameters")));

    const auto text = savedText (processor);
    EXPECT_NE (text.find ("<parameters>"), std::string::npos) << text;

    restore (processor, stateBlock (document (param ("RATIO", "1.25"))));
    EXPECT_FLOAT_EQ (rawValue (processor, "RATIO"), 1.25f);
}

// A save keeps the order of the restored document, root_frequency before MIDIMODE. Parameters the
// document did not name, such as A, follow after them.
TEST (SavedState, RestoredDocumentOrderIsKeptAndMissingParametersFollow)
{
    QuarimelAudioProcessor processor;
    restore (processor, stateBlock (document (param ("root_frequency", "300.0") + param ("MIDIMODE", "1.0"))));

    const auto text = savedText (processor);
    const auto root = text.find ("\"root_frequency\"");
    const auto midi = text.find ("\"MIDIMODE\"");
    const auto a = text.find ("\"A\"");
    // If A were missing, find would return npos and the order checks below would mean nothing, so
    // stop here.
    ASSERT_NE (a, std::string::npos);
    EXPECT_LT (root, midi);
    EXPECT_LT (midi, a);
}

// Elements that the framework reads one way and would save another: each value restored from
// them must come back from the processor's next save.
class OddElementTest : public ::testing::TestWithParam<std::pair<const char*, std::string>>
{
};

// The element is restored, its RATIO is checked, and the save is restored into a new instance.
// Every value must come back bit for bit.
TEST_P (OddElementTest, RestoredValuesSurviveTheNextSave)
{
    QuarimelAudioProcessor processor;
    restore (processor, stateBlock (document (GetParam().second)));
    EXPECT_FLOAT_EQ (rawValue (processor, "RATIO"), 0.75f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    QuarimelAudioProcessor copy;
    copy.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto* id : allIds)
        EXPECT_EQ (rawValue (copy, id), rawValue (processor, id)) << id;
}

INSTANTIATE_TEST_SUITE_P (
    SavedState, OddElementTest,
    ::testing::Values (std::make_pair ("RepeatedValue", "<PARAM id=\"RATIO\" value=\"0.75\" value=\"1.8\"/>"),
                       std::make_pair ("RepeatedId", "<PARAM id=\"RATIO\" id=\"DECAY\" value=\"0.75\"/>")),
    [] (const auto& info) { return std::string (info.param.first); });

TEST (SavedState, RoundTripIntoANewInstance)
{
    QuarimelAudioProcessor source;
    // Every value lies inside its parameter's range and on its grid, so the target must hold
    // exactly these values. Notes not listed keep their defaults.
    const std::pair<const char*, float> values[] {
        { "MIDIMODE", 1.0f }, { "BANDMODE", 2.0f }, { "root_frequency", 3210.5f }, { "RATIO", 0.875f },
        { "RESONANCE", 63.4f }, { "band_selector", 0.91f }, { "ATTACK", 0.0137f }, { "DECAY", 4.25f },
        { "DRYWET", 0.4321f }, { "CSHARP", 1.0f }, { "E", 1.0f }, { "GSHARP", 1.0f }, { "B", 1.0f },
    };

    for (const auto& [id, value] : values)
        setParameter (source, id, value);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    QuarimelAudioProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto* id : allIds)
        EXPECT_FLOAT_EQ (rawValue (target, id), rawValue (source, id)) << id;

    for (const auto& [id, value] : values)
        EXPECT_FLOAT_EQ (rawValue (target, id), value) << id;
}

TEST (SavedState, StateSavedByVersion101StillLoads)
{
    juce::MemoryBlock block;
    // The fixture's path comes from the build. ASSERT stops the test if the file cannot be read,
    // instead of checking defaults.
    ASSERT_TRUE (juce::File (QUARIMEL_STATE_FIXTURE_V101).loadFileAsData (block));

    QuarimelAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());

    const std::map<std::string, float> expected {
        { "MIDIMODE", 1.0f }, { "BANDMODE", 2.0f }, { "root_frequency", 1234.5f }, { "RATIO", 1.25f },
        { "RESONANCE", 55.5f }, { "band_selector", 0.75f }, { "ATTACK", 0.25f }, { "DECAY", 1.5f },
        { "DRYWET", 0.6f }, { "C", 1.0f }, { "CSHARP", 0.0f }, { "D", 0.0f }, { "DSHARP", 0.0f },
        { "E", 1.0f }, { "F", 0.0f }, { "FSHARP", 0.0f }, { "G", 1.0f }, { "GSHARP", 0.0f },
        { "A", 0.0f }, { "ASHARP", 1.0f }, { "B", 0.0f },
    };

    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (rawValue (processor, id.c_str()), value) << id;
}

// A state that is not restored may still be one that a later version or another tool reads. Where
// it arrives in an instance that holds nothing of the user's, as on opening a project, the next
// save hands it back as it came, until a parameter really changes; where the instance already
// holds the user's settings, a save writes those, as they are what the user hears.
class RefusedStateTest : public ::testing::TestWithParam<std::pair<const char*, std::string>>
{
};

TEST_P (RefusedStateTest, IsSavedBackWholeFromAFreshInstanceUntilAValueChanges)
{
    // The same refused block is used throughout: it must change nothing, and it is saved back
    // unchanged by each of two saves.
    const auto& refused = GetParam().second;
    QuarimelAudioProcessor processor;
    const auto before = allRawValues (processor);

    restore (processor, refused);
    EXPECT_EQ (allRawValues (processor), before);
    EXPECT_EQ (savedBytes (processor), refused);
    EXPECT_EQ (savedBytes (processor), refused);

    // Calls that leave every value as it was: a host resending the current values, a NaN.
    for (auto* parameter : processor.getParameters())
    {
        // Resending the current value counts as no change, so the refused block must still come
        // back from the save.
        parameter->setValueNotifyingHost (parameter->getValue());
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    }

    EXPECT_EQ (savedBytes (processor), refused);

    // A real change ends the passthrough, and the save then writes the current values.
    setParameter (processor, "RESONANCE", 42.0f);
    const auto saved = savedBytes (processor);
    EXPECT_NE (saved, refused);

    // Moving the value back does not bring the block back: the user has touched the instance.
    setParameter (processor, "RESONANCE", before.at ("RESONANCE"));
    EXPECT_NE (savedBytes (processor), refused);

    // The new save is an accepted state that carries the changed resonance.
    QuarimelAudioProcessor copy;
    restore (copy, saved);
    EXPECT_FLOAT_EQ (rawValue (copy, "RESONANCE"), 42.0f);
}

// Settings can come from two places: values set through the parameters, or a state that was
// restored and accepted. In both, a refused block must leave the values alone, and the save must
// reopen to those same values.
TEST_P (RefusedStateTest, LeavesTheSettingsOfAnInstanceTheUserHasTouched)
{
    const auto& refused = GetParam().second;
    const std::string accepted = stateBlock (document (param ("RATIO", "0.75") + param ("RESONANCE", "60.0")));

    QuarimelAudioProcessor moved;
    moveAwayFromDefaults (moved);
    QuarimelAudioProcessor restored;
    restore (restored, accepted);

    for (auto* processor : { &moved, &restored })
    {
        const auto before = allRawValues (*processor);
        restore (*processor, refused);
        EXPECT_EQ (allRawValues (*processor), before);

        const auto saved = savedBytes (*processor);
        EXPECT_NE (saved, refused);

        QuarimelAudioProcessor reopened;
        restore (reopened, saved);
        EXPECT_EQ (allRawValues (reopened), before);
    }
}

// The example of a user's settings: Ratio 0.75 and Resonance 60 from an accepted state.
TEST (SavedState, RefusedBlockAfterAnAcceptedStateReopensWithTheAcceptedValues)
{
    QuarimelAudioProcessor processor;
    restore (processor, stateBlock (document (param ("RATIO", "0.75") + param ("RESONANCE", "60.0"))));
    // The PRESET root is refused, so the save still holds 0.75 and 60 rather than 1.25.
    restore (processor, stateBlock (document (param ("RATIO", "1.25"), "PRESET")));

    QuarimelAudioProcessor reopened;
    restore (reopened, savedBytes (processor));
    EXPECT_FLOAT_EQ (rawValue (reopened, "RATIO"), 0.75f);
    EXPECT_FLOAT_EQ (rawValue (reopened, "RESONANCE"), 60.0f);
}

// These blocks are refused whole. SaveWouldNotFit is readable XML but too large to save, and the
// DOCTYPE case is refused even without entities.
INSTANTIATE_TEST_SUITE_P (
    SavedState, RefusedStateTest,
    ::testing::Values (std::make_pair ("DocumentTypeDeclaration",
                                       stateBlock ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS><PARAMETERS>"
                                                   + param ("RATIO", "0.75") + "</PARAMETERS>")),
                       std::make_pair ("AnotherRootTag", stateBlock (document (param ("RATIO", "0.75"), "PRESET"))),
                       std::make_pair ("WrongMagic", withByte (goodBlock, 0, 'W')),
                       std::make_pair ("NotXml", stateBlock ("RATIO=0.75, RESONANCE=42")),
                       std::make_pair ("SaveWouldNotFit", withForeign (accentedAttribute (StateGuard::maxTextBytes / 6 + 10)))),
    [] (const auto& info) { return std::string (info.param.first); });

// A parameter named by two elements: the framework restores both in turn and binds the parameter
// to the last, where every later save writes its value. An element at the attribute limit without
// a value grows past it there, so a state that puts it last cannot be saved and reopened and is
// not restored; put first, it is never written, and the state is restored as usual. Either way
// the values a user then sets survive a save and a reopening.
TEST (SavedState, ParameterNamedTwiceIsCheckedWhereTheSaveWrites)
{
    // ATTACK plus maxAttributesPerElement - 1 empty attributes: together with id the element
    // reaches the limit, and a value attribute added by a save would push it past.
    std::string bloated = "<PARAM id=\"ATTACK\"";

    for (int i = 0; i < StateGuard::maxAttributesPerElement - 1; ++i)
        bloated += " a" + std::to_string (i) + "=\"\"";

    bloated += "/>";

    const struct
    {
        const char* name;
        std::string block;
        bool restored;
    } cases[] {
        { "BloatedElementLast", stateBlock (document (param ("RATIO", "0.75") + param ("ATTACK", "2.0") + bloated)), false },
        { "BloatedElementFirst", stateBlock (document (param ("RATIO", "0.75") + bloated + param ("ATTACK", "2.0"))), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuarimelAudioProcessor processor;
        restore (processor, c.block);
        // 1.5 is RATIO's default, as the fresh save shows, so the refused case leaves every value
        // as it was.
        EXPECT_FLOAT_EQ (rawValue (processor, "RATIO"), c.restored ? 0.75f : 1.5f);

        // Values set after the restore must come through a save and a reopening whichever way the
        // restore went.
        setParameter (processor, "ATTACK", 3.0f);
        setParameter (processor, "RESONANCE", 55.0f);

        QuarimelAudioProcessor reopened;
        restore (reopened, savedBytes (processor));
        EXPECT_EQ (allRawValues (reopened), allRawValues (processor));
    }
}

TEST (SavedState, StateRestoredAfterARefusedOneIsSavedAsUsual)
{
    QuarimelAudioProcessor fresh;
    const auto freshSave = savedBytes (fresh);

    QuarimelAudioProcessor processor;
    // A refused block, then an accepted state holding every current value. The accepted restore
    // must end the passthrough, so the save equals the fresh save and not the refused block.
    restore (processor, withByte (goodBlock, 0, 'W'));

    // Every value as it already is, so that no parameter changes.
    restore (processor, freshSave);
    EXPECT_EQ (savedBytes (processor), freshSave);
}
