// The state bytes a host keeps in its projects, and what a second instance makes of them.

#include "HostSupport.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace juce
{
// The message loop's single step on Linux; the host's JUCE is built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int trailerSize = 60;
constexpr std::uint64_t privateDataSize = 29; // the value tree holding the bypass flag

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

//==============================================================================
// A project whose plug-in chunk was damaged on disk: only the 64-bit size of the client's private
// data is changed. Each restore runs in a child process, so that a crash fails its case alone.
struct TrailerDamage
{
    std::string name;
    std::function<std::uint64_t (std::uint64_t realSize, std::uint64_t blockSize)> size;
};

void PrintTo (const TrailerDamage& damage, std::ostream* os) { *os << damage.name; }

juce::MemoryBlock withPrivateDataSize (juce::MemoryBlock state, std::uint64_t size)
{
    auto* field = static_cast<char*> (state.getData()) + state.getSize() - 15 - 8;

    for (int i = 0; i < 8; ++i)
        field[i] = static_cast<char> (size >> (8 * i));

    return state;
}

std::vector<TrailerDamage> trailerDamages()
{
    constexpr std::uint64_t one = 1;
    std::vector<TrailerDamage> damages {
        { "RealSize", [] (auto real, auto) { return real; } },
        { "OneLess", [] (auto real, auto) { return real - 1; } },
        { "OneMore", [] (auto real, auto) { return real + 1; } },
        { "HundredMore", [] (auto real, auto) { return real + 100; } },
        { "BlockSize", [] (auto, auto block) { return block; } },
        { "Int32Max", [] (auto, auto) { return (one << 31) - 1; } },
        { "Two31", [] (auto, auto) { return one << 31; } },
        { "UInt32Max", [] (auto, auto) { return (one << 32) - 1; } },
        { "Two32Plus16", [] (auto, auto) { return (one << 32) + 16; } },
        { "Int64Max", [] (auto, auto) { return (one << 63) - 1; } },
        { "UInt64Max", [] (auto, auto) { return ~std::uint64_t {}; } },
        { "UInt64MaxMinus30", [] (auto, auto) { return ~std::uint64_t {} - 30; } },
    };

    // A few more, fixed from one run to the next: anywhere in 64 bits, and inside the block.
    std::mt19937_64 random (0x7a11e2);

    for (int i = 0; i < 3; ++i)
    {
        const auto anywhere = random();
        const auto inside = random();
        damages.push_back ({ "Random" + std::to_string (i), [anywhere] (auto, auto) { return anywhere; } });
        damages.push_back ({ "RandomInside" + std::to_string (i), [inside] (auto, auto block) { return inside % block; } });
    }

    return damages;
}

class HostedDamagedTrailer : public ::testing::TestWithParam<TrailerDamage>
{
};

TEST_P (HostedDamagedTrailer, RestoresTheValuesWithoutCrashing)
{
    // The child runs this test again from the start rather than a fork of a process whose JUCE
    // threads may hold locks.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto original = host::createInstance();
    ASSERT_NE (original, nullptr);
    applyChangedValues (*original);
    const auto saved = host::componentState (*original);
    const auto expected = ownValues (*original);
    const auto state = withPrivateDataSize (saved, GetParam().size (privateDataSize, saved.getSize()));

    EXPECT_EXIT (
        {
            const auto restored = host::createInstance();
            host::restoreComponentState (*restored, state);
            const auto values = ownValues (*restored);

            for (size_t i = 0; i < values.size(); ++i)
                if (values[i] != expected[i])
                    std::fprintf (stderr, "%s: %g, saved %g\n", host::parameterTable[i].id, values[i], expected[i]);

            std::_Exit (values == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Sizes, HostedDamagedTrailer, ::testing::ValuesIn (trailerDamages()),
                          [] (const auto& info) { return info.param.name; });

//==============================================================================
// A project whose trailer is in place (its size fits and the zeros before the private data are
// there) but whose private data itself is damaged, or more than the framework could plausibly
// write. The values must come back, bypass must stay as it was when the data is not read and
// follow the data when it is, and no restore may take more than a moment.
enum class Bypass
{
    untouched, // the data is ignored
    off,       // the data is read: it holds the flag, off
    either     // the damage may leave a readable flag behind
};

enum class Restore
{
    onTheMessageThread,
    onASmallStack // a worker thread with a stack of 512 KiB, as hosts often restore projects
};

struct PrivateDataDamage
{
    std::string name;
    juce::MemoryBlock data;
    Bypass bypass;
    Restore restore = Restore::onTheMessageThread;
};

void PrintTo (const PrivateDataDamage& damage, std::ostream* os) { *os << damage.name; }

juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryOutputStream out;

    for (const auto value : values)
        out.writeByte (static_cast<char> (value));

    return out.getMemoryBlock();
}

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;

    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());

    return all;
}

const juce::MemoryBlock privateType { "JUCEPrivateData", 16 };
const juce::MemoryBlock bypassName { "Bypass", 7 };
const auto int32Max = bytes ({ 4, 0xff, 0xff, 0xff, 0x7f });

// The private data as the framework writes it, with the bypass flag off.
juce::MemoryBlock intactPrivateData()
{
    const auto trailer = expectedTrailer (false);
    return { static_cast<const char*> (trailer.getData()) + 8, (size_t) privateDataSize };
}

juce::MemoryBlock withPrivateData (const juce::MemoryBlock& state, const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    out.write (state.getData(), state.getSize() - trailerSize);
    out.writeInt64 (0);
    out.write (data.getData(), data.getSize());
    out.writeInt64 ((juce::int64) data.getSize());
    out.write ("JUCEPrivateData", 15);
    return out.getMemoryBlock();
}

// Private data as a later version of the framework might write it, with the flag off and every
// name and type distinct: the most that is still read, or one more.
juce::MemoryBlock written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::ValueTree bypassOff()
{
    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", false, nullptr);
    return tree;
}

// Properties in all, the flag included, spread over the tree and a child.
juce::MemoryBlock withProperties (int numProperties)
{
    auto root = bypassOff();
    juce::ValueTree child ("Child");
    root.appendChild (child, nullptr);

    for (int i = 1; i < numProperties; ++i)
        (i % 2 == 0 ? root : child).setProperty ("Property" + juce::String (i), i, nullptr);

    return written (root);
}

// Trees in all, the root included, eight children to a tree.
juce::MemoryBlock withTrees (int numTrees)
{
    std::vector<juce::ValueTree> trees { bypassOff() };

    for (int i = 1; i < numTrees; ++i)
    {
        trees.emplace_back ("Tree" + juce::String (i));
        trees[(size_t) (i - 1) / 8].appendChild (trees.back(), nullptr);
    }

    return written (trees.front());
}

// Exactly so many bytes, most of them in a binary property. The padding grows by what is missing
// until they match (its size takes one more byte on the way).
juce::MemoryBlock withBytes (int numBytes)
{
    auto tree = bypassOff();
    juce::MemoryBlock data;

    for (int padding = 0; (int) data.getSize() != numBytes; padding += numBytes - (int) data.getSize())
    {
        tree.setProperty ("Padding", juce::MemoryBlock ((size_t) padding, true), nullptr);
        data = written (tree);
    }

    return data;
}

// The flag off, then a property "Array" holding arrays nested so deep. Each level is an array
// value of one item: its size, the array marker and the item count (the reader does not use an
// array's size). The deepest item is empty, and the tree has no children.
juce::MemoryBlock withNestedArrays (int depth)
{
    juce::MemoryOutputStream out;
    out << joined ({ privateType, bytes ({ 1, 2 }), bypassName, bytes ({ 1, 1, 3 }), juce::MemoryBlock ("Array", 6) });

    for (int i = 0; i < depth; ++i)
        out << bytes ({ 1, 3, 7, 1, 1 });

    out << bytes ({ 0, 0 });
    return out.getMemoryBlock();
}

// As deep as 64 KiB holds: one tree, two properties, every count within the data, and 13,100
// levels, each a call deeper for a reader that recurses.
juce::MemoryBlock arraysFilling64KiB()
{
    const auto levelSize = (int) bytes ({ 1, 3, 7, 1, 1 }).getSize();
    return withNestedArrays ((65536 - (int) withNestedArrays (0).getSize()) / levelSize);
}

std::vector<PrivateDataDamage> privateDataDamages()
{
    // The head, one level after another, then the tail that ends the deepest level and the data.
    const auto nested = [] (juce::MemoryBlock head, juce::MemoryBlock level, juce::MemoryBlock tail)
    {
        juce::MemoryOutputStream out;
        out << head;

        for (int i = 0; i < 60000; ++i)
            out << level;

        out << tail;
        return out.getMemoryBlock();
    };

    std::vector<PrivateDataDamage> damages {
        { "PropertyCountInt32Max", joined ({ privateType, int32Max }), Bypass::untouched },
        { "ChildCountInt32Max", joined ({ privateType, bytes ({ 0 }), int32Max }), Bypass::untouched },
        { "ArrayCountInt32Max", joined ({ privateType, bytes ({ 1, 1 }), bypassName, bytes ({ 1, 6, 7 }), int32Max, bytes ({ 0 }) }), Bypass::untouched },
        { "BinarySizeInt32Max", joined ({ privateType, bytes ({ 1, 1 }), bypassName, int32Max, bytes ({ 8, 0 }) }), Bypass::untouched },
        { "StringSizeInt32Max", joined ({ privateType, bytes ({ 1, 1 }), bypassName, int32Max, bytes ({ 5, 0 }) }), Bypass::untouched },
        { "NegativePropertyCount", joined ({ privateType, bytes ({ 0x81, 1 }) }), Bypass::untouched },
        // Each level a count of one child, then the child's type "a" and no properties; the
        // deepest child has no children.
        { "NestedChildren60000Deep", nested (joined ({ privateType, bytes ({ 0 }) }), bytes ({ 1, 1, 'a', 0, 0 }), bytes ({ 0 })), Bypass::untouched },
        // Each level an array value of one item: its size, the array marker and the item count
        // (the reader does not use an array's size). The deepest item is empty, and the tree has
        // no children.
        { "NestedArrays60000Deep", nested (joined ({ privateType, bytes ({ 1, 1 }), bypassName }), bytes ({ 1, 3, 7, 1, 1 }), bytes ({ 0, 0 })), Bypass::untouched },
        { "AnotherTreeType", joined ({ juce::MemoryBlock ("OtherPrivateData", 17), bytes ({ 1, 1 }), bypassName, bytes ({ 1, 1, 3, 0 }) }), Bypass::untouched },
        { "CutShort", { intactPrivateData().getData(), 20 }, Bypass::untouched },
        { "NoTerminatorAfterTheType", { "JUCEPrivateData", 15 }, Bypass::untouched },
        // No more than 64 properties and 64 trees in all, and 64 KiB, are read.
        { "Properties64", withProperties (64), Bypass::off },
        { "Properties65", withProperties (65), Bypass::untouched },
        { "Trees64", withTrees (64), Bypass::off },
        { "Trees65", withTrees (65), Bypass::untouched },
        { "Bytes65536", withBytes (65536), Bypass::off },
        { "Bytes65537", withBytes (65537), Bypass::untouched },
        // Nothing nested deeper than 4 levels is read, even where the size allows it: the reader
        // would overflow the stack of a host's worker thread before it was done.
        { "ArraysNested4", withNestedArrays (4), Bypass::off },
        { "ArraysNested5", withNestedArrays (5), Bypass::untouched },
        { "ArraysFilling64KiBOnASmallStack", arraysFilling64KiB(), Bypass::untouched, Restore::onASmallStack },
    };

    // Seeded damage to the framework's own data: bytes overwritten, and random bytes after the
    // tree's type. Either may still read as a valid flag.
    std::mt19937 random (0x9a1d);

    for (int i = 0; i < 4; ++i)
    {
        auto data = intactPrivateData();

        for (int hit = 0; hit < 3; ++hit)
            static_cast<char*> (data.getData())[random() % data.getSize()] = static_cast<char> (random());

        damages.push_back ({ "Overwritten" + std::to_string (i), data, Bypass::either });

        juce::MemoryBlock noise (8 + random() % 64);

        for (size_t b = 0; b < noise.getSize(); ++b)
            static_cast<char*> (noise.getData())[b] = static_cast<char> (random());

        damages.push_back ({ "RandomAfterType" + std::to_string (i), joined ({ privateType, noise }), Bypass::either });
    }

    return damages;
}

// JUCE's host takes the message manager's lock to restore, which a worker gets from the message
// thread: this thread dispatches messages until the worker is done. For a child process only: a
// restore that does not end in ten seconds ends the child.
void restoreOnASmallStack (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    struct Worker : juce::Thread
    {
        Worker (juce::AudioPluginInstance& i, const juce::MemoryBlock& s)
            : juce::Thread ("Restore", 512 * 1024), instance (i), state (s)
        {
        }

        void run() override
        {
            host::restoreComponentState (instance, state);
            done = true;
        }

        juce::AudioPluginInstance& instance;
        const juce::MemoryBlock& state;
        std::atomic<bool> done { false };
    };

    Worker worker (instance, state);

    if (! worker.startThread())
    {
        std::fprintf (stderr, "cannot start the worker\n");
        std::_Exit (1);
    }

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;

    while (! worker.done)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            std::fprintf (stderr, "the restore has not ended\n");
            std::_Exit (1);
        }

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    worker.stopThread (-1);
}

class HostedDamagedPrivateData : public ::testing::TestWithParam<PrivateDataDamage>
{
};

TEST_P (HostedDamagedPrivateData, RestoresTheValuesWithoutHangingOrCrashing)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto original = host::createInstance();
    ASSERT_NE (original, nullptr);
    applyChangedValues (*original);
    const auto expected = ownValues (*original);
    const auto state = withPrivateData (host::componentState (*original), GetParam().data);
    const auto bypass = GetParam().bypass;

    EXPECT_EXIT (
        {
            const auto restored = host::createInstance();
            restored->getBypassParameter()->setValueNotifyingHost (1.0f);

            // A normal restore takes milliseconds; the unchecked reader took over a minute.
            const auto start = juce::Time::getMillisecondCounterHiRes();

            if (GetParam().restore == Restore::onASmallStack)
                restoreOnASmallStack (*restored, state);
            else
                host::restoreComponentState (*restored, state);

            const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

            const auto values = ownValues (*restored);
            bool ok = values == expected && elapsed < 2000.0;

            for (size_t i = 0; i < values.size(); ++i)
                if (values[i] != expected[i])
                    std::fprintf (stderr, "%s: %g, saved %g\n", host::parameterTable[i].id, values[i], expected[i]);

            const auto bypassed = restored->getBypassParameter()->getValue();

            if ((bypass == Bypass::untouched && bypassed != 1.0f) || (bypass == Bypass::off && bypassed != 0.0f))
            {
                std::fprintf (stderr, "bypass is %g\n", bypassed);
                ok = false;
            }

            std::fprintf (stderr, "restore took %.0f ms\n", elapsed);
            std::_Exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Contents, HostedDamagedPrivateData, ::testing::ValuesIn (privateDataDamages()),
                          [] (const auto& info) { return info.param.name; });

// The framework's own private data still sets bypass, on and off, whatever it was.
TEST (HostedState, IntactPrivateDataStillSetsBypass)
{
    for (const bool bypassed : { true, false })
    {
        const auto original = host::createInstance();
        ASSERT_NE (original, nullptr);
        original->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        const auto state = host::componentState (*original);

        const auto restored = host::createInstance();
        ASSERT_NE (restored, nullptr);
        restored->getBypassParameter()->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
        host::restoreComponentState (*restored, state);
        EXPECT_EQ (restored->getBypassParameter()->getValue(), bypassed ? 1.0f : 0.0f);
    }
}

//==============================================================================
TEST (HostedState, RefusedStateIsSavedBackUntilAParameterChanges)
{
    // Valid values in a document that the plug-in does not read: a later version or another
    // tool might.
    const auto refused = stateWithText (R"(<?xml version="1.0" encoding="UTF-8"?> <!DOCTYPE PARAMETERS>)"
                                        R"(<PARAMETERS><PARAM id="RATIO" value="0.6"/></PARAMETERS>)");

    const auto instance = host::createPreparedInstance();
    ASSERT_NE (instance, nullptr);
    const auto before = ownValues (*instance);
    host::restoreComponentState (*instance, refused);
    EXPECT_EQ (ownValues (*instance), before);

    EXPECT_EQ (host::componentState (*instance), refused);

    // A NaN on a switch changes no value, so the block stays.
    host::automate (*instance, host::midiModeIndex, std::numeric_limits<float>::quiet_NaN());
    auto block = host::testSignal (2, 1);
    juce::MidiBuffer midi;
    instance->processBlock (block, midi);
    EXPECT_EQ (host::componentState (*instance), refused);

    applyChangedValues (*instance);
    const auto saved = host::componentState (*instance);
    EXPECT_NE (saved, refused);

    const auto reopened = host::createInstance();
    ASSERT_NE (reopened, nullptr);
    host::restoreComponentState (*reopened, saved);
    EXPECT_EQ (ownValues (*reopened), ownValues (*instance));
}

// An instance tuned by a project (or by the user) is then handed a block it cannot read, such as
// a preset of another kind: it plays on with its settings, and so it reopens.
TEST (HostedState, RefusedStateLeavesTheSettingsTheUserHears)
{
    const auto accepted = stateWithText (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS>)"
                                         R"(<PARAM id="RATIO" value="0.75"/><PARAM id="RESONANCE" value="60.0"/></PARAMETERS>)");
    const auto refused = stateWithText (R"(<?xml version="1.0" encoding="UTF-8"?> <PRESET><PARAM id="RATIO" value="1.25"/></PRESET>)");

    const auto restored = host::createInstance();
    const auto touched = host::createInstance();
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (touched, nullptr);
    host::restoreComponentState (*restored, accepted);
    applyChangedValues (*touched);

    for (auto* instance : { restored.get(), touched.get() })
    {
        const auto held = ownValues (*instance);
        host::restoreComponentState (*instance, refused);
        EXPECT_EQ (ownValues (*instance), held);

        const auto reopened = host::createInstance();
        ASSERT_NE (reopened, nullptr);
        host::restoreComponentState (*reopened, host::componentState (*instance));
        EXPECT_EQ (ownValues (*reopened), held);
    }
}
