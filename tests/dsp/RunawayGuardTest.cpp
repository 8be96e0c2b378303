// The runaway guard: parameters that change every block must never make the bank run away,
// and everything a steady input produces, hot inputs and their ringing tails included, and the
// sound of smooth automation must stay bit for bit that of the unguarded bank.

#include "Quarimel.h"

#include "ReferenceBank.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr float plus24dBFS = 15.848932f;

Quarimel::Parameters record (Quarimel::BandMode mode, float root, float resonance, float selector, float ratio)
{
    Quarimel::Parameters p;
    p.bandMode = mode;
    p.rootFrequency = root;
    p.resonance = resonance;
    p.bandSelector = selector;
    p.ratio = ratio;
    return p;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// A bank and the unguarded reference, fed the same records and samples; the first sample where
// their outputs differ is kept.
struct GuardedAndUnguarded
{
    explicit GuardedAndUnguarded (float rate) : rate (rate) { bank.setSampleRate (rate); }

    void set (const Quarimel::Parameters& p)
    {
        bank.setParameters (p);
        unguarded.tuneLike (bank, rate);
    }

    void play (float input)
    {
        const float out = bank.processQuarimel (input);
        const float expected = unguarded.process (input);
        largestMix = std::max (largestMix, std::fabs (unguarded.lastMix));
        largestOutput = std::max (largestOutput, std::fabs (out));

        if (firstDifference < 0 && ! sameBits (out, expected))
        {
            firstDifference = played;
            got = out;
            wanted = expected;
        }

        ++played;
    }

    ::testing::AssertionResult identical() const
    {
        if (firstDifference < 0)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "first difference at sample " << firstDifference << ": " << got
                                             << " instead of " << wanted;
    }

    float rate;
    Quarimel bank;
    reference::Bank unguarded;
    long played = 0;
    long firstDifference = -1;
    float got = 0.0f, wanted = 0.0f;
    float largestMix = 0.0f;
    float largestOutput = 0.0f;
};

// The band with the largest gain, where a steady input rings loudest; the filters tune no
// higher than 0.49 times the rate.
float loudestBandFrequency (const Quarimel& bank, float rate)
{
    const auto loudest = std::max_element (bank.bandGains.begin(), bank.bandGains.end()) - bank.bandGains.begin();
    return std::min (bank.bandFrequencies[(size_t) loudest], 0.49f * rate);
}

float sine (double frequency, long n, float rate)
{
    return static_cast<float> (std::sin (6.283185307179586 * frequency * static_cast<double> (n) / rate));
}

float square (double frequency, long n, float rate)
{
    return sine (frequency, n, rate) >= 0.0f ? 1.0f : -1.0f;
}

// Every control anywhere in its range, as a host automating all of them at once.
Quarimel::Parameters randomControls (testsignals::NoiseSource& random)
{
    Quarimel::Parameters p;
    p.bandMode = static_cast<Quarimel::BandMode> (std::min (2, static_cast<int> (random.uniform() * 3.0f)));
    // Skewed like the host's root-frequency control, so low roots come as often.
    p.rootFrequency = 20.0f + 14980.0f * std::pow (random.uniform(), 5.0f);
    p.ratio = 0.5f + 1.5f * random.uniform();
    p.resonance = 0.7f + 99.3f * random.uniform();
    p.bandSelector = random.uniform();
    const bool lockToNotes = random.uniform() < 0.5f;

    for (auto& note : p.notes)
        note = lockToNotes && random.uniform() < 0.5f;

    return p;
}

// The output scaling is largest at the lowest resonance, 0.7: 0.8 x 0.96056.
float largestOutputFor (float mix)
{
    return mix * 0.8f * 0.9606f;
}
} // namespace

//==============================================================================
// A host automating every control at every block, as the fault was found: the bank stays finite
// and within what its bound allows for an input within +-1, a mix of at most 2 x 256, that is
// 0.8 x 0.96056 x 512 = 393.4 at the output (the output scaling is largest at the lowest
// resonance). Alongside runs the unguarded reference, restarted from rest wherever the mix passes
// the bound as the guard's description tells: both agree bit for bit, so the guard changes
// nothing but the samples where the unguarded bank went past anything a steady input can give.
class RunawayGuardAutomation : public ::testing::TestWithParam<float>
{
};

TEST_P (RunawayGuardAutomation, RandomControlsEveryBlockForAMinuteStayBounded)
{
    const float rate = GetParam();
    constexpr int blockSize = 333;
    const long numSamples = static_cast<long> (60.0f * rate);

    Quarimel bank;
    bank.setSampleRate (rate);

    reference::Bank model;
    const auto decay = static_cast<float> (std::exp2 (-1.0 / static_cast<double> (rate)));
    float level = 0.0f;
    int restarts = 0;

    testsignals::NoiseSource random (static_cast<std::uint32_t> (rate));
    testsignals::NoiseSource input (static_cast<std::uint32_t> (rate) + 1u);

    for (long n = 0; n < numSamples; ++n)
    {
        if (n % blockSize == 0)
        {
            bank.setParameters (randomControls (random));
            model.tuneLike (bank, rate);
        }

        const float x = input.next();
        const float out = bank.processQuarimel (x);

        level = std::max (level * decay, std::fabs (x));
        float expected = model.process (x);

        if (std::fabs (model.lastMix) > (level + 1.0f) * 256.0f)
        {
            model.clearHistories();
            expected = 0.0f;
            ++restarts;
        }

        if (! (std::fabs (out) <= 393.5f) || ! sameBits (out, expected))
            FAIL() << "sample " << n << " (" << static_cast<double> (n) / rate << " s): " << out << ", reference "
                   << expected << " after " << restarts << " restarts";
    }

    // Without the guard this automation runs away again and again.
    EXPECT_GT (restarts, 10);
}

INSTANTIATE_TEST_SUITE_P (Rates, RunawayGuardAutomation,
                          ::testing::Values (8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param)) + "Hz"; });

// One absurd but finite sample amid the same automation must not switch the guard off. The level
// the bound is taken from stops at its ceiling, so the output never passes what that allows, and
// once the follower has decayed from the ceiling to the noise's level (ten halvings), the bound
// of an input within +-1 holds again.
struct AbsurdSample
{
    float rate;
    float sample;
};

class RunawayGuardAbsurdSample : public ::testing::TestWithParam<AbsurdSample>
{
};

TEST_P (RunawayGuardAbsurdSample, NeverLiftsTheBoundPastTheCeiling)
{
    const auto [rate, absurd] = GetParam();
    constexpr int blockSize = 333;
    const long spikeAt = static_cast<long> (2.0f * rate);
    const long decayed = spikeAt + static_cast<long> (10.0f * rate);
    const long numSamples = decayed + static_cast<long> (20.0f * rate);
    // The bound at a level of 1000 (+60 dBFS), and at the noise's level of 1.
    const float ceilingAllows = largestOutputFor ((1000.0f + 1.0f) * 256.0f);
    const float quietAllows = largestOutputFor ((1.0f + 1.0f) * 256.0f);

    Quarimel bank;
    bank.setSampleRate (rate);
    testsignals::NoiseSource random (static_cast<std::uint32_t> (rate) + 7u);
    testsignals::NoiseSource input (static_cast<std::uint32_t> (rate) + 8u);
    float loudestAfterDecay = 0.0f;

    for (long n = 0; n < numSamples; ++n)
    {
        // In the block of the absurd sample the bands sit low, where the filters scale it down and
        // the mix stays finite: only the bound, not the non-finite check, can stop it there.
        if (n / blockSize == spikeAt / blockSize)
            bank.setParameters (record (Quarimel::LowHigh, 20.0f, 0.7f, 0.5f, 1.0f));
        else if (n % blockSize == 0)
            bank.setParameters (randomControls (random));

        const float out = bank.processQuarimel (n == spikeAt ? absurd : input.next());

        if (! std::isfinite (out) || std::fabs (out) > ceilingAllows || (n >= decayed && std::fabs (out) > quietAllows))
            FAIL() << "sample " << n << " (" << static_cast<double> (n - spikeAt) / rate << " s after the sample): " << out;

        if (n >= decayed)
            loudestAfterDecay = std::max (loudestAfterDecay, std::fabs (out));
    }

    EXPECT_LE (bank.inputLevel, 1.0f);
    // The automation keeps the banks ringing loudly enough to pass the quiet bound if it were lifted.
    EXPECT_GT (loudestAfterDecay, 100.0f);
}

INSTANTIATE_TEST_SUITE_P (Samples, RunawayGuardAbsurdSample,
                          ::testing::Values (AbsurdSample { 48000.0f, 1.0e30f }, AbsurdSample { 48000.0f, 3.0e38f },
                                             AbsurdSample { 8000.0f, 1.0e30f }, AbsurdSample { 8000.0f, -3.0e38f }),
                          [] (const auto& info) {
                              return std::to_string (static_cast<int> (info.param.rate)) + "Hz_"
                                     + (std::fabs (info.param.sample) > 1.0e38f ? "3e38" : "1e30");
                          });

//==============================================================================
namespace
{
struct SteadyCase
{
    const char* name;
    Quarimel::Parameters parameters;
};

// At resonance 100 every band of gain 0.5 or more is at the cap of Q 32. Six bands on one
// frequency are the loudest a steady input can make the bank.
const SteadyCase steadyCases[] {
    { "six bands on one frequency, low/high", record (Quarimel::LowHigh, 200.0f, 100.0f, 0.5f, 1.0f) },
    { "three bands of gain 1 on one frequency, odd/even", record (Quarimel::OddEven, 200.0f, 100.0f, 0.0f, 1.0f) },
    { "peak between two bands", record (Quarimel::Peak, 200.0f, 100.0f, 0.5f, 1.0f) },
    { "spread bands", record (Quarimel::LowHigh, 300.0f, 100.0f, 0.3f, 1.5f) },
    { "top bands at the tuning limit", record (Quarimel::LowHigh, 3000.0f, 100.0f, 1.0f, 1.5f) },
};
} // namespace

// A sine or a square wave at the loudest band, up to +24 dBFS, with the controls held: bit for
// bit the unguarded bank. The loudest of them come to nearly half the bound, so a bound much
// tighter would cut them.
TEST (RunawayGuard, SteadySignalsUpTo24dBFSAreUntouched)
{
    float closestToTheBound = 0.0f;

    for (const float rate : { 8000.0f, 44100.0f, 192000.0f })
        for (const auto& c : steadyCases)
            for (const bool squareWave : { false, true })
                for (const float amplitude : { 1.0f, plus24dBFS })
                {
                    SCOPED_TRACE (std::string (c.name) + (squareWave ? ", square" : ", sine") + ", amplitude "
                                  + std::to_string (amplitude) + ", rate " + std::to_string (rate));
                    GuardedAndUnguarded banks (rate);
                    banks.set (c.parameters);
                    const float frequency = loudestBandFrequency (banks.bank, rate);
                    const long length = static_cast<long> (1.5f * rate);

                    for (long n = 0; n < length; ++n)
                        banks.play (amplitude * (squareWave ? square (frequency, n, rate) : sine (frequency, n, rate)));

                    EXPECT_TRUE (banks.identical());
                    closestToTheBound = std::max (closestToTheBound, banks.largestMix / ((amplitude + 1.0f) * 256.0f));
                }

    EXPECT_GT (closestToTheBound, 0.45f);
    EXPECT_LT (closestToTheBound, 0.5f);
}

// Loud input stops and the bands ring on. The slowest ring-down is that of the lowest band
// frequency at Q 32; the tail must not be cut while the bound comes down after the loud passage.
TEST (RunawayGuard, RingingTailAfterLoudInputIsUntouched)
{
    const SteadyCase tailCases[] {
        { "six bands at 20 Hz", record (Quarimel::LowHigh, 20.0f, 100.0f, 0.5f, 1.0f) },
        { "three bands of gain 1 at 20 Hz", record (Quarimel::OddEven, 20.0f, 100.0f, 0.0f, 1.0f) },
        { "bands from 40 Hz up", record (Quarimel::Peak, 40.0f, 100.0f, 0.2f, 1.5f) },
    };

    for (const float rate : { 8000.0f, 48000.0f })
        for (const auto& c : tailCases)
            for (const float amplitude : { 1.0f, plus24dBFS })
            {
                SCOPED_TRACE (std::string (c.name) + ", amplitude " + std::to_string (amplitude) + ", rate "
                              + std::to_string (rate));
                GuardedAndUnguarded banks (rate);
                banks.set (c.parameters);
                const float frequency = loudestBandFrequency (banks.bank, rate);
                const long loud = static_cast<long> (2.0f * rate);
                const long tail = static_cast<long> (8.0f * rate);

                for (long n = 0; n < loud; ++n)
                    banks.play (amplitude * square (frequency, n, rate));

                float lastSecond = 0.0f;

                for (long n = 0; n < tail; ++n)
                {
                    banks.play (0.0f);

                    if (n >= tail - static_cast<long> (rate))
                        lastSecond = std::max (lastSecond, std::fabs (banks.unguarded.lastMix));
                }

                EXPECT_TRUE (banks.identical());
                EXPECT_GT (lastSecond, 1.0f) << "the tail should still ring after 8 s";
            }
}

// A host's LFO on the root frequency at resonance 100: the bands sweep through the input and
// peak at 10 to 30 times the level they hold with the root at rest. That is the filter's sound.
TEST (RunawayGuard, SmoothRootSweepIsUntouched)
{
    struct SweepCase
    {
        float rate;
        float lowest, highest; // the root sweeps between these, evenly in pitch
        float lfo;             // sweeps per second
        int blockSize;         // the root moves once per block
        Quarimel::Parameters parameters;
    };

    const SweepCase cases[] {
        { 44100.0f, 100.0f, 1000.0f, 8.0f, 64, record (Quarimel::LowHigh, 0.0f, 100.0f, 1.0f, 2.0f) },
        { 44100.0f, 100.0f, 1000.0f, 8.0f, 512, record (Quarimel::Peak, 0.0f, 100.0f, 0.5f, 0.5f) },
        { 48000.0f, 200.0f, 2000.0f, 4.0f, 512, record (Quarimel::LowHigh, 0.0f, 100.0f, 0.5f, 2.0f) },
        { 48000.0f, 200.0f, 2000.0f, 2.0f, 512, record (Quarimel::OddEven, 0.0f, 100.0f, 0.3f, 2.0f) },
        { 96000.0f, 100.0f, 1000.0f, 4.0f, 256, record (Quarimel::Peak, 0.0f, 100.0f, 1.0f, 2.0f) },
        { 96000.0f, 200.0f, 2000.0f, 2.0f, 256, record (Quarimel::OddEven, 0.0f, 100.0f, 0.0f, 2.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.lowest) + " to " + std::to_string (c.highest) + " Hz at " + std::to_string (c.lfo)
                      + " Hz, blocks of " + std::to_string (c.blockSize) + ", band mode " + std::to_string (c.parameters.bandMode)
                      + ", rate " + std::to_string (c.rate));
        auto p = c.parameters;

        float steady = 0.0f;

        for (const float root : { c.lowest, std::sqrt (c.lowest * c.highest), c.highest })
        {
            p.rootFrequency = root;
            GuardedAndUnguarded held (c.rate);
            held.set (p);
            testsignals::NoiseSource input (5u);

            for (long n = 0; n < static_cast<long> (c.rate); ++n)
                held.play (input.next());

            held.largestOutput = 0.0f;

            for (long n = 0; n < static_cast<long> (c.rate); ++n)
                held.play (input.next());

            steady = std::max (steady, held.largestOutput);
        }

        GuardedAndUnguarded swept (c.rate);
        testsignals::NoiseSource input (5u);

        for (long n = 0; n < static_cast<long> (3.0f * c.rate); ++n)
        {
            if (n % c.blockSize == 0)
            {
                const double phase = 0.5 + 0.5 * std::sin (6.283185307179586 * c.lfo * static_cast<double> (n) / c.rate);
                p.rootFrequency = static_cast<float> (c.lowest * std::pow (c.highest / c.lowest, phase));
                swept.set (p);
            }

            swept.play (input.next());
        }

        EXPECT_TRUE (swept.identical());
        EXPECT_GT (swept.largestOutput, 10.0f * steady);
    }
}

//==============================================================================
// A pumped bank, made by hand: a band of gain 1 swinging far beyond anything an input within
// +-1 can drive. The guard stops it at once and the bank starts over from rest, whatever came
// before: bad samples must not switch the guard off, and a loud passage raises the bound for a
// few seconds only.
TEST (RunawayGuard, PumpedBankStartsOverFromRest)
{
    const float rate = 48000.0f;
    const auto p = record (Quarimel::OddEven, 200.0f, 100.0f, 0.0f, 1.5f);

    struct Before
    {
        const char* name;
        float badSample;
        float loudSeconds; // +24 dBFS noise before the quiet part
    };

    const Before befores[] {
        { "quiet input", 0.0f, 0.0f },
        { "an infinite sample", std::numeric_limits<float>::infinity(), 0.0f },
        { "a NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "a +24 dBFS passage 8 s ago", 0.0f, 1.0f },
    };

    for (const auto& before : befores)
    {
        SCOPED_TRACE (before.name);
        Quarimel bank;
        bank.setSampleRate (rate);
        bank.setParameters (p);
        testsignals::NoiseSource input (21u);

        for (long n = 0; n < static_cast<long> (before.loudSeconds * rate); ++n)
            bank.processQuarimel (plus24dBFS * input.next());

        bank.processQuarimel (before.badSample);

        for (long n = 0; n < static_cast<long> (8.0f * rate); ++n)
            bank.processQuarimel (input.next());

        // A swing of 400 passes: a steady input could give as much.
        auto guarded = bank;
        guarded.bpf[1].y[0] = guarded.bpf[1].y[1] = 400.0f;
        reference::Bank unguarded;
        unguarded.tuneLike (guarded, rate);

        for (int i = 0; i < Quarimel::numBands; ++i)
            for (int j = 0; j < 3; ++j)
            {
                unguarded.bands[i].x[j] = guarded.bpf[(size_t) i].x[j];
                unguarded.bands[i].y[j] = guarded.bpf[(size_t) i].y[j];
            }

        EXPECT_TRUE (sameBits (guarded.processQuarimel (0.5f), unguarded.process (0.5f)));
        EXPECT_GT (std::fabs (unguarded.lastMix), 300.0f);

        bank.bpf[1].y[0] = 3000.0f;
        bank.bpf[1].y[1] = 2990.0f;
        EXPECT_EQ (bank.processQuarimel (0.5f), 0.0f);

        for (const auto& filter : bank.bpf)
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (filter.x[i], 0.0f);
                EXPECT_EQ (filter.y[i], 0.0f);
            }

        Quarimel fresh;
        fresh.setSampleRate (rate);
        fresh.setParameters (p);

        for (int n = 0; n < 2000; ++n)
        {
            const float x = input.next();
            ASSERT_TRUE (sameBits (bank.processQuarimel (x), fresh.processQuarimel (x))) << "sample " << n;
        }
    }
}
