// What a host learns about the plug-in when it scans the bundle and creates an instance:
// identity, buses, parameters and the layouts it may choose.

#include "HostSupport.h"

#include <cstdint>
#include <limits>

namespace
{
using host::parameterTable;

// The VST3 parameter identifier that the plug-in's framework derives from a parameter ID string.
std::uint32_t vst3IdentifierFor (const char* id)
{
    // The hash starts at 0 and, for each byte, is multiplied by 31 before that byte is added,
    // wrapping modulo 2^32. For example, "ab" gives 97 * 31 + 98 = 3105. The cast through unsigned
    // char keeps bytes above 127 from sign-extending.
    std::uint32_t hash = 0;

    for (auto* c = id; *c != 0; ++c)
        hash = hash * 31 + static_cast<std::uint32_t> (static_cast<unsigned char> (*c));

    // Clearing the top bit keeps the identifier within the non-negative range of a signed 32-bit
    // value. For example, 0x80000005 becomes 5, while small hashes such as 3105 are unchanged.
    return hash & 0x7fffffffu;
}

// Packs the first four characters big-endian, the first in the top byte, and ignores the
// terminating null in code[4].
std::uint32_t fourCharCode (const char (&code)[5])
{
    return (std::uint32_t (static_cast<unsigned char> (code[0])) << 24) | (std::uint32_t (static_cast<unsigned char> (code[1])) << 16)
         | (std::uint32_t (static_cast<unsigned char> (code[2])) << 8) | std::uint32_t (static_cast<unsigned char> (code[3]));
}

// Builds exactly one input and one output bus, the counts the plug-in reports in
// InstanceIsAStereoEffectThatTakesMidi.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (HostedIdentity, BundleHoldsOneEffectFromTheMaker)
{
    const auto found = host::scanBundle();
    // ASSERT rather than EXPECT, so that an empty scan ends the test before getFirst is
    // dereferenced. The bundle path in the message shows which bundle was scanned.
    ASSERT_EQ (found.size(), 1) << host::bundle().getFullPathName();

    const auto& description = *found.getFirst();
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Quarimel");
    EXPECT_EQ (description.manufacturerName, "ZELMO");
    EXPECT_EQ (description.version, "1.0.1");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    // Hosts key the plug-in in their projects by its component class identifier; JUCE's host
    // folds the identifier's four big-endian words into this number.
    std::uint32_t classKey = 0;

    // This uses the same multiply-by-31 fold as vst3IdentifierFor, but over four 32-bit words in
    // order, with wrapping and without the top-bit mask.
    for (const auto word : { 0xABCDEF01u, 0x9182FAEBu, fourCharCode ("Zlmo"), fourCharCode ("QRML") })
        classKey = classKey * 31 + word;

    // uniqueId is compared as an unsigned bit pattern, because the fold can exceed the signed
    // range.
    EXPECT_EQ (static_cast<std::uint32_t> (description.uniqueId), classKey);
}

TEST (HostedIdentity, InstanceIsAStereoEffectThatTakesMidi)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Quarimel");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());
    EXPECT_TRUE (instance->hasEditor());

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    // Latency and tail are read only after prepareToPlay, so they are the values of a prepared
    // instance.
    instance->prepareToPlay (host::sampleRate, host::blockSize);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
}

TEST (HostedParameters, OwnParametersInOrderThenBypassThenMidiControllers)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // 21 own parameters, the bypass, and 130 controllers on each of 16 channels.
    ASSERT_EQ (parameters.size(), host::numOwnParameters + 1 + 16 * 130);

    // Own parameters take indices 0 to numOwnParameters - 1, in the same order as parameterTable.
    for (int i = 0; i < host::numOwnParameters; ++i)
    {
        // The cast is needed for getParameterID. A null result means the entry is not a hosted
        // parameter, and the ASSERT stops before it is used.
        const auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        const auto& info = parameterTable[(size_t) i];

        EXPECT_EQ (parameter->getName (1024), info.name) << "index " << i;
        // The identifier a host stores for automation is derived from the ID's exact letters.
        EXPECT_EQ (parameter->getParameterID(), juce::String (vst3IdentifierFor (info.id))) << info.id;
        // Every own parameter must report an empty unit label.
        EXPECT_EQ (parameter->getLabel(), "") << info.id;
        EXPECT_TRUE (parameter->isAutomatable()) << info.id;
    }

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The bypass must sit directly after the own parameters and before the MIDI controllers.
    EXPECT_EQ (bypass, parameters[host::numOwnParameters]);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    // Unlike own parameters, the bypass identifier is not hashed. It is the decimal string of the
    // packed code for "byps".
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass)->getParameterID(),
               juce::String (fourCharCode ("byps")));
    // A fresh instance starts unbypassed.
    EXPECT_EQ (bypass->getValue(), 0.0f);

    // Every entry after the bypass, all 16 * 130 of them, must carry the controller name prefix.
    for (int i = host::numOwnParameters + 1; i < parameters.size(); ++i)
        ASSERT_TRUE (parameters[i]->getName (1024).startsWith ("MIDI CC ")) << "index " << i << ": " << parameters[i]->getName (1024);
}

TEST (HostedParameters, FreshValuesAreTheDefaults)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    // The mirror turns each default from parameterTable into the normalised value the host should
    // see.
    const host::ParameterMirror mirror;

    for (int i = 0; i < host::numOwnParameters; ++i)
    {
        const auto* parameter = instance->getParameters()[i];
        // Exact float equality holds only because the mirror reproduces the plug-in's own
        // real-to-normalised mapping.
        const auto expected = mirror.normalisedFor (i, parameterTable[(size_t) i].defaultValue);
        EXPECT_EQ (parameter->getDefaultValue(), expected) << parameterTable[(size_t) i].id;
        EXPECT_EQ (parameter->getValue(), expected) << parameterTable[(size_t) i].id;
    }
}

TEST (HostedParameters, TextsAsTheHostShowsThem)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    // Both lambdas read through the host-side parameter list, so the texts are those a host would
    // display.
    const auto textAt = [&] (int index, float normalised) { return instance->getParameters()[index]->getText (normalised, 1024); };
    const auto defaultText = [&] (int index) { return textAt (index, instance->getParameters()[index]->getDefaultValue()); };

    struct TextCase
    {
        int index;
        // Normalised values lie in [0, 1], so any negative value can serve as a marker for the
        // default.
        float normalised; // below 0: the parameter's default
        const char* text;
    };

    const TextCase cases[] {
        { host::midiModeIndex, -1.0f, "Off" },
        { host::midiModeIndex, 1.0f, "On" },
        { host::bandModeIndex, -1.0f, "Low/High" },
        { host::bandModeIndex, 0.5f, "Odd/Even" },
        { host::bandModeIndex, 1.0f, "Peak" },
        { host::rootFrequencyIndex, 0.0f, "20.00000" },
        { host::rootFrequencyIndex, 0.5f, "488.12500" }, // 20 + 14980 * 0.5^5
        { host::rootFrequencyIndex, 1.0f, "15000.00000" },
        { host::ratioIndex, -1.0f, "1.500" },
        { host::resonanceIndex, -1.0f, "20.0" },
        { host::resonanceIndex, 0.0f, "0.7" },
        { host::bandSelectorIndex, -1.0f, "0.30" },
        { host::attackIndex, 0.5f, "1.2501" }, // 0.0001 + 4.9999 * 0.5^2, on the 0.0001 grid
        { host::releaseIndex, -1.0f, "0.4000" },
        { host::dryWetIndex, -1.0f, "1.0000" },
        { host::firstNoteIndex + 1, -1.0f, "Off" },
        { host::firstNoteIndex + 11, 1.0f, "On" },
    };

    // A negative normalised value selects the parameter's own default; otherwise the given value
    // is formatted.
    for (const auto& c : cases)
        EXPECT_EQ (c.normalised < 0.0f ? defaultText (c.index) : textAt (c.index, c.normalised), c.text)
            << parameterTable[(size_t) c.index].id << " at " << c.normalised;

    // A value typed in the host snaps to the parameter's grid.
    auto* ratio = instance->getParameters()[host::ratioIndex];
    // This is a round trip from text to normalised value and back to text. The typed 1.23456 lands
    // on the grid and is shown with three decimals as 1.235.
    EXPECT_EQ (ratio->getText (ratio->getValueForText ("1.23456"), 1024), "1.235");
}

TEST (HostedBuses, OnlyMatchingMonoOrStereoLayoutsAreAccepted)
{
    const auto instance = host::createInstance();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;

    struct LayoutCase
    {
        const char* name;
        Set input;
        Set output;
        bool accepted;
    };

    // Only layouts whose input and output are both mono or both stereo are expected to be
    // accepted. Mismatched widths and 5.1 are refused.
    const LayoutCase cases[] {
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
        { "stereo/5.1", Set::stereo(), Set::create5point1(), false },
    };

    // checkBusesLayoutSupported only answers and does not change the instance; the setBusesLayout
    // calls below test what is applied.
    for (const auto& c : cases)
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.input, c.output)), c.accepted) << c.name;

    // A refused request leaves the instance as it was; an accepted one is applied.
    EXPECT_FALSE (instance->setBusesLayout (layoutOf (Set::mono(), Set::stereo())));
    // The refused mono-to-stereo request leaves the default stereo width on both buses.
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    // An accepted request does change the instance, here narrowing both buses to one channel.
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);
}
