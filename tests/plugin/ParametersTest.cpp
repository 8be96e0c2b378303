/*
 * Pins down the processor's parameters and the answers it gives a host. A table lists every
 * parameter in index order with its ID, name and kind, and for float parameters also range,
 * interval, skew, default and the decimals its text shows. The tests check the processor against
 * that table, then how real and normalised values snap, clamp and map through the skew. They also
 * check that a NaN from the host changes nothing, and that apart from NaN each parameter converts
 * and prints exactly like a plain framework parameter of the same range. The rest covers name,
 * MIDI flags, tail, programs, bus layouts and how prepareToPlay hands the rate to every bank.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

using namespace quarimel_test;

namespace
{
// How a row is checked: a bool switch, the band-mode choice, or a float with its own range.
enum class Kind { onOff, choice, number };

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    // Range fields are read only for Kind::number rows; a choice row's 0 and 2 are not read, the
    // tests take its range from the kind.
    float start = 0.0f, end = 1.0f, interval = 1.0f, skew = 1.0f, defaultValue = 0.0f;
    int decimals = 0; // shown by the host for a float
};

// Hosts store IDs and list parameters in this order, so neither may ever change.
const std::vector<ParameterRow> parameterTable {
    { "MIDIMODE", "MIDI", Kind::onOff },
    { "BANDMODE", "Band Mode", Kind::choice, 0.0f, 2.0f },
    { "root_frequency", "Root Frequency", Kind::number, 20.0f, 15000.0f, 0.00001f, 0.2f, 500.0f, 5 },
    { "RATIO", "Ratio", Kind::number, 0.5f, 2.0f, 0.001f, 1.0f, 1.5f, 3 },
    { "RESONANCE", "Resonance", Kind::number, 0.7f, 100.0f, 0.1f, 1.0f, 20.0f, 1 },
    { "band_selector", "Band Selector", Kind::number, 0.0f, 1.0f, 0.01f, 1.0f, 0.3f, 2 },
    { "ATTACK", "Attack", Kind::number, 0.0001f, 5.0f, 0.0001f, 0.5f, 0.4f, 4 },
    { "DECAY", "Release", Kind::number, 0.0001f, 5.0f, 0.0001f, 0.5f, 0.4f, 4 },
    { "DRYWET", "Dry/Wet", Kind::number, 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f, 4 },
    { "C", "C", Kind::onOff },
    { "CSHARP", "C#", Kind::onOff },
    { "D", "D", Kind::onOff },
    { "DSHARP", "D#", Kind::onOff },
    { "E", "E", Kind::onOff },
    { "F", "F", Kind::onOff },
    { "FSHARP", "F#", Kind::onOff },
    { "G", "G", Kind::onOff },
    { "GSHARP", "G#", Kind::onOff },
    { "A", "A", Kind::onOff },
    { "ASHARP", "A#", Kind::onOff },
    { "B", "B", Kind::onOff },
};

// Counts the characters after the last point, 0 when there is none: "500.00000" gives 5.
int decimalsOf (const juce::String& text)
{
    return text.containsChar ('.') ? text.fromLastOccurrenceOf (".", false, false).length() : 0;
}
} // namespace

TEST (Parameters, TableByIndex)
{
    QuarimelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // ASSERT first so the index loop never reads past the processor's list.
    ASSERT_EQ (parameters.size(), (int) parameterTable.size());

    for (size_t index = 0; index < parameterTable.size(); ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        // The value tree must hand out the very same object for the ID.
        EXPECT_EQ (processor.valueTreeState.getParameter (row.id), parameter);

        switch (row.kind)
        {
            case Kind::onOff:
            {
                auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter);
                ASSERT_NE (onOff, nullptr);
                // Every switch, MIDI mode and the twelve note switches alike, defaults to off.
                EXPECT_FALSE (onOff->get());
                EXPECT_EQ (onOff->getCurrentValueAsText(), "Off");
                break;
            }
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                EXPECT_EQ (choice->choices, juce::StringArray ({ "Low/High", "Odd/Even", "Peak" }));
                EXPECT_EQ (choice->getIndex(), 0);
                EXPECT_EQ (choice->getCurrentValueAsText(), "Low/High");
                break;
            }
            case Kind::number:
            {
                auto* number = dynamic_cast<juce::AudioParameterFloat*> (parameter);
                ASSERT_NE (number, nullptr);
                const auto& range = number->range;
                EXPECT_EQ (range.start, row.start);
                EXPECT_EQ (range.end, row.end);
                EXPECT_EQ (range.interval, row.interval);
                EXPECT_EQ (range.skew, row.skew);
                EXPECT_FALSE (range.symmetricSkew);
                // The default comes back normalised, so it is mapped through the range before it
                // is compared with the table.
                EXPECT_FLOAT_EQ (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (number)->getDefaultValue()), row.defaultValue);
                // Text at the default must show exactly the table's decimals, e.g. 3 for RATIO,
                // 1.5 shown as "1.500".
                EXPECT_EQ (decimalsOf (number->getCurrentValueAsText()), row.decimals) << number->getCurrentValueAsText();
                break;
            }
        }

        // The tree's copy goes through the normalised value once, so it may be off in the last bits.
        EXPECT_FLOAT_EQ (rawValue (processor, row.id), row.defaultValue);
    }
}

TEST (Parameters, RealValuesSnapToTheirGridAndClampToTheirRange)
{
    struct Case
    {
        const char* id;
        float given;
        float expected;
    };

    // Values land on start plus whole intervals within the range: RESONANCE 0.76 lies 0.06 above
    // 0.7, nearer one 0.1 step than none, so 0.8; ATTACK 0 clamps to 0.0001; the band mode rounds
    // 1.6 to 2 and clamps 7 to 2; switches round, so 0.7 is on and 0.3 off.
    const Case cases[] {
        { "RATIO", 1.23456f, 1.235f },
        { "RESONANCE", 0.76f, 0.8f },
        { "RESONANCE", 250.0f, 100.0f },
        { "root_frequency", 1234.567f, 1234.567f },
        { "root_frequency", 150000.0f, 15000.0f },
        { "root_frequency", -3.0f, 20.0f },
        { "ATTACK", 0.0f, 0.0001f },
        { "band_selector", 0.333f, 0.33f },
        { "BANDMODE", 1.6f, 2.0f },
        { "BANDMODE", 7.0f, 2.0f },
        { "MIDIMODE", 0.7f, 1.0f },
        { "G", 0.3f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String (c.given));
        QuarimelAudioProcessor processor;
        setParameter (processor, c.id, c.given);
        // Tolerance of one part in a million of the expected value, never below 1e-6.
        EXPECT_NEAR (rawValue (processor, c.id), c.expected, 1.0e-6f * std::max (1.0f, c.expected));
    }
}

TEST (Parameters, NormalisedValuesMapThroughTheSkew)
{
    QuarimelAudioProcessor processor;

    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = processor.valueTreeState.getParameter (row.id);
        // 0 and 1 map to the ends: start and end for floats, 0 and 1 for switches, 0 and 2 for the
        // band mode.
        EXPECT_EQ (parameter->convertFrom0to1 (0.0f), row.kind == Kind::number ? row.start : 0.0f);
        EXPECT_EQ (parameter->convertFrom0to1 (1.0f), row.kind == Kind::number ? row.end : (row.kind == Kind::choice ? 2.0f : 1.0f));
    }

    // The skews give the low frequencies and the short times most of the travel.
    EXPECT_FLOAT_EQ (processor.valueTreeState.getParameter ("root_frequency")->convertFrom0to1 (0.5f), 488.125f);
    // With skew 0.2, 0.5 maps to 20 + 14980 × 0.5⁵ = 488.125 Hz, and the 500 Hz default maps back
    // to about 0.5025, just past the middle.
    EXPECT_NEAR (processor.valueTreeState.getParameter ("root_frequency")->convertTo0to1 (500.0f), 0.5025f, 0.0001f);
    // With skew 0.5 the middle gives 0.0001 + 4.9999 × 0.25 = 1.250075 s, which the 0.0001
    // interval snaps to 1.2501.
    EXPECT_FLOAT_EQ (processor.valueTreeState.getParameter ("ATTACK")->convertFrom0to1 (0.5f), 1.2501f);
    EXPECT_FLOAT_EQ (processor.valueTreeState.getParameter ("DECAY")->convertFrom0to1 (0.5f), 1.2501f);
}

// A host's NaN leaves every parameter where it was: its value, what block processing reads, what
// a save writes, and what the editor's attachments make of the NaN that listeners are handed.
// The framework would store off for a switch, an index taken from the NaN's bits for the band
// mode, and the NaN itself for a float parameter (saved as "nan", which no restore reads back).
TEST (Parameters, EveryParameterKeepsItsValueOnNaN)
{
    struct Case
    {
        const char* id;
        float real;
    };

    const Case cases[] { { "MIDIMODE", 1.0f }, { "MIDIMODE", 0.0f }, { "BANDMODE", 1.0f }, { "BANDMODE", 2.0f },
                         { "BANDMODE", 0.0f }, { "C", 1.0f }, { "FSHARP", 1.0f }, { "B", 0.0f },
                         { "root_frequency", 1234.5f }, { "root_frequency", 20.0f }, { "RATIO", 0.5f }, { "RATIO", 1.75f },
                         { "RESONANCE", 70.0f }, { "band_selector", 0.61f }, { "ATTACK", 5.0f }, { "DECAY", 0.0137f },
                         { "DRYWET", 0.0f }, { "DRYWET", 0.4321f } };

    // Four NaN bit patterns, each checked with std::isnan before use.
    const std::uint32_t nanBits[] { 0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0x7f800001u };

    for (const auto& c : cases)
        for (const auto bits : nanBits)
        {
            SCOPED_TRACE (std::string (c.id) + " at " + std::to_string (c.real) + ", NaN " + std::to_string (bits));
            float nan;
            std::memcpy (&nan, &bits, sizeof nan);
            ASSERT_TRUE (std::isnan (nan));

            QuarimelAudioProcessor processor;
            setParameter (processor, c.id, c.real);
            auto* parameter = processor.valueTreeState.getParameter (c.id);
            // Normalised value, real value and saved state are all taken before the NaN arrives.
            const auto normalised = parameter->getValue();

            const auto real = rawValue (processor, c.id);
            juce::MemoryBlock before, after;
            processor.getStateInformation (before);

            // After this call the checks cover the normalised value, the tree's real value, the
            // conversion of the NaN itself and the saved state.
            parameter->setValueNotifyingHost (nan);

            EXPECT_EQ (parameter->getValue(), normalised);
            EXPECT_EQ (rawValue (processor, c.id), real);
            EXPECT_EQ (parameter->convertFrom0to1 (nan), real);
            processor.getStateInformation (after);
            EXPECT_EQ (after, before);
        }
}

// Apart from NaN, every parameter keeps the framework's mapping between normalised and real values.
TEST (Parameters, MapAsTheFrameworksOwn)
{
    QuarimelAudioProcessor processor;
    // Plain framework parameters with the same IDs and ranges; the on/off one is compared with
    // both MIDIMODE and C.
    const juce::AudioParameterBool plainOnOff { juce::ParameterID { "MIDIMODE", 0 }, "MIDI", false };
    const juce::AudioParameterChoice plainChoice { juce::ParameterID { "BANDMODE", 0 }, "Band Mode",
                                                   juce::StringArray { "Low/High", "Odd/Even", "Peak" }, 0 };
    const auto plainFloat = [] (const char* id, float start, float end, float interval, float skew, float defaultValue)
    {
        return juce::AudioParameterFloat (juce::ParameterID { id, 0 }, id, juce::NormalisableRange<float> (start, end, interval, skew, false),
                                          defaultValue);
    };
    const juce::AudioParameterFloat plainRoot = plainFloat ("root_frequency", 20.0f, 15000.0f, 0.00001f, 0.2f, 500.0f);
    const juce::AudioParameterFloat plainRatio = plainFloat ("RATIO", 0.5f, 2.0f, 0.001f, 1.0f, 1.5f);
    const juce::AudioParameterFloat plainAttack = plainFloat ("ATTACK", 0.0001f, 5.0f, 0.0001f, 0.5f, 0.4f);
    const juce::AudioParameterFloat plainDryWet = plainFloat ("DRYWET", 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f);
    const std::pair<const juce::RangedAudioParameter*, const juce::RangedAudioParameter*> pairs[] {
        { processor.valueTreeState.getParameter ("MIDIMODE"), &plainOnOff },
        { processor.valueTreeState.getParameter ("C"), &plainOnOff },
        { processor.valueTreeState.getParameter ("BANDMODE"), &plainChoice },
        { processor.valueTreeState.getParameter ("root_frequency"), &plainRoot },
        { processor.valueTreeState.getParameter ("RATIO"), &plainRatio },
        { processor.valueTreeState.getParameter ("ATTACK"), &plainAttack },
        { processor.valueTreeState.getParameter ("DRYWET"), &plainDryWet },
    };

    for (const auto& [ours, plain] : pairs)
    {
        SCOPED_TRACE (ours->getParameterID().toStdString());
        const auto& range = ours->getNormalisableRange();
        const auto& plainRange = plain->getNormalisableRange();
        EXPECT_EQ (range.start, plainRange.start);
        EXPECT_EQ (range.end, plainRange.end);
        EXPECT_EQ (range.interval, plainRange.interval);
        EXPECT_EQ (range.skew, plainRange.skew);
        EXPECT_EQ (ours->getNumSteps(), plain->getNumSteps());

        // Proportions include values outside 0..1 and both infinities; convertTo0to1 gets twice
        // each proportion, so real values far outside each range are tried too, and the text at
        // 100 characters must match.
        for (const float proportion : { -1.0f, 0.0f, 0.2f, 0.25f, 0.26f, 0.49f, 0.5f, 0.51f, 0.74f, 0.75f, 0.9f, 1.0f, 2.0f,
                                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        {
            EXPECT_EQ (ours->convertFrom0to1 (proportion), plain->convertFrom0to1 (proportion)) << proportion;
            EXPECT_EQ (ours->convertTo0to1 (proportion * 2.0f), plain->convertTo0to1 (proportion * 2.0f)) << proportion;
            EXPECT_EQ (ours->getText (proportion, 100), plain->getText (proportion, 100)) << proportion;
        }
    }
}

TEST (Processor, AnswersTheHostsQuestions)
{
    QuarimelAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Quarimel");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // There is a single program, so asking for program 3 leaves it at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Validators refuse a program without a name.
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // Hosts read the tail only when they activate the plug-in, so it is the same for all settings,
    // a short release and a low resonance included.
    setParameter (processor, "DECAY", 0.0001f);
    setParameter (processor, "RESONANCE", 0.7f);
    EXPECT_EQ (processor.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
}

TEST (Processor, DeclaresOneStereoInputAndOutput)
{
    QuarimelAudioProcessor processor;

    // ASSERT so getBus (..., 0) below is never called on a missing bus.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* name;
        bool hasInput;
        Set input;
        Set output;
        bool accepted;
    };

    const Case cases[] {
        { "mono to mono", true, Set::mono(), Set::mono(), true },
        { "stereo to stereo", true, Set::stereo(), Set::stereo(), true },
        { "mono to stereo", true, Set::mono(), Set::stereo(), false },
        { "stereo to mono", true, Set::stereo(), Set::mono(), false },
        { "no input bus", false, {}, Set::stereo(), false },
        { "disabled output", true, Set::stereo(), Set::disabled(), false },
        { "disabled input and output", true, Set::disabled(), Set::disabled(), false },
        { "5.1", true, Set::create5point1(), Set::create5point1(), false },
        { "two discrete channels", true, Set::discreteChannels (2), Set::discreteChannels (2), false },
        { "one discrete channel", true, Set::discreteChannels (1), Set::discreteChannels (1), false },
        { "two discrete channels to stereo", true, Set::discreteChannels (2), Set::stereo(), false },
        { "one discrete channel to mono", true, Set::discreteChannels (1), Set::mono(), false },
    };

    QuarimelAudioProcessor processor;

    for (const auto& c : cases)
    {
        // A fresh layout per case; without an input bus the input list stays empty.
        QuarimelAudioProcessor::BusesLayout layout;

        if (c.hasInput)
            layout.inputBuses.add (c.input);

        layout.outputBuses.add (c.output);
        // Accepted only when input and output are the same set and that set is mono or stereo;
        // discrete sets of one or two channels are refused, so the set counts, not the channel
        // count.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (Processor, PrepareToPlayGivesTheRateToEveryBank)
{
    QuarimelAudioProcessor processor;

    // One processor prepared three times, so each call must replace the previous rate in the
    // processor, every bank and every filter.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.sampleRate, (float) rate);

        for (const auto& voice : processor.engines)
            for (const auto& bank : voice)
            {
                EXPECT_EQ (bank.sampleRate, (float) rate);

                for (const auto& filter : bank.bpf)
                    EXPECT_EQ (filter.sampleRate, (float) rate);
            }
    }
}
