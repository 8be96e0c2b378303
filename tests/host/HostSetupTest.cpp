// Hosts that break the rules of setting up and playing, or set up when memory runs short: blocks
// longer than the size they set up, block sizes no buffer can be prepared for, setups,
// activations and initialisations whose buffers cannot be had, and a sample rate that is not a
// number. Each case runs in a child process (it re-runs the test from the start rather than
// forking a process whose JUCE threads may hold locks), so that a crash fails the case and not
// the whole suite.

#include "HostSupport.h"
#include "SdkProcess.h"
#include "../plugin/AllocationCounter.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr float on = 1.0f;

// Sets a parameter in its own units on every instance given.
void set (std::initializer_list<juce::AudioPluginInstance*> instances, host::ParameterMirror& mirror,
          host::RawValues& raw, int index, float real)
{
    const auto normalised = mirror.normalisedFor (index, real);

    for (auto* instance : instances)
        host::automate (*instance, index, normalised);

    raw[(size_t) index] = mirror.rawAfterHostSets (index, normalised);
}

// Resonance 60 on every instance given and, in MIDI mode, the switch on with the given attack
// and release times.
void tuneAlike (std::initializer_list<juce::AudioPluginInstance*> instances, host::ParameterMirror& mirror,
                host::RawValues& raw, bool midiMode, float attack, float release)
{
    set (instances, mirror, raw, host::resonanceIndex, 60.0f);

    if (midiMode)
    {
        set (instances, mirror, raw, host::midiModeIndex, on);
        set (instances, mirror, raw, host::attackIndex, attack);
        set (instances, mirror, raw, host::releaseIndex, release);
    }
}

// The signal's first numChannels channels (all of them by default) from start on.
juce::AudioBuffer<float> part (const juce::AudioBuffer<float>& signal, int start, int length, int numChannels = -1)
{
    juce::AudioBuffer<float> block (numChannels < 0 ? signal.getNumChannels() : numChannels, length);

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        block.copyFrom (channel, 0, signal, channel, start, length);

    return block;
}

// The events of a block that fall in [start, start + length), moved to the part's own time.
juce::MidiBuffer eventsIn (const juce::MidiBuffer& midi, int start, int length)
{
    juce::MidiBuffer events;

    for (const auto metadata : midi)
        if (metadata.samplePosition >= start && metadata.samplePosition < start + length)
            events.addEvent (metadata.getMessage(), metadata.samplePosition - start);

    return events;
}

bool finite (const juce::AudioBuffer<float>& block)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int s = 0; s < block.getNumSamples(); ++s)
            if (! std::isfinite (block.getSample (channel, s)))
                return false;

    return true;
}

bool silent (const juce::AudioBuffer<float>& block)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int s = 0; s < block.getNumSamples(); ++s)
            if (block.getSample (channel, s) != 0.0f)
                return false;

    return true;
}

// Ends the child process with the outcome; a failure's message reaches the parent's report.
[[noreturn]] void exitWith (const ::testing::AssertionResult& result)
{
    if (! result)
        std::fprintf (stderr, "%s\n", result.message());

    std::fflush (stderr);
    std::_Exit (result ? 0 : 1);
}

::testing::AssertionResult failure (const std::string& what)
{
    return ::testing::AssertionFailure() << what;
}
} // namespace

//==============================================================================
struct LongBlockCase
{
    const char* name;
    bool midiMode;
    int blockLength;     // the prepared size is 64
    int emptyInputBuses; // input buses the host reports beyond the plug-in's own, without buffers
};

// Plays blocks into an instance as JUCE's hosting does or, where the host reports input buses it
// does not fill (JUCE's hosting never does), through the VST3 interfaces directly.
class Player
{
public:
    Player (juce::AudioPluginInstance& instanceIn, int emptyInputBusesIn)
        : instance (instanceIn), emptyInputBuses (emptyInputBusesIn)
    {
        if (emptyInputBuses > 0)
            direct = std::make_unique<host::SdkProcessor> (instance);
    }

    bool prepare (int blockSize)
    {
        if (direct == nullptr)
        {
            instance.prepareToPlay (host::sampleRate, blockSize);
            return true;
        }

        return direct->start (blockSize, host::sampleRate);
    }

    void play (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
    {
        if (direct == nullptr)
        {
            instance.processBlock (audio, midi);
            return;
        }

        host::SdkEvents events;
        host::SdkParameterChanges changes;

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            const auto position = metadata.samplePosition;

            if (message.isNoteOn())
                events.noteOn (position, message.getNoteNumber(), message.getChannel() - 1);
            else if (message.isNoteOff())
                events.noteOff (position, message.getNoteNumber(), message.getChannel() - 1);
            else if (message.isPitchWheel() && message.getChannel() == 1)
                changes.add (direct->midiControllerID (Steinberg::Vst::kPitchBend), position, message.getPitchWheelValue() / 16384.0);
        }

        direct->process (audio, &events, &changes, emptyInputBuses);
    }

private:
    juce::AudioPluginInstance& instance;
    const int emptyInputBuses;
    std::unique_ptr<host::SdkProcessor> direct;
};

void PrintTo (const LongBlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostedLongBlocks : public ::testing::TestWithParam<LongBlockCase>
{
};

// One instance gets blocks longer than the 64 samples it was set up for, a second one the same
// audio and MIDI in blocks of 64, each event in the block it falls in. Both sound the same, bit
// for bit. In MIDI mode notes start, stop and bend in slices after the first, where the moment
// they act on the sound shows which slice got them. Where the host reports an input bus more
// than the plug-in has, with channels but no buffers (a host that reports more buses than it
// fills), blocks of 64 still sound, and so must the longer ones.
TEST_P (HostedLongBlocks, PlayLikeBlocksOfThePreparedSize)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            constexpr int prepared = 64;
            constexpr int numBlocks = 2;
            const auto length = GetParam().blockLength;
            const auto midiMode = GetParam().midiMode;

            const auto longBlocks = host::createInstance();
            const auto reference = host::createInstance();

            if (longBlocks == nullptr || reference == nullptr)
                exitWith (failure ("cannot load the plug-in"));

            Player longBlockPlayer (*longBlocks, GetParam().emptyInputBuses);
            Player referencePlayer (*reference, GetParam().emptyInputBuses);

            if (! longBlockPlayer.prepare (prepared) || ! referencePlayer.prepare (prepared))
                exitWith (failure ("cannot set up the plug-in"));

            host::ParameterMirror mirror;
            auto raw = mirror.defaults();
            tuneAlike ({ longBlocks.get(), reference.get() }, mirror, raw, midiMode, 0.0001f, 0.0001f);

            const auto signal = host::testSignal (2, numBlocks * length / host::blockSize + 1);
            const auto last = length - 1;
            const auto secondSlice = juce::jmin (prepared, last);

            // Block 0 starts a note in its last slice; block 1 starts one in the middle, lets the
            // first go at the start of the second slice and starts two more at its end. JUCE's
            // hosting sends the wheel as a parameter change, which acts on the whole block, so
            // it comes at the start.
            juce::MidiBuffer midi[numBlocks];
            midi[0].addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), last);
            midi[1].addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0);
            midi[1].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), length / 2);
            midi[1].addEvent (juce::MidiMessage::noteOff (1, 57), secondSlice);
            midi[1].addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), last);
            midi[1].addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), last);

            for (int block = 0; block < numBlocks; ++block)
            {
                auto actual = part (signal, block * length, length);
                auto events = midi[block];
                longBlockPlayer.play (actual, events);

                if (! finite (actual))
                    exitWith (failure ("not finite in block " + std::to_string (block)));

                for (int start = 0; start < length; start += prepared)
                {
                    const auto size = juce::jmin (prepared, length - start);
                    auto expected = part (signal, block * length + start, size);
                    auto expectedEvents = eventsIn (midi[block], start, size);
                    referencePlayer.play (expected, expectedEvents);

                    if (block == 0 && start == 0 && silent (expected))
                        exitWith (failure ("blocks of the prepared size do not sound"));

                    if (auto same = host::sameSamples (part (actual, start, size), expected); ! same)
                        exitWith (same << " in block " << block << ", samples from " << start);

                    if (midiMode && block == 1 && start + size == length)
                    {
                        auto dryOnly = part (signal, block * length + start, size);
                        host::applyDryOnly (dryOnly, raw[host::dryWetIndex]);

                        if (host::sameSamples (expected, dryOnly))
                            exitWith (failure ("no voice sounds at the end"));
                    }
                }
            }

            exitWith (::testing::AssertionSuccess());
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Lengths, HostedLongBlocks,
                          ::testing::Values (LongBlockCase { "EffectPreparedPlusOne", false, 65, 0 },
                                             LongBlockCase { "Effect16Times", false, 16 * 64, 0 },
                                             LongBlockCase { "Effect1024Times", false, 1024 * 64, 0 },
                                             LongBlockCase { "MidiPreparedPlusOne", true, 65, 0 },
                                             LongBlockCase { "Midi16Times", true, 16 * 64, 0 },
                                             LongBlockCase { "Midi1024Times", true, 1024 * 64, 0 },
                                             LongBlockCase { "EffectWithAnEmptyInputBus", false, 16 * 64 + 5, 1 },
                                             LongBlockCase { "MidiWithAnEmptyInputBus", true, 16 * 64 + 5, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Slicing takes nothing from the heap: what it needs was sized when the plug-in was set up, and
// neither does a block of the prepared size, through JUCE's hosting as through the VST3
// interfaces (HostedProcess).
TEST (HostedLongBlock, TakesNothingFromTheHeapAndNeitherDoBlocksOfThePreparedSize)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            constexpr int prepared = 64;
            constexpr int numSlices = 65;
            constexpr int length = (numSlices - 1) * prepared + 17;
            const auto instance = host::createInstance();

            if (instance == nullptr)
                exitWith (failure ("cannot load the plug-in"));

            instance->prepareToPlay (host::sampleRate, prepared);
            host::automate (*instance, host::midiModeIndex, 1.0f);
            const auto signal = host::testSignal (2, length / host::blockSize + 1);

            const auto play = [&] (int size, juce::MidiBuffer events)
            {
                auto block = part (signal, 0, size);
                const auto count = quarimel_test::heapCallsDuring ([&] { instance->processBlock (block, events); });
                return finite (block) ? count : -1;
            };

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 10);
            play (prepared, midi);
            const auto perBlock = play (prepared, midi);

            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 2000);
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), length - 1);
            const auto longBlock = play (length, midi);

            if (perBlock < 0 || longBlock < 0)
                exitWith (failure ("not finite"));

            if (longBlock != 0 || perBlock != 0)
                exitWith (failure (std::to_string (longBlock) + " heap calls for the long block, "
                                   + std::to_string (perBlock) + " for one of the prepared size"));

            exitWith (::testing::AssertionSuccess());
        },
        ::testing::ExitedWithCode (0), "");
}

//==============================================================================
namespace
{
// Plays blocks of the given sizes in effect mode through play (which processes a block in place)
// and compares them with the banks, in stereo or in mono.
template <typename Play>
::testing::AssertionResult playsLikeTheBanks (Play&& play, host::EffectReference& reference, const host::RawValues& raw,
                                              std::initializer_list<int> sizes, int& position, int numChannels = 2)
{
    static const auto signal = host::testSignal (2, 200);

    for (const auto size : sizes)
    {
        if (position + size > signal.getNumSamples())
            position = 0;

        auto actual = part (signal, position, size, numChannels);
        auto expected = actual;
        play (actual);
        reference.process (expected, raw);
        position += size;

        if (auto same = host::sameSamples (actual, expected); ! same)
            return same << " in a block of " << size;
    }

    return ::testing::AssertionSuccess();
}

auto throughJuceHosting (juce::AudioPluginInstance& instance)
{
    return [&instance] (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        instance.processBlock (block, midi);
    };
}

auto throughTheInterfaces (host::SdkProcessor& processor)
{
    return [&processor] (juce::AudioBuffer<float>& block) { processor.process (block); };
}

// Through the interfaces with eight notes struck and released in every block, as from a keyboard
// on the track, adding up the heap calls made inside process(). Effect mode takes no notes, but
// the plug-in's VST3 client still gathers them for each block, or each slice of a long one.
auto throughTheInterfacesWithNotes (host::SdkProcessor& processor, int& heapCalls)
{
    return [&processor, &heapCalls] (juce::AudioBuffer<float>& block)
    {
        host::SdkEvents events;
        const auto length = block.getNumSamples();

        for (int i = 0; i < 8; ++i)
        {
            events.noteOn (i * length / 8, 60 + i);
            events.noteOff (i * length / 8 + length / 16, 60 + i);
        }

        int calls = 0;
        processor.process (block, &events, nullptr, 0, &calls);
        heapCalls += calls;
    };
}
} // namespace

class HostedUnusableBlockSize : public ::testing::TestWithParam<Steinberg::int32>
{
};

// A set-up with a block size that no buffer can be prepared for is refused without an exception
// reaching the host, and the plug-in keeps the set-up it had: it plays blocks up to and beyond
// that size as before. A usable set-up afterwards is taken.
TEST_P (HostedUnusableBlockSize, IsRefusedAndThePreviousSetupKept)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            const auto size = GetParam();
            const auto instance = host::createInstance();

            if (instance == nullptr)
                exitWith (failure ("cannot load the plug-in"));

            instance->prepareToPlay (host::sampleRate, 64);
            host::ParameterMirror mirror;
            auto raw = mirror.defaults();
            set ({ instance.get() }, mirror, raw, host::resonanceIndex, 80.0f);
            host::EffectReference reference;
            int position = 0;

            if (auto played = playsLikeTheBanks (throughJuceHosting (*instance), reference, raw, { 64, 64 }, position); ! played)
                exitWith (played << " before the set-up");

            instance->releaseResources();

            try
            {
                if (const auto result = host::SdkProcessor (*instance).setupProcessing (size, host::sampleRate); result == Steinberg::kResultOk)
                    exitWith (failure ("accepted"));
            }
            catch (...)
            {
                exitWith (failure ("setupProcessing threw"));
            }

            // What JUCE's hosting does next: the same set-up again (refused), then activation.
            instance->prepareToPlay (host::sampleRate, (int) size);

            if (auto played = playsLikeTheBanks (throughJuceHosting (*instance), reference, raw, { 64, 1, 65, 1000, 64 }, position); ! played)
                exitWith (played << " after the refused set-up");

            instance->releaseResources();
            instance->prepareToPlay (host::sampleRate, 512);

            if (auto played = playsLikeTheBanks (throughJuceHosting (*instance), reference, raw, { 512, 3, 2000 }, position); ! played)
                exitWith (played << " after a usable set-up");

            exitWith (::testing::AssertionSuccess());
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Sizes, HostedUnusableBlockSize,
                          ::testing::Values (std::numeric_limits<Steinberg::int32>::max(), -512, 0, -1, -2, -3, (1 << 20) + 1),
                          [] (const auto& info)
                          {
                              const auto size = info.param;
                              return size < 0 ? "Minus" + std::to_string (-(long) size) : std::to_string (size);
                          });

namespace
{
constexpr Steinberg::int32 longestBlock = 1 << 20;

// A fresh instance set up through the interfaces for stereo blocks of 512, and the banks it is
// held to as it plays in effect mode.
class Started
{
public:
    ::testing::AssertionResult start()
    {
        if (instance == nullptr)
            return failure ("cannot load the plug-in");

        processor.emplace (*instance);
        return processor->start (512, host::sampleRate) ? ::testing::AssertionSuccess() : failure ("cannot set the plug-in up");
    }

    host::SdkProcessor& sdk() { return *processor; }

    template <typename Play>
    ::testing::AssertionResult plays (Play&& play, std::initializer_list<int> sizes, int numChannels = 2)
    {
        return playsLikeTheBanks (play, reference, raw, sizes, position, numChannels);
    }

private:
    const std::unique_ptr<juce::AudioPluginInstance> instance = host::createInstance();
    std::optional<host::SdkProcessor> processor;
    const host::ParameterMirror mirror;
    const host::RawValues raw = mirror.defaults();
    host::EffectReference reference;
    int position = 0;
};

// Sets a fresh instance up for blocks of 512 and plays, so that the buffers of that setup are in
// use; then a setup made by attempt, whose buffers may not all be had. Whatever it answers,
// without an exception reaching the host, the plug-in, activated again without a new setup, plays
// on as the banks do at 48 kHz, blocks longer than its setup among them, and takes nothing from
// the heap while it plays, notes and all.
template <typename Attempt>
::testing::AssertionResult playsOnAfter (Attempt&& attempt, Steinberg::tresult& result)
{
    Started started;

    if (auto ready = started.start(); ! ready)
        return ready;

    auto& processor = started.sdk();

    if (auto played = started.plays (throughTheInterfaces (processor), { 512, 512 }); ! played)
        return played << " before the setup";

    processor.setProcessing (false);
    processor.setActive (false);

    try
    {
        result = attempt (processor);
    }
    catch (...)
    {
        return failure ("setupProcessing threw");
    }

    if (result != Steinberg::kResultOk && result != Steinberg::kOutOfMemory)
        return failure ("setupProcessing answered " + std::to_string (result));

    processor.setActive (true);
    processor.setProcessing (true);
    const auto after = result == Steinberg::kOutOfMemory ? " after the refused setup" : " after the setup";
    int heapCalls = 0;

    if (auto played = started.plays (throughTheInterfacesWithNotes (processor, heapCalls), { 512, 100, 2000, 512 }); ! played)
        return played << after;

    if (heapCalls != 0)
        return failure (std::to_string (heapCalls) + " heap calls while playing" + after);

    return ::testing::AssertionSuccess();
}

#if ! defined(__SANITIZE_ADDRESS__)
// Calls fn with the process's address space held to what it takes now and headroom bytes more.
template <typename Fn>
auto withAddressSpaceHeadroom (size_t headroom, Fn&& fn)
{
    rlimit unlimited {};
    getrlimit (RLIMIT_AS, &unlimited);
    long pages = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;

        std::fclose (statm);
    }

    if (pages <= 0)
        exitWith (failure ("cannot read the process's size"));

    rlimit limited = unlimited;
    limited.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + (rlim_t) headroom;
    setrlimit (RLIMIT_AS, &limited);
    const juce::ScopeGuard restore { [&] { setrlimit (RLIMIT_AS, &unlimited); } };
    return fn();
}
#endif

// Lets the allocations of a setup or activation fail in turn, the first one first, until it goes
// through: playsOn (failing, result) makes it with allocation number failing refused, tells what
// it answered and whether the plug-in played on. Ends the child process with the outcome.
template <typename PlaysOn>
[[noreturn]] void exitAfterEachAllocationFailedInTurn (const std::string& call, PlaysOn&& playsOn)
{
    constexpr int plenty = 1000;

    for (int failing = 0; failing < plenty; ++failing)
    {
        Steinberg::tresult result = Steinberg::kResultFalse;

        if (auto played = playsOn (failing, result); ! played)
            exitWith (played << " with allocation " << failing << " of the new buffers failing");

        if (result == Steinberg::kResultOk)
            exitWith (failing > 0 ? ::testing::AssertionSuccess() : failure ("a " + call + " that takes no new buffers"));
    }

    exitWith (failure ("the " + call + " never went through"));
}

struct Headroom
{
    const char* name;
    int mebibytes;
};

void PrintTo (const Headroom& headroom, std::ostream* os)
{
    *os << headroom.name;
}

// For the child processes of death tests under the address sanitizer, which reserves address
// space of its own so that a child's cannot be held to a headroom: its allocator refuses (returns
// null for) every allocation over the given size instead. The options are put back afterwards.
class LargestAllocationInChildren
{
public:
    explicit LargestAllocationInChildren (int mebibytes)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        const auto options = previous.value_or ("") + ":allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string (mebibytes);
        setenv (name, options.c_str(), 1);
    }

    ~LargestAllocationInChildren()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    static constexpr const char* name = "ASAN_OPTIONS";
    std::optional<std::string> previous;
};
} // namespace

class HostedSetupOutOfMemory : public ::testing::TestWithParam<Headroom>
{
};

// The process's address space is held to a little more than it uses while a setup for the longest
// blocks at 96 kHz is made: their float scratch takes 8 MiB in stereo and the double scratch
// 16 MiB, so with 4 MiB to spare the first cannot be had and with 12 MiB the second. The setup is
// answered with kOutOfMemory, and the setup in use is kept whole: played again with no new setup,
// the plug-in sounds as at 48 kHz, from the buffers it had. This plug-in never plays the double
// scratch, so where only that cannot be had, what shows is the answer and the rate.
TEST_P (HostedSetupOutOfMemory, IsRefusedAndPlaysOnAsBefore)
{
   #if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer reserves address space of its own";
   #endif

    const auto headroom = (size_t) GetParam().mebibytes << 20;

   #if defined(__SANITIZE_ADDRESS__)
    // No allocation larger than the headroom is served.
    const LargestAllocationInChildren largestAllocation (GetParam().mebibytes);
   #endif

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            const auto attempt = [headroom] (host::SdkProcessor& processor)
            {
                constexpr double otherRate = 96000.0;
               #if defined(__SANITIZE_ADDRESS__)
                juce::ignoreUnused (headroom);
                return processor.setupProcessing (longestBlock, otherRate);
               #else
                return withAddressSpaceHeadroom (headroom, [&] { return processor.setupProcessing (longestBlock, otherRate); });
               #endif
            };

            Steinberg::tresult result = Steinberg::kResultOk;
            const auto played = playsOnAfter (attempt, result);

            if (played && result != Steinberg::kOutOfMemory)
                exitWith (failure ("setupProcessing answered " + std::to_string (result)));

            exitWith (played);
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Headroom, HostedSetupOutOfMemory,
                          ::testing::Values (Headroom { "FloatScratchCannotBeHad", 4 }, Headroom { "DoubleScratchCannotBeHad", 12 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Each allocation that a setup for blocks of 256 makes for its buffers fails in turn, the first
// one first, until the setup goes through: whichever of them could not be had (the float or the
// double scratch, a channel list, a MIDI buffer), the setup is answered kOutOfMemory and the
// buffers of the setup in use are still whole; once the setup goes through the plug-in plays with
// the new ones, in slices, and with room for the notes of every slice. Before its buffers every
// setup updates the framework's channel maps, which cannot survive an allocation failing (its
// arrays do not throw); those allocations are let through: as many as a setup of the size in use
// makes, which needs no new buffers.
TEST (HostedSetupOutOfMemoryInTurn, LeavesTheBuffersInUseWholeWhicheverAllocationFails)
{
    if (! quarimel_test::canLimitAllocations())
        GTEST_SKIP() << "the sanitizer's allocator serves the heap";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto setUpFor256 = [] (int failing, Steinberg::tresult& result)
    {
        const auto attempt = [failing] (host::SdkProcessor& processor)
        {
            const auto mapUpdate = quarimel_test::allocationsDuring ([&] { processor.setupProcessing (512, host::sampleRate); });
            Steinberg::tresult answer = Steinberg::kResultFalse;
            quarimel_test::withAllocationsLimitedTo (mapUpdate + failing, [&] { answer = processor.setupProcessing (256, host::sampleRate); });
            return answer;
        };

        return playsOnAfter (attempt, result);
    };

    EXPECT_EXIT (exitAfterEachAllocationFailedInTurn ("setup", setUpFor256), ::testing::ExitedWithCode (0), "");
}

//==============================================================================
namespace
{
struct WidthChange
{
    const char* name;
    int from, to; // channels of the main buses

    // Under the address sanitizer, whose allocator cannot be held to a headroom, the largest
    // allocation it serves instead: one that the setup's buffers fit in but those of the new
    // width do not (in mono the double scratch takes 8 MiB, in stereo 16). 0 where there is
    // none: narrower buffers fit wherever wider ones did.
    int largestAllocationMiB;
};

void PrintTo (const WidthChange& change, std::ostream* os)
{
    *os << change.name;
}
} // namespace

class HostedActivationOutOfMemory : public ::testing::TestWithParam<WidthChange>
{
};

// A host sets up for the longest blocks, gives the buses another width and activates with 2 MiB
// to spare, too little for the buffers of the new width (their float scratch alone takes 4 MiB in
// mono). The activation is answered with a failure code, not an exception, and the plug-in stays
// inactive: it takes a new layout, which an active one refuses. Set up again for blocks of 512 and
// activated, it plays as the banks do at the new width.
TEST_P (HostedActivationOutOfMemory, AnswersAFailureAndPlaysAfterANewSetup)
{
   #if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer reserves address space of its own";
   #elif defined(__SANITIZE_ADDRESS__)
    if (GetParam().largestAllocationMiB == 0)
        GTEST_SKIP() << "the address sanitizer reserves address space of its own";

    const LargestAllocationInChildren largestAllocation (GetParam().largestAllocationMiB);
   #endif

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            const auto change = GetParam();
            const auto instance = host::createInstance();

            if (instance == nullptr)
                exitWith (failure ("cannot load the plug-in"));

            host::SdkProcessor processor (*instance);

            if (processor.setBusArrangements (change.from) != Steinberg::kResultOk || ! processor.start (longestBlock, host::sampleRate))
                exitWith (failure ("cannot set the plug-in up"));

            processor.setProcessing (false);
            processor.setActive (false);

            if (processor.setBusArrangements (change.to) != Steinberg::kResultOk)
                exitWith (failure ("the new width is refused"));

            Steinberg::tresult result = Steinberg::kResultOk;

            try
            {
               #if defined(__SANITIZE_ADDRESS__)
                result = processor.setActive (true);
               #else
                result = withAddressSpaceHeadroom (2 << 20, [&] { return processor.setActive (true); });
               #endif
            }
            catch (...)
            {
                exitWith (failure ("setActive threw"));
            }

            if (result == Steinberg::kResultOk)
                exitWith (failure ("activated without the memory for its buffers"));

            if (processor.setBusArrangements (change.to) != Steinberg::kResultOk)
                exitWith (failure ("still active: the layout is refused"));

            if (processor.setupProcessing (512, host::sampleRate) != Steinberg::kResultOk || processor.setActive (true) != Steinberg::kResultOk
                || processor.setProcessing (true) != Steinberg::kResultOk)
                exitWith (failure ("cannot set the plug-in up again"));

            const host::ParameterMirror mirror;
            host::EffectReference reference;
            int position = 0;
            exitWith (playsLikeTheBanks (throughTheInterfaces (processor), reference, mirror.defaults(), { 512, 100, 2000, 512 }, position,
                                         change.to));
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Widths, HostedActivationOutOfMemory,
                          ::testing::Values (WidthChange { "StereoToMono", 2, 1, 0 }, WidthChange { "MonoToStereo", 1, 2, 12 }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// Sets a fresh instance up for stereo blocks of 512 and plays; then switches the buses to mono
// and activates with the given number of allocations more than an activation in mono makes when
// it needs no new buffers (those are the framework's channel maps, which cannot survive an
// allocation failing; mono takes fewer than stereo, so they are counted in mono first). Whatever
// the activation answers, without an exception reaching the host, the plug-in plays on as the
// banks do: in mono once the activation went through; otherwise inactive, with the stereo buffers
// whole, so that back in stereo it activates without new buffers and plays with them.
::testing::AssertionResult playsOnAfterActivatingInMono (int failing, Steinberg::tresult& result)
{
    Started started;

    if (auto ready = started.start(); ! ready)
        return ready;

    auto& processor = started.sdk();

    const auto activateIn = [&processor] (int numChannels)
    {
        processor.setProcessing (false);
        processor.setActive (false);
        return processor.setBusArrangements (numChannels) == Steinberg::kResultOk && processor.setActive (true) == Steinberg::kResultOk;
    };

    if (! activateIn (1))
        return failure ("mono is refused");

    processor.setActive (false);
    const auto mapUpdate = quarimel_test::allocationsDuring ([&] { processor.setActive (true); });

    if (! activateIn (2) || processor.setProcessing (true) != Steinberg::kResultOk)
        return failure ("stereo is refused");

    if (auto played = started.plays (throughTheInterfaces (processor), { 512, 512 }); ! played)
        return played << " before the activation";

    processor.setProcessing (false);
    processor.setActive (false);

    if (processor.setBusArrangements (1) != Steinberg::kResultOk)
        return failure ("mono is refused");

    try
    {
        quarimel_test::withAllocationsLimitedTo (mapUpdate + failing, [&] { result = processor.setActive (true); });
    }
    catch (...)
    {
        return failure ("setActive threw");
    }

    if (result == Steinberg::kResultOk)
    {
        processor.setProcessing (true);
        return started.plays (throughTheInterfaces (processor), { 512, 100, 2000, 512 }, 1) << " in mono after the activation";
    }

    if (result != Steinberg::kOutOfMemory)
        return failure ("setActive answered " + std::to_string (result));

    if (processor.setBusArrangements (2) != Steinberg::kResultOk)
        return failure ("still active after the refused activation: stereo is refused");

    if (processor.setActive (true) != Steinberg::kResultOk || processor.setProcessing (true) != Steinberg::kResultOk)
        return failure ("cannot activate in stereo after the refused activation");

    int heapCalls = 0;

    if (auto played = started.plays (throughTheInterfacesWithNotes (processor, heapCalls), { 512, 100, 2000, 512 }); ! played)
        return played << " in stereo after the refused activation";

    return heapCalls == 0 ? ::testing::AssertionSuccess() : failure (std::to_string (heapCalls) + " heap calls in stereo after the refused activation");
}
} // namespace

// Each allocation that an activation makes for the buffers of a new width fails in turn, the
// first one first, until the activation goes through: each failure is answered kOutOfMemory and
// leaves the plug-in inactive with the buffers in use whole, and once the activation goes through
// the plug-in plays at the new width.
TEST (HostedActivationOutOfMemoryInTurn, LeavesTheBuffersInUseWholeWhicheverAllocationFails)
{
    if (! quarimel_test::canLimitAllocations())
        GTEST_SKIP() << "the sanitizer's allocator serves the heap";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (exitAfterEachAllocationFailedInTurn ("activation", playsOnAfterActivatingInMono), ::testing::ExitedWithCode (0), "");
}

//==============================================================================
// A host written on the SDK's interfaces makes a component and initialises it while memory runs
// out: at its first allocation (the MIDI buffer) or its last (the last of its buffers). The
// initialisation is answered with a failure code, not an exception, and given memory the same
// component initialises.
TEST (HostedInitialisationOutOfMemory, AnswersAFailureAndInitialisesGivenMemory)
{
    if (! quarimel_test::canLimitAllocations())
        GTEST_SKIP() << "the sanitizer's allocator serves the heap";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            // Loads the plug-in's module as a host does, and keeps it loaded.
            const auto loaded = host::createInstance();

            if (loaded == nullptr)
                exitWith (failure ("cannot load the plug-in"));

            const auto initialise = [] (Steinberg::Vst::IComponent& component, int allowed)
            {
                Steinberg::tresult result = Steinberg::kResultFalse;

                try
                {
                    quarimel_test::withAllocationsLimitedTo (allowed, [&] { result = component.initialize (nullptr); });
                }
                catch (...)
                {
                    exitWith (failure ("initialize threw with " + std::to_string (allowed) + " allocations allowed"));
                }

                return result;
            };

            const auto make = []
            {
                auto* component = host::createUninitialisedComponent();

                if (component == nullptr)
                    exitWith (failure ("the factory makes no component"));

                return component;
            };

            auto* measured = make();
            const auto all = quarimel_test::allocationsDuring ([&] { initialise (*measured, 1 << 30); });
            measured->terminate();
            measured->release();

            for (const auto allowed : { 0, all - 1 })
            {
                auto* component = make();

                if (const auto result = initialise (*component, allowed); result == Steinberg::kResultOk)
                    exitWith (failure ("initialised with " + std::to_string (allowed) + " of its " + std::to_string (all) + " allocations"));

                if (component->initialize (nullptr) != Steinberg::kResultOk)
                    exitWith (failure ("no second initialisation after " + std::to_string (allowed) + " allocations"));

                component->terminate();
                component->release();
            }

            exitWith (::testing::AssertionSuccess());
        },
        ::testing::ExitedWithCode (0), "");
}

//==============================================================================
class HostedSampleRateThatIsNotANumber : public ::testing::TestWithParam<bool>
{
};

// A host sets up with NaN as the sample rate and plays; later it sets up properly. The plug-in
// plays as at 48 kHz throughout, exactly like an instance that was only ever set up at 48 kHz.
TEST_P (HostedSampleRateThatIsNotANumber, PlaysAsAt48kHzAndAsAFreshInstanceAfterAUsableRate)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            const auto midiMode = GetParam();
            const auto hit = host::createInstance();
            const auto untouched = host::createInstance();

            if (hit == nullptr || untouched == nullptr)
                exitWith (failure ("cannot load the plug-in"));

            hit->prepareToPlay (std::numeric_limits<double>::quiet_NaN(), host::blockSize);
            untouched->prepareToPlay (host::sampleRate, host::blockSize);

            host::ParameterMirror mirror;
            auto raw = mirror.defaults();
            tuneAlike ({ hit.get(), untouched.get() }, mirror, raw, midiMode, 0.01f, 0.4f);

            constexpr int numBlocks = 16;
            const auto signal = host::testSignal (2, numBlocks);

            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == numBlocks / 2)
                    for (auto* instance : { hit.get(), untouched.get() })
                    {
                        instance->releaseResources();
                        instance->prepareToPlay (host::sampleRate, host::blockSize);
                    }

                auto actual = host::blockOf (signal, block);
                auto expected = actual;
                juce::MidiBuffer midi;

                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

                auto midiToo = midi;
                hit->processBlock (actual, midi);
                untouched->processBlock (expected, midiToo);

                if (! finite (actual))
                    exitWith (failure ("not finite in block " + std::to_string (block)));

                if (auto same = host::sameSamples (actual, expected); ! same)
                    exitWith (same << " in block " << block);
            }

            exitWith (::testing::AssertionSuccess());
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (Modes, HostedSampleRateThatIsNotANumber, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "MidiMode" : "EffectMode"; });
