// The voice mix at every width this machine has against its definition, step by step, for every
// run length up to the processor's 64 samples: each wide path meets whole vectors and every
// length of what is left over. Banks that are not the channels' voices, samples past the run and
// channels that are not there must stay untouched.

#include "BankLanes.h"
#include "Tools.h"
#include "VoiceMix.h"

#include "LaneWidthTest.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int longestRun = 64;
constexpr int pastTheRun = 16;

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Each voice weighed by the square of its envelope and added in voice order in double, the sum
// rounded to float after every voice; a fifth of it is the wet signal, blended with the dry one.
float mixed (const float* voices, const float* envelopes, Tools::CrossfadeWeights weights, float dry)
{
    float sum = 0.0f;

    for (int voice = 0; voice < VoiceMix::numVoices; ++voice)
    {
        const double envelope = envelopes[voice];
        sum = static_cast<float> (static_cast<double> (sum) + envelope * envelope * static_cast<double> (voices[voice]));
    }

    const auto wet = static_cast<float> (static_cast<double> (sum) * 0.2);
    return weights.a * dry + weights.b * wet;
}

class VoiceMixWidth : public LaneWidthTest
{
};
} // namespace

TEST_P (VoiceMixWidth, MatchesItsDefinitionAtEveryRunLength)
{
    // From silent to full, so that voices drop out and partial sums round at many magnitudes.
    const float envelopes[VoiceMix::numVoices] { 0.0f, 1.0f, 0.37f, 0.999f, 0.0625f, 0.81f };
    const auto weights = Tools::equalGainWeights (0.3f);
    testsignals::NoiseSource random (5u);

    for (int numChannels = 1; numChannels <= VoiceMix::maxChannels; ++numChannels)
    {
        const int numBanks = numChannels * VoiceMix::numVoices;
        std::vector<float> frames ((size_t) (longestRun * BankLanes::maxBanks));

        for (size_t i = 0; i < frames.size(); ++i)
        {
            const bool voice = (int) (i % BankLanes::maxBanks) < numBanks;
            const float loud = random.uniform() < 0.1f ? 1000.0f : 4.0f;
            frames[i] = ! voice ? std::numeric_limits<float>::quiet_NaN() : (random.uniform() < 0.05f ? -0.0f : loud * random.next());
        }

        for (int length = 0; length <= longestRun; ++length)
        {
            SCOPED_TRACE (std::to_string (numChannels) + " channels, " + std::to_string (length) + " samples");
            std::vector<float> dry[VoiceMix::maxChannels];
            std::vector<float> samples[VoiceMix::maxChannels];
            float* channels[VoiceMix::maxChannels] {};

            for (int c = 0; c < numChannels; ++c)
            {
                dry[c] = testsignals::noise (longestRun + pastTheRun, (std::uint32_t) (length * 2 + c + 1));
                samples[c] = dry[c];
                channels[c] = samples[c].data();
            }

            VoiceMix (envelopes, numChannels, weights).run (frames.data(), channels, length);

            for (int c = 0; c < numChannels; ++c)
                for (int s = 0; s < longestRun + pastTheRun; ++s)
                {
                    const auto in = dry[c][(size_t) s];
                    const float expected = s < length ? mixed (&frames[(size_t) (s * BankLanes::maxBanks + c * VoiceMix::numVoices)],
                                                               envelopes, weights, in)
                                                      : in;
                    ASSERT_TRUE (sameBits (samples[c][(size_t) s], expected))
                        << "channel " << c << ", sample " << s << ": " << samples[c][(size_t) s] << " instead of " << expected;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, VoiceMixWidth, ::testing::Values (1, 4, 8, 16), LaneWidthTest::name);
