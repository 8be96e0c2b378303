// The product's signal path against the literal rendering kept beside it: the same blocks, the
// same parameter moves and the same MIDI go through both, and every output sample, every bank
// field and every voice value must come out with the same bits.

#include "BankLanes.h"
#include "LiteralBank.h"
#include "LiteralProcessor.h"
#include "PluginProcessor.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Values for the bad-sample scenarios and the NaN inputs of the bank test.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Deterministic on every platform, unlike the standard distributions.
class Random
{
public:
    // Unsigned arithmetic wraps modulo 2^32 the same way everywhere, so a seed always gives the
    // same sequence.
    explicit Random (std::uint32_t seed) : state (seed * 2654435761u + 1u) {}

    std::uint32_t next()
    {
        // One linear congruential step modulo 2^32.
        state = state * 1664525u + 1013904223u;
        return state;
    }

    // The top 24 bits divided by 2^24 give a value in [0, 1) that float holds exactly: 8388608
    // gives 0.5.
    float unit() { return static_cast<float> (next() >> 8) / 16777216.0f; }
    float between (float low, float high) { return low + (high - low) * unit(); }
    // n must be positive; zero would divide by zero.
    int below (int n) { return static_cast<int> ((next() >> 8) % static_cast<std::uint32_t> (n)); }
    bool chance (float p) { return unit() < p; }

private:
    std::uint32_t state;
};

// Bitwise, so a NaN matches only the same NaN bits, and +0 and -0 differ.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Collects the first field whose bits differ, with its name.
class FieldCheck
{
public:
    // Only the first difference is kept; later calls change nothing, so the message names the
    // earliest field in check order.
    void operator() (const std::string& name, float actual, float expected)
    {
        if (difference.empty() && ! sameBits (actual, expected))
        {
            std::ostringstream text;
            text << name << ": " << actual << " instead of " << expected;
            difference = text.str();
        }
    }

    void operator() (const std::string& name, bool actual, bool expected)
    {
        if (difference.empty() && actual != expected)
            difference = name + ": " + (actual ? "true" : "false") + " instead of " + (expected ? "true" : "false");
    }

    // Arrays expand into one check per element, named like "x[2]".
    template <size_t n>
    void operator() (const std::string& name, const float (&actual)[n], const float (&expected)[n])
    {
        for (size_t i = 0; i < n; ++i)
            (*this) (name + "[" + std::to_string (i) + "]", actual[i], expected[i]);
    }

    template <typename T, size_t n>
    void operator() (const std::string& name, const std::array<T, n>& actual, const std::array<T, n>& expected)
    {
        for (size_t i = 0; i < n; ++i)
            (*this) (name + "[" + std::to_string (i) + "]", actual[i], expected[i]);
    }

    ::testing::AssertionResult result() const
    {
        return difference.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << difference;
    }

private:
    std::string difference;
};

void compareBanks (FieldCheck& check, const std::string& name, const Quarimel& actual, const Quarimel& expected)
{
    // The enum is cast to float so the float overload reports it.
    check (name + ".parameters.bandMode", (float) actual.parameters.bandMode, (float) expected.parameters.bandMode);
    check (name + ".parameters.rootFrequency", actual.parameters.rootFrequency, expected.parameters.rootFrequency);
    check (name + ".parameters.resonance", actual.parameters.resonance, expected.parameters.resonance);
    check (name + ".parameters.bandSelector", actual.parameters.bandSelector, expected.parameters.bandSelector);
    check (name + ".parameters.ratio", actual.parameters.ratio, expected.parameters.ratio);
    check (name + ".parameters.notes", actual.parameters.notes, expected.parameters.notes);
    check (name + ".sampleRate", actual.sampleRate, expected.sampleRate);
    check (name + ".bandQ", actual.bandQ, expected.bandQ);
    check (name + ".bandFrequencies", actual.bandFrequencies, expected.bandFrequencies);
    check (name + ".bandGains", actual.bandGains, expected.bandGains);
    check (name + ".needsUpdate", actual.needsUpdate, expected.needsUpdate);
    check (name + ".inputLevel", actual.inputLevel, expected.inputLevel);
    check (name + ".levelDecay", actual.levelDecay, expected.levelDecay);

    for (size_t i = 0; i < actual.bpf.size(); ++i)
    {
        const auto& a = actual.bpf[i];
        const auto& e = expected.bpf[i];
        const auto band = name + ".bpf[" + std::to_string (i) + "].";
        check (band + "f0", a.f0, e.f0);
        check (band + "Q", a.Q, e.Q);
        check (band + "x", a.x, e.x);
        check (band + "y", a.y, e.y);
        check (band + "b", a.b, e.b);
        check (band + "a", a.a, e.a);
        check (band + "w0", a.w0, e.w0);
        check (band + "cosW0", a.cosW0, e.cosW0);
        check (band + "sinW0", a.sinW0, e.sinW0);
        check (band + "alpha", a.alpha, e.alpha);
        check (band + "sampleRate", a.sampleRate, e.sampleRate);
    }
}

::testing::AssertionResult sameState (const QuarimelAudioProcessor& actual, const LiteralProcessor& expected)
{
    FieldCheck check;

    // Banks that effect mode never runs are compared too, so the product must leave them just as
    // the literal rendering does.
    for (size_t v = 0; v < actual.engines.size(); ++v)
        for (size_t c = 0; c < actual.engines[v].size(); ++c)
            compareBanks (check, "engines[" + std::to_string (v) + "][" + std::to_string (c) + "]", actual.engines[v][c],
                          expected.engines[v][c]);

    check ("envelopes", actual.envelopes, expected.envelopes);
    check ("voiceFrequencies", actual.voiceFrequencies, expected.voiceFrequencies);
    check ("pitchWheel", actual.pitchWheel, expected.pitchWheel);
    return check.result();
}

::testing::AssertionResult sameOutput (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // Shapes come from actual; both buffers are copies of one input, so expected has the same
    // shape.
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int s = 0; s < actual.getNumSamples(); ++s)
            if (! sameBits (actual.getSample (c, s), expected.getSample (c, s)))
                return ::testing::AssertionFailure() << "channel " << c << ", sample " << s << ": "
                                                     << actual.getSample (c, s) << " instead of " << expected.getSample (c, s);

    return ::testing::AssertionSuccess();
}

// Alternating switches every seven blocks: blocks 0–6 are effect mode and blocks 7–13 are MIDI
// mode.
enum class Mode
{
    effect,
    midi,
    alternating
};

struct Scenario
{
    const char* name;
    std::vector<double> rates; // played in turn, each for an equal share of the blocks
    int numChannels;
    Mode mode;
    bool sweep;      // every control moves before every block
    bool noteLock;   // pitch classes are enabled for the note lock
    bool badSamples; // NaN, infinite and very loud samples now and then
    bool pumping;    // the automation drives banks into the runaway guard
    int numBlocks;
    std::uint32_t seed;
};

// gtest prints a scenario by its name instead of dumping its bytes.
void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }

constexpr const char* noteIds[12] { "C", "CSHARP", "D", "DSHARP", "E", "F", "FSHARP", "G", "GSHARP", "A", "ASHARP", "B" };
constexpr const char* controlIds[] { "BANDMODE", "root_frequency", "RATIO", "RESONANCE", "band_selector", "ATTACK", "DECAY", "DRYWET" };

// Odd lengths on purpose: one sample, lengths around the sizes the fast path works in, and none.
constexpr int blockLengths[] { 0, 1, 2, 3, 5, 17, 63, 64, 65, 127, 128, 129, 255, 256, 511, 512, 1000 };
// Equals the largest entry of blockLengths and is passed to prepareToPlay as the largest block.
constexpr int longestBlock = 1000;

class Player
{
public:
    // product is declared before literal, so it exists before literal takes its reference to it.
    explicit Player (const Scenario& s) : scenario (s), random (s.seed), literal (product)
    {
        // Only the product gets the layout; literal reads its channel counts from it.
        const auto set = s.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        QuarimelAudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        product.setBusesLayout (layout);
    }

    ::testing::AssertionResult play()
    {
        for (int block = 0; block < scenario.numBlocks; ++block)
        {
            // Each rate gets an equal run: with 3 rates and 180 blocks, block 59 uses the first,
            // 60 the second and 120 the third.
            const auto rate = scenario.rates[(size_t) (block * (int) scenario.rates.size() / scenario.numBlocks)];

            // currentRate starts at 0, so block 0 always prepares both processors.
            if (rate != currentRate)
            {
                product.prepareToPlay (rate, longestBlock);
                literal.prepareToPlay (rate);
                currentRate = rate;
            }

            // Controls, MIDI, length and input all draw from one generator in a fixed order, so a
            // seed always plays the same blocks.
            moveControls (block);
            auto midi = midiFor (block);
            juce::AudioBuffer<float> fast (scenario.numChannels, blockLengths[random.below ((int) std::size (blockLengths))]);
            fillInput (fast);
            // The untouched input is kept for banksWereHeard; slow starts as an identical copy.
            const juce::AudioBuffer<float> input (fast);
            juce::AudioBuffer<float> slow (fast);

            product.processBlock (fast, midi);
            literal.processBlock (slow, midi);

            // Play stops at the first block that differs.
            if (auto same = sameOutput (fast, slow); ! same)
                return same << " in block " << block;

            if (auto same = sameState (product, literal); ! same)
                return same << " after block " << block;

            if (banksWereHeard (input, fast))
                ++wetBlocks;
        }

        return ::testing::AssertionSuccess();
    }

    // Blocks in which the banks added something to the dry signal; a corpus of silent banks
    // would prove little.
    int wetBlocks = 0;

private:
    void set (const char* id, float normalised)
    {
        // The value is normalised to 0..1; the processors read the plain value it maps to.
        product.valueTreeState.getParameter (id)->setValueNotifyingHost (normalised);
    }

    void moveControls (int block)
    {
        const bool midiMode = scenario.mode == Mode::midi
                              || (scenario.mode == Mode::alternating && (block / 7) % 2 == 1);
        set ("MIDIMODE", midiMode ? 1.0f : 0.0f);

        // Without sweep, the controls are drawn once at block 0 and then held.
        if (scenario.sweep || block == 0)
            for (const auto* id : controlIds)
                set (id, random.unit());

        // Each pitch class is enabled with a 30% chance.
        if (scenario.noteLock && (scenario.sweep || block == 0))
            for (const auto* id : noteIds)
                set (id, random.chance (0.3f) ? 1.0f : 0.0f);
    }

    // Chords, releases (also by velocity 0), more notes than voices, and the wheel.
    juce::MidiBuffer midiFor (int block)
    {
        juce::MidiBuffer midi;

        // Effect mode gets MIDI only every third block, which is enough to exercise releaseNotes.
        if (scenario.mode == Mode::effect && block % 3 != 0)
            return midi;

        // Block 0 always sends six notes; after that, 30% of blocks send 0–7 notes.
        const int numOn = block == 0 ? 6 : (random.chance (0.3f) ? random.below (8) : 0);

        for (int i = 0; i < numOn; ++i)
        {
            // Notes 24–103 with velocity 1–127 on any of the 16 channels, so every one is a real
            // note-on.
            const int note = 24 + random.below (80);
            midi.addEvent (juce::MidiMessage::noteOn (1 + random.below (16), note, (juce::uint8) (1 + random.below (127))), i);
            // heldNotes can hold duplicates; each release removes one entry.
            heldNotes.push_back (note);
        }

        // Each further release happens with a 25% chance, at offset numOn, after the note-ons.
        // Half are note-offs and half are velocity-0 note-ons on channel 1.
        while (! heldNotes.empty() && random.chance (0.25f))
        {
            const auto index = (size_t) random.below ((int) heldNotes.size());
            const int note = heldNotes[index];
            heldNotes.erase (heldNotes.begin() + (long) index);
            midi.addEvent (random.chance (0.5f) ? juce::MidiMessage::noteOff (1, note)
                                                : juce::MidiMessage::noteOn (1, note, (juce::uint8) 0),
                           numOn);
        }

        // A random wheel position placed after the releases.
        if (random.chance (0.3f))
            midi.addEvent (juce::MidiMessage::pitchWheel (1, random.below (16384)), numOn + 1);

        return midi;
    }

    void fillInput (juce::AudioBuffer<float>& buffer)
    {
        // From silence up to 8, which is well above full scale.
        const float levels[] { 0.0f, 0.001f, 0.5f, 1.0f, 8.0f };
        const float level = levels[random.below ((int) std::size (levels))];

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                buffer.setSample (c, s, level * random.between (-1.0f, 1.0f));

        // About 30% of blocks get one bad sample at a random channel and position.
        if (scenario.badSamples && buffer.getNumSamples() > 0 && random.chance (0.3f))
        {
            const float bad[] { notANumber, infinity, -infinity, 1.0e30f, -3.0e38f };
            buffer.setSample (random.below (buffer.getNumChannels()), random.below (buffer.getNumSamples()),
                              bad[random.below ((int) std::size (bad))]);
        }
    }

    // A block counts as wet when any finite input sample's output differs from the crossfade of
    // that dry sample with a wet signal of 0 at the product's dryWet.
    bool banksWereHeard (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) const
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int s = 0; s < input.getNumSamples(); ++s)
                if (std::isfinite (input.getSample (c, s))
                    && ! sameBits (output.getSample (c, s), Tools::equalGainCrossfade (input.getSample (c, s), 0.0f, product.dryWet)))
                    return true;

        return false;
    }

    // Points into the static scenarios array, which outlives the player.
    const Scenario& scenario;
    Random random;
    QuarimelAudioProcessor product;
    LiteralProcessor literal;
    double currentRate = 0.0;
    std::vector<int> heldNotes;
};

// Fields in order: name, rates, channels, mode, sweep, noteLock, badSamples, pumping, blocks,
// seed.
const Scenario scenarios[] {
    { "EffectStereoSweep48k", { 48000.0 }, 2, Mode::effect, true, false, false, false, 150, 1u },
    { "EffectMonoSweep44k", { 44100.0 }, 1, Mode::effect, true, false, false, false, 150, 2u },
    { "EffectStereoNoteLock96k", { 96000.0 }, 2, Mode::effect, true, true, false, false, 150, 3u },
    { "MidiStereoChords48k", { 48000.0 }, 2, Mode::midi, true, false, false, false, 150, 4u },
    { "MidiMonoChordsNoteLock44k", { 44100.0 }, 1, Mode::midi, true, true, false, false, 150, 5u },
    { "MidiStereoSteady96k", { 96000.0 }, 2, Mode::midi, false, true, false, false, 100, 6u },
    { "ModesAlternateAcrossRateChanges", { 44100.0, 96000.0, 48000.0 }, 2, Mode::alternating, true, true, false, false, 180, 7u },
    { "BadSamplesInBothModes", { 48000.0 }, 2, Mode::alternating, true, false, true, false, 150, 8u },
    // Bands above half the rate and parameters that jump every block: the tuning limit, and
    // banks pumped until the runaway guard stops them.
    { "RunawayAtLowRates", { 22050.0, 8000.0 }, 2, Mode::alternating, true, true, false, true, 200, 9u },
};

// Every scenario runs on each width of the block path that this machine has: the scalar path,
// and 4, 8 and 16 lanes.
constexpr int widths[] { 1, 4, 8, 16 };

// Each test gets one scenario and one lane width.
class SignalPathOracle : public ::testing::TestWithParam<std::tuple<Scenario, int>>
{
protected:
    void SetUp() override
    {
        const int width = std::get<1> (GetParam());

        // limitWidth returns false when the width is not available, and the test is then skipped.
        if (! BankLanes::limitWidth (width))
            GTEST_SKIP() << "this machine has no " << width << "-lane path";
    }

    // Undoes the width limit after each test with limitWidth(0).
    void TearDown() override { BankLanes::limitWidth (0); }
};
} // namespace

TEST_P (SignalPathOracle, ProductMatchesTheLiteralRenderingBitForBit)
{
    const auto& scenario = std::get<0> (GetParam());
    // Confirms that the width asked for is the one in effect.
    ASSERT_EQ (BankLanes::width(), std::get<1> (GetParam()));
    // The counters are global, so they are zeroed here to count this scenario alone.
    literal::restarts = {};
    Player player (scenario);
    EXPECT_TRUE (player.play());

    // The scenarios are only worth something if the banks are heard and reach what they are for.
    EXPECT_GT (player.wetBlocks, scenario.numBlocks / 3);
    if (scenario.badSamples)
        EXPECT_GT (literal::restarts.nonFinite, 0);

    if (scenario.pumping)
        EXPECT_GT (literal::restarts.runaway, 0);
}

// Test names read like "EffectStereoSweep48k_4lanes".
INSTANTIATE_TEST_SUITE_P (Corpus, SignalPathOracle, ::testing::Combine (::testing::ValuesIn (scenarios), ::testing::ValuesIn (widths)),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).name) + "_" + std::to_string (std::get<1> (info.param))
                                     + "lanes";
                          });

// A buffer without channels still carries a length; nothing is there to process.
TEST (SignalPathOracleEdges, BufferWithoutChannelsLeavesTheBanksAsTheLiteralRenderingDoes)
{
    for (const float midiMode : { 0.0f, 1.0f })
    {
        QuarimelAudioProcessor product;
        LiteralProcessor literal (product);
        product.valueTreeState.getParameter ("MIDIMODE")->setValueNotifyingHost (midiMode);
        // Zero channels and 64 samples: no channel is processed, but controls and MIDI are still
        // handled.
        juce::AudioBuffer<float> none (0, 64);
        juce::MidiBuffer midi;
        // The note-on gives MIDI mode a voice to start.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        product.processBlock (none, midi);
        literal.processBlock (none, midi);

        EXPECT_TRUE (sameState (product, literal)) << (midiMode > 0.5f ? "MIDI mode" : "effect mode");
    }
}

// The bank's per-sample entries, called directly with controls that change between samples
// and a rate change on the way, against the literal road on an identical bank.
TEST (BankOracle, PerSampleEntriesMatchTheLiteralBank)
{
    Random random (99u);
    Quarimel product;
    Quarimel literalBank;

    for (int run = 0; run < 400; ++run)
    {
        // Halfway through, both banks move to 22050 Hz, which retunes the filters.
        if (run == 200)
        {
            product.setSampleRate (22050.0f);
            literalBank.setSampleRate (22050.0f);
        }

        Quarimel::Parameters p;
        // Band mode values 0–2 are drawn directly, bypassing the parameter tree.
        p.bandMode = static_cast<Quarimel::BandMode> (random.below (3));
        p.rootFrequency = random.between (20.0f, 15000.0f);
        p.resonance = random.between (0.7f, 100.0f);
        p.bandSelector = random.unit();
        p.ratio = random.between (0.5f, 2.0f);

        for (auto& note : p.notes)
            note = random.chance (0.2f);

        product.setParameters (p);
        literalBank.setParameters (p);
        // About 30% of runs call processSample directly. That skips the retune, so needsUpdate
        // stays set and the old coefficients stay in use, and compareBanks must find both banks in
        // that same state.
        const bool retune = random.chance (0.7f);
        const int length = 1 + random.below (40);

        for (int s = 0; s < length; ++s)
        {
            // A 1% chance of NaN per sample exercises the non-finite recovery.
            const float x = random.chance (0.01f) ? notANumber : random.between (-2.0f, 2.0f);
            const float actual = retune ? product.processQuarimel (x) : product.processSample (x);
            const float expected = retune ? literal::processQuarimel (literalBank, x) : literal::processSample (literalBank, x);
            ASSERT_TRUE (sameBits (actual, expected)) << "run " << run << ", sample " << s << ": " << actual
                                                      << " instead of " << expected;
        }

        // After every run, the banks are compared field by field as well as sample by sample.
        FieldCheck check;
        compareBanks (check, "bank", product, literalBank);
        ASSERT_TRUE (check.result()) << "after run " << run;
    }
}
