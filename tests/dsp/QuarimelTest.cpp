/*
 * Checks the Quarimel bank end to end: its default state, and how setParameters, setFrequency,
 * updateFrequencies, updateQ and updateBandGain change bands, gains and Q, and when they flag a
 * retune. A change only stores values and sets needsUpdate; the filters take the new tuning at the
 * next processQuarimel, while setSampleRate retunes them at once. Output from processQuarimel must
 * match reference::Bank bit for bit, before and after changes. Further cases cover the
 * resonance-driven output scaling, recovery from non-finite input, and bands above half a low
 * sample rate.
 */
#include "Quarimel.h"

#include "ReferenceBank.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Each listed pitch class switches on that index of notes.
Quarimel::Parameters record (Quarimel::BandMode mode, float root, float resonance, float selector, float ratio,
                             std::initializer_list<int> pitchClasses = {})
{
    Quarimel::Parameters p;
    p.bandMode = mode;
    p.rootFrequency = root;
    p.resonance = resonance;
    p.bandSelector = selector;
    p.ratio = ratio;

    for (int pitchClass : pitchClasses)
        p.notes[(size_t) pitchClass] = true;

    return p;
}

// Shared starting record. Its bands are 500*1.5^k cut to whole hertz; for example, 500*1.5^3 =
// 1687.5 becomes 1687.
const Quarimel::Parameters base = record (Quarimel::LowHigh, 500.0f, 20.0f, 0.3f, 1.5f);

template <typename Processor>
std::vector<float> collect (Processor&& process, const std::vector<float>& signal)
{
    std::vector<float> output;
    output.reserve (signal.size());

    for (float s : signal)
        output.push_back (process (s));

    return output;
}

std::vector<float> run (Quarimel& bank, const std::vector<float>& signal)
{
    return collect ([&bank] (float s) { return bank.processQuarimel (s); }, signal);
}

std::vector<float> run (reference::Bank& reference, const std::vector<float>& signal)
{
    return collect ([&reference] (float s) { return reference.process (s); }, signal);
}

void expectSameOutput (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    const long at = testsignals::firstDifference (actual, expected);
    // At is -1 when nothing differs, and the clamp keeps the index used for the message in range.
    EXPECT_EQ (at, -1) << "first difference at sample " << at << ": " << actual[(size_t) std::max (at, 0L)]
                       << " instead of " << expected[(size_t) std::max (at, 0L)];
}

// A bank that has taken the record and made its retune, histories still at zero.
Quarimel settledBank (const Quarimel::Parameters& p, float rate = 48000.0f)
{
    Quarimel bank;
    bank.setSampleRate (rate);
    bank.setParameters (p);
    // One zero sample through processQuarimel applies the retune that setParameters left pending.
    bank.processQuarimel (0.0f);
    return bank;
}

void expectFiltersMatchBands (const Quarimel& bank)
{
    for (int i = 0; i < Quarimel::numBands; ++i)
    {
        // The comparison is exact: each filter must hold the very floats the bank computed.
        EXPECT_EQ (bank.bpf[(size_t) i].f0, bank.bandFrequencies[(size_t) i]) << "band " << i;
        EXPECT_EQ (bank.bpf[(size_t) i].Q, bank.bandQ[(size_t) i]) << "band " << i;
    }
}

void expectNear (const std::array<float, 6>& actual, const std::array<float, 6>& expected, float tolerance)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "band " << i;
}
} // namespace

TEST (QuarimelBank, NewBankHasTheDefaultBands)
{
    const Quarimel bank;

    EXPECT_EQ (bank.parameters.bandMode, Quarimel::LowHigh);
    EXPECT_EQ (bank.parameters.rootFrequency, 218.0f);
    EXPECT_EQ (bank.parameters.resonance, 0.707f);
    EXPECT_EQ (bank.parameters.bandSelector, 0.0f);
    EXPECT_EQ (bank.parameters.ratio, 1.5f);
    EXPECT_EQ (bank.parameters.notes, Quarimel::Notes {});
    EXPECT_EQ (bank.sampleRate, 48000.0f);

    // The defaults come from root 218 and ratio 1.5 without any setParameters call, so the
    // constructor already fills frequencies, gains and Q and leaves no retune pending.
    EXPECT_EQ (bank.bandFrequencies, (std::array<float, 6> { 218.0f, 327.0f, 490.0f, 735.0f, 1103.0f, 1655.0f }));
    EXPECT_EQ (bank.bandGains, (std::array<float, 6> { 1.0f, 0.60000002f, 0.19999999f, 0.0f, 0.0f, 0.0f }));
    // The expected Q values fit 0.707 + resonance * gain. With the default resonance 0.707, band 1
    // at gain 0.6 gets 0.707 + 0.4242 = 1.1312, and bands at gain 0 stay at 0.707.
    EXPECT_EQ (bank.bandQ[0], 1.414f);
    EXPECT_FLOAT_EQ (bank.bandQ[1], 1.1312f);
    EXPECT_FLOAT_EQ (bank.bandQ[2], 0.8484f);

    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ (bank.bandQ[i], 0.707f);

    EXPECT_FALSE (bank.needsUpdate);
    expectFiltersMatchBands (bank);

    for (const auto& filter : bank.bpf)
        EXPECT_EQ (filter.sampleRate, 48000.0f);
}

TEST (QuarimelBank, RecordSetsFrequenciesGainsAndQ)
{
    Quarimel bank;
    bank.setParameters (base);

    // The values are computed at once, but the filters are only flagged for the next
    // processQuarimel.
    EXPECT_TRUE (bank.needsUpdate);
    EXPECT_EQ (bank.bandFrequencies, (std::array<float, 6> { 500.0f, 750.0f, 1125.0f, 1687.0f, 2531.0f, 3796.0f }));
    expectNear (bank.bandGains, { 0.82f, 0.66f, 0.5f, 0.34f, 0.18f, 0.02f }, 1.0e-6f);
    // 0.707 + 20 * 0.82 = 17.107, and each later band steps down by 20 * 0.16 = 3.2.
    expectNear (bank.bandQ, { 17.107f, 13.907f, 10.707f, 7.507f, 4.307f, 1.107f }, 1.0e-4f);

    bank.processQuarimel (0.0f);
    EXPECT_FALSE (bank.needsUpdate);
    expectFiltersMatchBands (bank);

    const auto frequencies = bank.bandFrequencies;
    const auto gains = bank.bandGains;
    const auto q = bank.bandQ;
    // Reapplying the identical record after the retune changes no value and flags nothing.
    bank.setParameters (base);
    EXPECT_FALSE (bank.needsUpdate);
    EXPECT_EQ (bank.bandFrequencies, frequencies);
    EXPECT_EQ (bank.bandGains, gains);
    EXPECT_EQ (bank.bandQ, q);
}

TEST (QuarimelBank, QFollowsTheGainsOfTheLastResonanceChange)
{
    auto bank = settledBank (base);

    bank.updateQ (100.0f);
    EXPECT_TRUE (bank.needsUpdate);
    // 0.707 + 100 * 0.82 would be 82.707, so the first four bands are held at a ceiling of 32.
    // Bands 4 and 5, at gains 0.18 and 0.02, give 18.707 and 2.707, below it.
    expectNear (bank.bandQ, { 32.0f, 32.0f, 32.0f, 32.0f, 18.707f, 2.707f }, 1.0e-4f);
    EXPECT_EQ (bank.bandQ[0], 32.0f);

    // The selector alone moves the gains, not Q, and asks for no retune.
    bank = settledBank (base);
    const auto q = bank.bandQ;
    bank.updateBandGain (Quarimel::LowHigh, 0.6f);
    expectNear (bank.bandGains, { 0.28f, 0.36f, 0.44f, 0.52f, 0.6f, 0.68f }, 1.0e-6f);
    EXPECT_EQ (bank.bandQ, q);
    EXPECT_FALSE (bank.needsUpdate);

    bank.updateQ (30.0f);
    // Q now uses the gains set at 0.6, so band 0 gets 0.707 + 30 * 0.28 = 9.107.
    expectNear (bank.bandQ, { 9.107f, 11.507f, 13.907f, 16.307f, 18.707f, 21.107f }, 1.0e-4f);

    // A record that changes both takes Q from its own gains: the gain step comes first.
    bank = settledBank (base);
    // One record changes both resonance and selector. The result equals the two-step sequence
    // above only because the gains are recomputed before Q.
    bank.setParameters (record (Quarimel::LowHigh, 500.0f, 30.0f, 0.6f, 1.5f));
    expectNear (bank.bandQ, { 9.107f, 11.507f, 13.907f, 16.307f, 18.707f, 21.107f }, 1.0e-4f);
}

TEST (QuarimelBank, OnlyFrequencyAndQChangesAskForARetune)
{
    struct Case
    {
        const char* change;
        std::function<void (Quarimel&)> apply;
        bool retune;
        bool retuneWhenRepeated;
    };

    auto withNote = base.notes;
    withNote[3] = true;

    // A NaN never equals the stored NaN, so it counts as a change every time.
    const Case cases[] {
        { "the same record", [] (Quarimel& b) { b.setParameters (base); }, false, false },
        { "the same root by setFrequency", [] (Quarimel& b) { b.setFrequency (500.0f); }, false, false },
        { "another root by setFrequency", [] (Quarimel& b) { b.setFrequency (501.0f); }, true, false },
        { "the same frequency values", [] (Quarimel& b) { b.updateFrequencies (1.5f, 500.0f, base.notes); }, false, false },
        { "another ratio", [] (Quarimel& b) { b.updateFrequencies (1.6f, 500.0f, base.notes); }, true, false },
        { "another root", [] (Quarimel& b) { b.updateFrequencies (1.5f, 600.0f, base.notes); }, true, false },
        { "a note", [withNote] (Quarimel& b) { b.updateFrequencies (1.5f, 500.0f, withNote); }, true, false },
        { "the same resonance", [] (Quarimel& b) { b.updateQ (20.0f); }, false, false },
        { "another resonance", [] (Quarimel& b) { b.updateQ (21.0f); }, true, false },
        { "another selector", [] (Quarimel& b) { b.updateBandGain (Quarimel::LowHigh, 0.9f); }, false, false },
        { "another band mode", [] (Quarimel& b) { b.updateBandGain (Quarimel::Peak, 0.3f); }, false, false },
        { "a NaN root", [] (Quarimel& b) { b.setFrequency (notANumber); }, true, true },
        { "a NaN resonance", [] (Quarimel& b) { b.updateQ (notANumber); }, true, true },
    };

    // Each change is applied twice: once on a settled bank, then again after processQuarimel has
    // cleared the flag. A repeat that equals the stored value must therefore not flag again, while
    // a NaN, which never compares equal, flags both times.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        auto bank = settledBank (base);
        c.apply (bank);
        EXPECT_EQ (bank.needsUpdate, c.retune);

        bank.processQuarimel (0.0f);
        c.apply (bank);
        EXPECT_EQ (bank.needsUpdate, c.retuneWhenRepeated);
    }
}

TEST (QuarimelBank, NewRootRetunesEvenWhenTheBandsStayPut)
{
    auto bank = settledBank (record (Quarimel::LowHigh, 218.0f, 20.0f, 0.3f, 1.0f));
    // With ratio 1, 218.5 is cut to 218 in every band, yet a retune is still flagged. The check
    // compares the stored inputs, not the resulting bands.
    bank.setFrequency (218.5f);
    EXPECT_EQ (bank.parameters.rootFrequency, 218.5f);
    EXPECT_TRUE (bank.needsUpdate);

    for (float f : bank.bandFrequencies)
        EXPECT_EQ (f, 218.0f);
}

TEST (QuarimelBank, RetuneHappensInProcessQuarimelOnly)
{
    auto bank = settledBank (base);
    const float oldQ = bank.bandQ[0];
    bank.setFrequency (1000.0f);
    bank.updateQ (40.0f);

    // processSample runs the filters as they stand and leaves the pending retune alone; only
    // processQuarimel applies it.
    bank.processSample (0.1f);
    EXPECT_TRUE (bank.needsUpdate);
    EXPECT_EQ (bank.bpf[0].f0, 500.0f);
    EXPECT_EQ (bank.bpf[0].Q, oldQ);

    bank.processQuarimel (0.1f);
    EXPECT_FALSE (bank.needsUpdate);
    expectFiltersMatchBands (bank);
    EXPECT_EQ (bank.bpf[0].f0, 1000.0f);
}

TEST (QuarimelBank, UnknownBandModeKeepsTheGains)
{
    auto bank = settledBank (base);
    const auto gains = bank.bandGains;

    // Both mode and selector are stored even though mode 3 matches no rule and the gains stay
    // unchanged.
    bank.updateBandGain (static_cast<Quarimel::BandMode> (3), 0.8f);
    EXPECT_EQ (bank.parameters.bandMode, 3);
    EXPECT_EQ (bank.parameters.bandSelector, 0.8f);
    EXPECT_EQ (bank.bandGains, gains);
}

struct BankCase
{
    const char* name;
    float rate;
    bool setRecord;
    Quarimel::Parameters parameters;
};

const BankCase bankCases[] {
    { "defaults at 48 kHz", 48000.0f, false, {} },
    { "defaults at 96 kHz", 96000.0f, false, {} },
    { "low/high tilt at 48 kHz", 48000.0f, true, base },
    { "peak with note lock at 44.1 kHz", 44100.0f, true, record (Quarimel::Peak, 1000.0f, 100.0f, 0.5f, 1.25f, { 0, 4, 7 }) },
    { "odd/even at 22.05 kHz", 22050.0f, true, record (Quarimel::OddEven, 80.0f, 3.0f, 0.7f, 2.0f) },
    { "top band at 44.1 kHz", 44100.0f, true, record (Quarimel::LowHigh, 15000.0f, 60.0f, 1.0f, 0.5f) },
};

// Whatever the rate and the controls, the bank's output is bit for bit that of the reference
// filters and mix. The record is applied before the rate, so a pending retune must survive the
// rate change.
TEST (QuarimelMix, MatchesTheReferenceBitForBit)
{
    const auto signal = testsignals::noise (400, 11u);

    for (const auto& c : bankCases)
    {
        SCOPED_TRACE (c.name);
        Quarimel bank;

        if (c.setRecord)
            bank.setParameters (c.parameters);

        bank.setSampleRate (c.rate);

        // Keeps these cases below half the rate; bands above it are covered by the low-rate test
        // further down.
        for (float f : bank.bandFrequencies)
            ASSERT_LT (f, 0.49f * c.rate);

        reference::Bank reference;
        // The reference is tuned from the bank as it stands once both the record and the rate are
        // set.
        reference.tuneLike (bank, c.rate);
        expectSameOutput (run (bank, signal), run (reference, signal));
    }
}

TEST (QuarimelMix, MidStreamChangesRetuneOnTheRunningHistories)
{
    struct Change
    {
        const char* name;
        Quarimel::Parameters from, to;
    };

    const Quarimel::Parameters defaults;
    const Change changes[] {
        { "root", base, record (Quarimel::LowHigh, 750.0f, 20.0f, 0.3f, 1.5f) },
        { "ratio and notes", base, record (Quarimel::LowHigh, 500.0f, 20.0f, 0.3f, 1.2f, { 2, 9 }) },
        { "resonance", base, record (Quarimel::LowHigh, 500.0f, 75.0f, 0.3f, 1.5f) },
        { "selector only", base, record (Quarimel::LowHigh, 500.0f, 20.0f, 0.8f, 1.5f) },
        // Bands at gain 0 keep filtering, so they sound at once when their gain rises.
        { "silent bands come in", defaults, record (Quarimel::LowHigh, 218.0f, 0.707f, 1.0f, 1.5f) },
        { "everything", base, record (Quarimel::Peak, 3000.0f, 2.0f, 0.4f, 0.7f, { 11 }) },
    };

    const auto first = testsignals::noise (200, 3u);
    const auto second = testsignals::noise (200, 4u);

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        Quarimel bank;
        bank.setParameters (change.from);
        reference::Bank reference;
        reference.tuneLike (bank, 48000.0f);
        expectSameOutput (run (bank, first), run (reference, first));

        // Neither bank nor reference is rebuilt between runs, so the second comparison covers a
        // retune on running histories.
        bank.setParameters (change.to);
        reference.tuneLike (bank, 48000.0f);
        expectSameOutput (run (bank, second), run (reference, second));
    }
}

TEST (QuarimelMix, OutputScalingFallsWithResonance)
{
    // Output for a gain-weighted band sum of 1: 0.8 times a factor that reaches 0 at 450.
    const std::pair<float, float> cases[] {
        { 0.7f, 0.76845f }, { 20.0f, 0.631344f }, { 100.0f, 0.42288f }, { 450.0f, 0.0f },
    };

    // The expected values fit 0.8 * (1 - sqrt(resonance / 450)). At 100, sqrt(0.2222) = 0.4714 and
    // 0.8 * 0.5286 = 0.4229.
    for (const auto& [resonance, expected] : cases)
    {
        Quarimel bank;
        bank.updateQ (resonance);
        float value = 1.0f;
        // Scales the value in place by the factor for the resonance just stored.
        bank.attenuate (value);
        EXPECT_NEAR (value, expected, 1.0e-5f) << "resonance " << resonance;
    }
}

TEST (QuarimelMix, ResonanceOf450SilencesTheBank)
{
    auto bank = settledBank (record (Quarimel::OddEven, 300.0f, 450.0f, 0.5f, 1.3f));

    // At resonance 450 the scaling factor is 0, so every output sample is exactly zero whatever
    // the filters hold.
    for (float out : run (bank, testsignals::noise (200, 5u)))
        ASSERT_EQ (out, 0.0f);
}

class QuarimelNonFinite : public ::testing::TestWithParam<float>
{
};

// Without the reset a NaN or an infinity would stay in the histories and silence the bank for good.
TEST_P (QuarimelNonFinite, InputClearsTheFiltersAndTheBankRecovers)
{
    const auto p = record (Quarimel::LowHigh, 300.0f, 40.0f, 0.4f, 1.4f);
    auto bank = settledBank (p);
    run (bank, testsignals::noise (100, 9u));

    // A non-finite input gives 0 out and clears both the x and the y histories of every filter.
    EXPECT_EQ (bank.processQuarimel (GetParam()), 0.0f);

    for (const auto& filter : bank.bpf)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (filter.x[i], 0.0f);
            EXPECT_EQ (filter.y[i], 0.0f);
        }
    }

    // From here on it plays like a bank that never heard the bad sample.
    auto fresh = settledBank (p);
    const auto after = testsignals::noise (300, 10u);
    const auto output = run (bank, after);
    EXPECT_TRUE (testsignals::allFinite (output));
    EXPECT_GT (testsignals::peak (output), 0.0f);
    // Matching a fresh settled bank bit for bit shows that nothing of the earlier noise or of the
    // bad sample remains.
    expectSameOutput (output, run (fresh, after));
}

INSTANTIATE_TEST_SUITE_P (BadSamples, QuarimelNonFinite, ::testing::Values (notANumber, infinity, -infinity));

TEST (QuarimelSampleRate, RateChangeRetunesEveryFilterAtOnce)
{
    for (const bool setRecord : { false, true })
    {
        SCOPED_TRACE (setRecord ? "after a record" : "with the defaults");
        Quarimel bank;

        if (setRecord)
            bank.setParameters (base);

        bank.processQuarimel (0.0f);
        // The rate changes after the retune was applied; setSampleRate retunes every filter itself
        // and leaves nothing pending.
        bank.setSampleRate (96000.0f);

        EXPECT_EQ (bank.sampleRate, 96000.0f);
        EXPECT_FALSE (bank.needsUpdate);

        for (int i = 0; i < Quarimel::numBands; ++i)
        {
            const auto& filter = bank.bpf[(size_t) i];
            EXPECT_EQ (filter.sampleRate, 96000.0f);
            // The expected value is the exact expression (f / rate) * 6.28318, so w0 compares
            // equal only when it is computed with this constant and this order of operations.
            EXPECT_EQ (filter.w0, (bank.bandFrequencies[(size_t) i] / 96000.0f) * 6.28318f) << "band " << i;
        }

        Quarimel fresh;
        fresh.setSampleRate (96000.0f);

        if (setRecord)
            fresh.setParameters (base);

        const auto signal = testsignals::noise (300, 12u);
        // The earlier run heard only one zero sample, so the histories are still zero, and the
        // bank must play exactly like one built at 96 kHz.
        expectSameOutput (run (bank, signal), run (fresh, signal));
    }
}

TEST (QuarimelSampleRate, RateChangeMidStreamKeepsTheHistories)
{
    Quarimel bank;
    bank.setParameters (base);
    reference::Bank reference;
    reference.tuneLike (bank, 48000.0f);

    const auto first = testsignals::noise (200, 13u);
    expectSameOutput (run (bank, first), run (reference, first));

    bank.setSampleRate (96000.0f);
    reference.tuneLike (bank, 96000.0f);
    const auto second = testsignals::noise (200, 14u);
    // Here the histories carry over from the first run, and the output must still match after both
    // sides are retuned to 96 kHz.
    expectSameOutput (run (bank, second), run (reference, second));
}

// At host rates below twice the top band the highest bands lie above half the rate. They must
// ring, not blow up, and the read-outs still show the frequencies asked for.
TEST (QuarimelSampleRate, BandsAboveHalfALowRateStayBounded)
{
    // At 22050 the guard below is 0.49 * 22050 = 10804.5. Root 15000 with ratio 1 puts all six
    // bands at 15000. Root 11000 with ratio 1.05 gives 11000, 11550, 12127, 12733, 13370 and
    // 14039, all above the guard.
    const Quarimel::Parameters cases[] {
        record (Quarimel::LowHigh, 15000.0f, 100.0f, 1.0f, 1.0f),
        record (Quarimel::OddEven, 11000.0f, 60.0f, 0.5f, 1.05f),
    };

    for (const auto& p : cases)
    {
        SCOPED_TRACE (p.rootFrequency);

        for (const auto& signal : { testsignals::noise (20000, 15u), testsignals::impulse (20000) })
        {
            auto bank = settledBank (p, 22050.0f);
            expectFiltersMatchBands (bank);

            for (int i = 0; i < Quarimel::numBands; ++i)
                EXPECT_GT (bank.bandFrequencies[(size_t) i], 0.49f * 22050.0f) << "band " << i;

            const auto output = run (bank, signal);
            // Both the output peak and every y history are bounded: the filters may ring, but must
            // not grow without limit over 20000 samples.
            EXPECT_LT (testsignals::peak (output), 64.0f);
            EXPECT_GT (testsignals::peak (output), 0.0f);

            for (const auto& filter : bank.bpf)
                for (float y : filter.y)
                    EXPECT_LT (std::fabs (y), 1000.0f);
        }
    }

    // The band frequencies do not depend on the rate: the same record gives the same bands at
    // 22050 and at the default 48000.
    EXPECT_EQ (settledBank (cases[0], 22050.0f).bandFrequencies, settledBank (cases[0]).bandFrequencies);
}
