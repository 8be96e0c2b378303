// The state bytes a host keeps in its projects, and what a second instance makes of them.

#include "HostSupport.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr int trailerSize = 60;

std::uint32_t littleEndian32 (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// What the plug-in's framework appends after the processor's part: an empty 64-bit marker, the
// private data (a value tree "JUCEPrivateData" holding only the bypass flag), its size and a tag.
juce::MemoryBlock expectedTrailer (bool bypassed)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.write ("JUCEPrivateData", 16);
    out.writeByte (1); // one property...
    out.writeByte (1);
    out.write ("Bypass", 7);
    out.writeByte (1); // ...whose value takes one byte
    out.writeByte (1);
    out.writeByte (bypassed ? 2 : 3); // true or false
    out.writeByte (0);                // no children
    out.writeInt64 (29);
    out.write ("JUCEPrivateData", 15);
    return out.getMemoryBlock();
}

juce::MemoryBlock withoutTrailer (const juce::MemoryBlock& state)
{
    return { state.getData(), state.getSize() - trailerSize };
}

// A processor part wrapping arbitrary text, followed by the trailer as the framework writes it.
juce::MemoryBlock stateWithText (const juce::String& text, std::uint32_t magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    out.write (expectedTrailer (false).getData(), trailerSize);
    return out.getMemoryBlock();
}

std::vector<float> ownValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (int i = 0; i < host::numOwnParameters; ++i)
        values.push_back (instance.getParameters()[i]->getValue());

    return values;
}

// Non-default values, all on their parameters' grids.
const std::pair<int, float> changedValues[] {
    { host::midiModeIndex, 0.0f },
    { host::bandModeIndex, 2.0f },
    { host::rootFrequencyIndex, 3210.5f },
    { host::ratioIndex, 0.875f },
    { host::resonanceIndex, 42.3f },
    { host::bandSelectorIndex, 0.61f },
    { host::attackIndex, 1.5f },
    { host::releaseIndex, 0.25f },
    { host::dryWetIndex, 0.7f },
    { host::firstNoteIndex + 2, 1.0f },  // D
    { host::firstNoteIndex + 10, 1.0f }, // A#
};

host::RawValues applyChangedValues (juce::AudioPluginInstance& instance)
{
    host::ParameterMirror mirror;
    auto raw = mirror.defaults();

    for (const auto& [index, real] : changedValues)
    {
        const auto normalised = mirror.normalisedFor (index, real);
        host::automate (instance, index, normalised);
        raw[(size_t) index] = mirror.rawAfterHostSets (index, normalised);
    }

    return raw;
}
} // namespace

TEST (HostedState, FreshStateIsParameterXmlThenTheClientTrailer)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto state = host::componentState (*instance);
    ASSERT_GT (state.getSize(), (size_t) (9 + trailerSize));

    const auto* bytes = static_cast<const char*> (state.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (littleEndian32 (state, 0), 0x21324356u);

    const auto textLength = littleEndian32 (state, 4);
    ASSERT_EQ (state.getSize(), (size_t) (8 + textLength + 1 + trailerSize));
    EXPECT_EQ (bytes[8 + textLength], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) textLength);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << text;

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr) << text;
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumAttributes(), 0);

    // Never restored: the elements come in the IDs' character-code order.
    const juce::StringArray order { "A", "ASHARP", "ATTACK", "B", "BANDMODE", "C", "CSHARP", "D", "DECAY", "DRYWET", "DSHARP",
                                    "E", "F", "FSHARP", "G", "GSHARP", "MIDIMODE", "RATIO", "RESONANCE", "band_selector", "root_frequency" };
    ASSERT_EQ (xml->getNumChildElements(), order.size());

    const auto defaults = host::ParameterMirror().defaults();
    int position = 0;

    for (const auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_EQ (param->getNumAttributes(), 2);
        const auto id = param->getStringAttribute ("id");
        EXPECT_EQ (id, order[position++]);

        for (int i = 0; i < host::numOwnParameters; ++i)
            if (id == host::parameterTable[(size_t) i].id)
                EXPECT_EQ (static_cast<float> (param->getDoubleAttribute ("value")), defaults[(size_t) i]) << id;
    }

    const juce::MemoryBlock trailer (bytes + state.getSize() - trailerSize, trailerSize);
    EXPECT_EQ (trailer, expectedTrailer (false));
}

TEST (HostedState, BypassIsRecordedInTheTrailerOnly)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto before = host::componentState (*instance);
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto after = host::componentState (*instance);

    ASSERT_EQ (after.getSize(), before.getSize());
    EXPECT_EQ (withoutTrailer (after), withoutTrailer (before));
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (after.getData()) + after.getSize() - trailerSize, trailerSize),
               expectedTrailer (true));
}

//==============================================================================
class HostedStateRoundTrip : public ::testing::TestWithParam<bool>
{
};

TEST_P (HostedStateRoundTrip, NewInstanceGetsTheValuesAndTheSound)
{
    const auto stripTrailer = GetParam();

    const auto original = host::createInstance();
    ASSERT_NE (original, nullptr);
    const auto raw = applyChangedValues (*original);
    auto state = host::componentState (*original);

    if (stripTrailer)
        state = withoutTrailer (state);

    const auto restored = host::createInstance();
    ASSERT_NE (restored, nullptr);
    host::restoreComponentState (*restored, state);

    EXPECT_EQ (ownValues (*restored), ownValues (*original));
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 0.0f);

    // The restored values reach block processing.
    restored->prepareToPlay (host::sampleRate, host::blockSize);
    host::EffectReference reference;
    constexpr int numBlocks = 4;
    const auto signal = host::testSignal (2, numBlocks);

    for (int block = 0; block < numBlocks; ++block)
        ASSERT_TRUE (host::blockMatchesReference (*restored, reference, signal, block, raw)) << "block " << block;
}

INSTANTIATE_TEST_SUITE_P (Trailer, HostedStateRoundTrip, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "Without" : "With"); });

TEST (HostedState, BypassComesBackWithTheState)
{
    const auto original = host::createInstance();
    ASSERT_NE (original, nullptr);
    applyChangedValues (*original);
    original->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto state = host::componentState (*original);

    const auto restored = host::createPreparedInstance();
    ASSERT_NE (restored, nullptr);
    host::restoreComponentState (*restored, state);
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ (ownValues (*restored), ownValues (*original));

    const auto signal = host::testSignal (2, 1);
    auto actual = host::blockOf (signal, 0);
    juce::MidiBuffer midi;
    restored->processBlock (actual, midi);
    EXPECT_TRUE (host::sameSamples (actual, signal));
}

TEST (HostedState, UnreadableStateChangesNoParameter)
{
    auto valid = stateWithText (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="RATIO" value="0.6"/></PARAMETERS>)");
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "wrong magic", wrongMagic },
        { "another root", stateWithText (R"(<?xml version="1.0" encoding="UTF-8"?> <OTHER><PARAM id="RATIO" value="0.6"/></OTHER>)") },
        { "not xml", stateWithText ("<PARAMETERS><PARAM id=\"RATIO\" value=") },
        { "empty text", stateWithText ({}) },
    };

    for (const auto& [name, state] : cases)
    {
        const auto instance = host::createInstance();
        ASSERT_NE (instance, nullptr);
        applyChangedValues (*instance);
        const auto before = ownValues (*instance);

        host::restoreComponentState (*instance, state);
        EXPECT_EQ (ownValues (*instance), before) << name;
    }

    // The well-formed variant of the same block does get through.
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);
    host::restoreComponentState (*instance, valid);
    EXPECT_EQ (instance->getParameters()[host::ratioIndex]->getText (instance->getParameters()[host::ratioIndex]->getValue(), 1024), "0.600");
}
