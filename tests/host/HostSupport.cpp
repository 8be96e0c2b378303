/*
 * Test helpers that load the built VST3 bundle through JUCE hosting and check its output against
 * reference models built on the Quarimel bank. The parameter table drives two things: the
 * parameter tree that ParameterMirror uses to learn the exact raw floats the plug-in reads, and
 * the index constants used to pick values out of RawValues. Those raw values feed
 * bankParametersFrom and the EffectReference or VoiceReference process calls.
 * blockMatchesReference cuts one block from testSignal, runs it through both the hosted instance
 * and a reference, and compares the results bit for bit. componentState and restoreComponentState
 * move the component's state bytes into and out of the XML wrapper that JUCE's VST3 host stores.
 */
#include "HostSupport.h"

#include "Tools.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace host
{
// Each row gives id, display name, kind, range start, end, interval, skew and default. A row's
// position must equal its ParameterIndex constant, so row 8 is DRYWET (dryWetIndex) and rows 9 to
// 20 are the twelve pitch classes. For onOff and choice rows, createParameters reads only the kind
// and the default.
const std::array<ParameterInfo, numOwnParameters> parameterTable { {
    { "MIDIMODE", "MIDI", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "BANDMODE", "Band Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f },
    { "root_frequency", "Root Frequency", Kind::number, 20.0f, 15000.0f, 0.00001f, 0.2f, 500.0f },
    { "RATIO", "Ratio", Kind::number, 0.5f, 2.0f, 0.001f, 1.0f, 1.5f },
    { "RESONANCE", "Resonance", Kind::number, 0.7f, 100.0f, 0.1f, 1.0f, 20.0f },
    { "band_selector", "Band Selector", Kind::number, 0.0f, 1.0f, 0.01f, 1.0f, 0.3f },
    { "ATTACK", "Attack", Kind::number, 0.0001f, 5.0f, 0.0001f, 0.5f, 0.4f },
    { "DECAY", "Release", Kind::number, 0.0001f, 5.0f, 0.0001f, 0.5f, 0.4f },
    { "DRYWET", "Dry/Wet", Kind::number, 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f },
    { "C", "C", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "CSHARP", "C#", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "D", "D", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "DSHARP", "D#", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "E", "E", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "F", "F", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "FSHARP", "F#", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "G", "G", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "GSHARP", "G#", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "A", "A", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "ASHARP", "A#", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "B", "B", Kind::onOff, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
} };

//==============================================================================
struct ParameterMirror::Processor : public juce::AudioProcessor
{
    // The tree takes *this, no undo manager and the layout built from the table; it is the only
    // data member, so nothing else needs to exist before it.
    Processor() : tree (*this, nullptr, "PARAMETERS", createParameters()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameters()
    {
        std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

        for (const auto& info : parameterTable)
        {
            const juce::ParameterID id { info.id, 0 };

            switch (info.kind)
            {
                case Kind::onOff:
                    // A default above 0.5 means on; every onOff row has default 0, so each switch
                    // starts off.
                    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue > 0.5f));
                    break;
                case Kind::choice:
                    // The default is truncated to a choice index, so BANDMODE's 0 selects
                    // "Low/High"; with three labels the normalised steps are 0, 0.5 and 1.
                    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (id, info.name,
                                                                                        juce::StringArray { "Low/High", "Odd/Even", "Peak" },
                                                                                        static_cast<int> (info.defaultValue)));
                    break;
                case Kind::number:
                    // With symmetric skew off and skew 0.2, root_frequency maps normalised 0.5 to
                    // 20 + 14980 * 0.5^5 = 488.125, then snaps to the 0.00001 interval. Rows with
                    // skew 1 map linearly.
                    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id, info.name,
                                                                                       juce::NormalisableRange<float> (info.start, info.end, info.interval, info.skew, false),
                                                                                       info.defaultValue));
                    break;
            }
        }

        // The layout is built from the iterator range and takes over the parameters held in the
        // vector.
        return { parameters.begin(), parameters.end() };
    }

    // The index must lie within the table; the lookup goes through the id string, not through the
    // tree's own ordering.
    juce::RangedAudioParameter& parameter (int index) { return *tree.getParameter (parameterTable[(size_t) index].id); }
    // The atomic holds the real, denormalised value, which is the float block processing reads.
    float raw (int index) { return tree.getRawParameterValue (parameterTable[(size_t) index].id)->load(); }

    // The remaining overrides do nothing. This processor never plays audio and exists only to own
    // the parameter tree.
    const juce::String getName() const override { return "Parameter mirror"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

// Each entry records the real value the tree reports before any host change, for example 500 for
// root_frequency and 0 for every note switch.
ParameterMirror::ParameterMirror() : processor (std::make_unique<Processor>())
{
    for (int i = 0; i < numOwnParameters; ++i)
        freshValues[(size_t) i] = processor->raw (i);
}

ParameterMirror::~ParameterMirror() = default;

float ParameterMirror::normalisedFor (int index, float real) const
{
    return processor->parameter (index).convertTo0to1 (real);
}

float ParameterMirror::rawAfterHostSets (int index, float normalised)
{
    // The plug-in's VST3 client passes a value on only when it differs from the current one.
    auto& parameter = processor->parameter (index);

    // An equal value is skipped, leaving the parameter untouched. A differing one goes through the
    // parameter's range, so the returned raw value carries the range's snapping rather than a
    // direct conversion of the input.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);

    return processor->raw (index);
}

//==============================================================================
juce::File bundle()
{
    // The bundle path comes from a build-time definition.
    return juce::File (QUARIMEL_VST3_BUNDLE);
}

juce::OwnedArray<juce::PluginDescription> scanBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // Leaves found empty when the bundle yields no VST3 types.
    format.findAllTypesForFile (found, bundle().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance()
{
    // The static scans once per test process. Every later call reuses the first description found,
    // or the empty one if the scan found none.
    static const auto description = []
    {
        auto found = scanBundle();
        return found.isEmpty() ? juce::PluginDescription {} : *found.getFirst();
    }();

    // An empty name marks the default-constructed description, meaning the scan found nothing.
    if (description.name.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundle().getFullPathName();
        return nullptr;
    }

    // A new manager is made on each call; it owns the format object passed to addFormat.
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::String error;
    // On failure this returns nullptr and fills error, which the failure message below reports.
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "cannot create the plug-in: " << error;

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance()
{
    auto instance = createInstance();

    // Only a loaded instance is prepared; a nullptr passes straight back to the caller.
    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}

void automate (juce::AudioPluginInstance& instance, int index, float normalised)
{
    // The index must lie within the hosted instance's parameter list; nothing checks it here.
    instance.getParameters()[index]->setValueNotifyingHost (normalised);
}

//==============================================================================
juce::AudioBuffer<float> testSignal (int numChannels, int numBlocks)
{
    // For example, 2 channels and 4 blocks give a 2 x 1024 buffer.
    juce::AudioBuffer<float> signal (numChannels, numBlocks * blockSize);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // The fixed, per-channel seed makes every run identical. Channel 0 is a 220 Hz sine at
        // 0.5, channel 1 is 440 Hz at 0.3, each plus uniform noise within ±0.1.
        juce::Random random (1234 + channel);
        const auto frequency = 220.0 * (channel + 1);
        const auto amplitude = channel == 0 ? 0.5 : 0.3;

        for (int s = 0; s < signal.getNumSamples(); ++s)
        {
            // Phase comes from the absolute sample index, so consecutive blocks join without a
            // jump.
            const auto sine = amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * s / sampleRate);
            signal.setSample (channel, s, static_cast<float> (sine) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));
        }
    }

    return signal;
}

juce::AudioBuffer<float> blockOf (const juce::AudioBuffer<float>& signal, int blockIndex)
{
    // Block n copies samples n*256 up to n*256+255 (block 2 covers 512..767); the signal must be
    // long enough to hold them.
    juce::AudioBuffer<float> block (signal.getNumChannels(), blockSize);

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        block.copyFrom (channel, 0, signal, channel, blockIndex * blockSize, blockSize);

    return block;
}

Quarimel::Parameters bankParametersFrom (const RawValues& raw)
{
    Quarimel::Parameters p;
    // The choice's raw value is its index as a float (0, 1 or 2), converted to an integer and then
    // to the enum.
    p.bandMode = static_cast<Quarimel::BandMode> (static_cast<std::int32_t> (raw[bandModeIndex]));
    p.rootFrequency = raw[rootFrequencyIndex];
    p.resonance = raw[resonanceIndex];
    p.bandSelector = raw[bandSelectorIndex];
    p.ratio = raw[ratioIndex];

    // Note switches sit at indices 9 to 20; their raw 0 or 1 becomes false or true.
    for (size_t note = 0; note < 12; ++note)
        p.notes[note] = raw[firstNoteIndex + note] > 0.5f;

    return p;
}

//==============================================================================
EffectReference::EffectReference (double rate)
{
    setSampleRate (rate);
}

void EffectReference::setSampleRate (double rate)
{
    for (auto& bank : banks)
        bank.setSampleRate (static_cast<float> (rate));
}

void EffectReference::process (juce::AudioBuffer<float>& block, const RawValues& raw)
{
    // The plug-in processes with denormals flushed, so the reference does too.
    const juce::ScopedNoDenormals noDenormals;

    // Both banks take the same parameters once per block, so a change takes effect only at block
    // boundaries.
    for (auto& bank : banks)
        bank.setParameters (bankParametersFrom (raw));

    // Channel c uses banks[c]; with two banks, the block may have at most two channels.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getWritePointer (channel);

        for (int s = 0; s < block.getNumSamples(); ++s)
        {
            const auto x = samples[s];
            // Widening to double, scaling by 0.2 and narrowing back fixes the rounding steps;
            // sameSamples compares bits, so any other order of operations could make the
            // comparison fail.
            const auto wet = static_cast<float> (static_cast<double> (banks[(size_t) channel].processQuarimel (x)) * 0.2);
            // Both the dry input and the scaled wet signal pass through the crossfade, weighted by
            // the raw dry/wet value (default 1).
            samples[s] = Tools::equalGainCrossfade (x, wet, raw[dryWetIndex]);
        }
    }
}

VoiceReference::VoiceReference()
{
    // Unlike EffectReference, the rate is always the constant 48 kHz.
    for (auto& bank : banks)
        bank.setSampleRate (static_cast<float> (sampleRate));
}

void VoiceReference::process (juce::AudioBuffer<float>& block, const RawValues& raw, float frequency, float level)
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto& bank : banks)
    {
        bank.setParameters (bankParametersFrom (raw));
        // The frequency is set after the parameters on every block, so a frequency taken from the
        // parameters cannot override the voice's frequency.
        bank.setFrequency (frequency);
    }

    // The weight is the squared level; level 0.5 gives 0.25.
    const auto weight = static_cast<double> (level) * static_cast<double> (level);

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getWritePointer (channel);

        for (int s = 0; s < block.getNumSamples(); ++s)
        {
            const auto x = samples[s];
            // Starting from 0.0 and adding the weighted bank output repeats the voice-sum
            // arithmetic, in which the silent voices contribute exactly 0.
            const auto sum = static_cast<float> (0.0 + weight * static_cast<double> (banks[(size_t) channel].processQuarimel (x)));
            const auto wet = static_cast<float> (static_cast<double> (sum) * 0.2);
            samples[s] = Tools::equalGainCrossfade (x, wet, raw[dryWetIndex]);
        }
    }
}

void applyDryOnly (juce::AudioBuffer<float>& block, float dryWet)
{
    // A wet value of 0 leaves only the dry part of the crossfade at the given dryWet.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int s = 0; s < block.getNumSamples(); ++s)
            block.setSample (channel, s, Tools::equalGainCrossfade (block.getSample (channel, s), 0.0f, dryWet));
}

::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // A shape mismatch is reported before any samples are compared.
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << "shape " << actual.getNumChannels() << "x" << actual.getNumSamples()
                                             << ", expected " << expected.getNumChannels() << "x" << expected.getNumSamples();

    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int s = 0; s < actual.getNumSamples(); ++s)
        {
            const auto a = actual.getSample (channel, s);
            const auto e = expected.getSample (channel, s);

            // Comparing bytes instead of using == tells -0.0 apart from 0.0, and treats NaNs with
            // identical bits as equal.
            if (std::memcmp (&a, &e, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << channel << ", sample " << s << ": "
                                                     << juce::String (a, 9) << ", expected " << juce::String (e, 9);
        }

    return ::testing::AssertionSuccess();
}

//==============================================================================
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    // A hosted VST3 instance writes its state as XML in JUCE's binary form.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    juce::MemoryBlock state;

    // If the XML does not parse or has no IComponent child, the returned block stays empty.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());

    return state;
}

void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    juce::XmlElement hostState ("VST3PluginState");
    // Only the component child is written, base64-encoded, under the root tag that
    // componentState's parsing expects.
    hostState.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    instance.setStateInformation (block.getData(), (int) block.getSize());
}

::testing::AssertionResult blockMatchesReference (juce::AudioPluginInstance& instance, EffectReference& reference,
                                                  const juce::AudioBuffer<float>& signal, int blockIndex,
                                                  const RawValues& raw, juce::MidiBuffer midi)
{
    auto actual = blockOf (signal, blockIndex);
    // The MIDI buffer is a copy taken by value, so the caller's buffer is unchanged.
    instance.processBlock (actual, midi);

    auto expected = blockOf (signal, blockIndex);
    // The reference banks keep their state between calls, so both paths must receive the same
    // blocks in the same order.
    reference.process (expected, raw);

    return sameSamples (actual, expected);
}

} // namespace host
