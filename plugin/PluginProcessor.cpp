#include "PluginProcessor.h"

#include "BankLanes.h"
#include "NanProofParameters.h"
#include "PluginEditor.h"
#include "StateGuard.h"
#include "Tools.h"
#include "VoiceMix.h"

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace
{
constexpr const char* noteIds[12] { "C", "CSHARP", "D", "DSHARP", "E", "F", "FSHARP", "G", "GSHARP", "A", "ASHARP", "B" };
constexpr const char* noteNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Note and pitch-wheel messages are at most three bytes long; skipping longer ones (system
// exclusive) before copying them keeps the audio thread free of allocations.
bool mayBeVoiceMessage (const juce::MidiMessageMetadata& metadata)
{
    return metadata.numBytes <= 3;
}

// The framework restores a parameter from the first "id" and "value" of an element that names
// one twice, while its next save writes the last: keeping only the first makes what is restored
// what is saved.
void keepFirstOfEachAttribute (juce::XmlElement& element)
{
    std::vector<std::pair<juce::String, juce::String>> kept;
    std::set<juce::String> names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (names.insert (element.getAttributeName (i)).second)
            kept.emplace_back (element.getAttributeName (i), element.getAttributeValue (i));

    if (kept.size() == (size_t) element.getNumAttributes())
        return;

    element.removeAllAttributes();

    for (const auto& [name, value] : kept)
        element.setAttribute (name, value);
}
} // namespace

QuarimelAudioProcessor::QuarimelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, juce::Identifier ("PARAMETERS"), createParams()),
      bankParameters { Quarimel::LowHigh, 218.0f, 0.707f, 0.5f, 1.5f, {} }
{
}

QuarimelAudioProcessor::~QuarimelAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QuarimelAudioProcessor::createParams()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    const auto onOff = [&params] (const char* id, const char* name) {
        params.push_back (std::make_unique<NanProofBool> (juce::ParameterID { id, 0 }, name, false));
    };
    const auto number = [&params] (const char* id, const char* name, float start, float end, float interval, float skew, float defaultValue) {
        params.push_back (std::make_unique<NanProofFloat> (juce::ParameterID { id, 0 }, name,
                                                           juce::NormalisableRange<float> (start, end, interval, skew, false),
                                                           defaultValue));
    };

    onOff ("MIDIMODE", "MIDI");
    params.push_back (std::make_unique<NanProofChoice> (juce::ParameterID { "BANDMODE", 0 }, "Band Mode",
                                                        juce::StringArray { "Low/High", "Odd/Even", "Peak" }, 0));
    number ("root_frequency", "Root Frequency", 20.0f, 15000.0f, 0.00001f, 0.2f, 500.0f);
    number ("RATIO", "Ratio", 0.5f, 2.0f, 0.001f, 1.0f, 1.5f);
    number ("RESONANCE", "Resonance", 0.7f, 100.0f, 0.1f, 1.0f, 20.0f);
    number ("band_selector", "Band Selector", 0.0f, 1.0f, 0.01f, 1.0f, 0.3f);
    number ("ATTACK", "Attack", 0.0001f, 5.0f, 0.0001f, 0.5f, 0.4f);
    number ("DECAY", "Release", 0.0001f, 5.0f, 0.0001f, 0.5f, 0.4f);
    number ("DRYWET", "Dry/Wet", 0.0f, 1.0f, 0.0001f, 1.0f, 1.0f);

    for (int i = 0; i < 12; ++i)
        onOff (noteIds[i], noteNames[i]);

    return { params.begin(), params.end() };
}

const juce::String QuarimelAudioProcessor::getName() const
{
    return "Quarimel";
}

// A rate that is not a number, infinite, or not above 0 (hosts have sent NaN) is ignored: the banks
// and the envelopes keep the last usable rate, or 48 kHz (the banks' own default) before any.
void QuarimelAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    const auto rate = static_cast<float> (newSampleRate);

    if (! (std::isfinite (rate) && rate > 0.0f))
        return;

    for (auto& voice : engines)
        for (auto& engine : voice)
            engine.setSampleRate (rate);

    sampleRate = rate;
}

void QuarimelAudioProcessor::releaseResources()
{
}

void QuarimelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numInputs = getTotalNumInputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = numInputs; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    setParam();

    if (midiMode)
    {
        extractMidiPoly (midiMessages);
        computeFrequencyMidiPoly();
        computeEnvelopesStep();

        for (int voice = 0; voice < numVoices; ++voice)
        {
            processEnvelopePoly (voice);
            engines[(size_t) voice][0].setFrequency (voiceFrequencies[voice]);
            engines[(size_t) voice][1].setFrequency (voiceFrequencies[voice]);
        }
    }
    else
    {
        releaseNotes (midiMessages);
    }

    if (numSamples <= 0)
        return;

    const auto numProcessed = juce::jmin (numInputs == 2 ? 2 : 1, buffer.getNumChannels());
    const auto weights = Tools::equalGainWeights (dryWet);

    if (midiMode)
        renderVoices (buffer, numProcessed, weights);
    else
        renderEffect (buffer, numProcessed, weights);
}

// The banks run over up to 64 samples at a time and leave their outputs here, frame by frame,
// before the run's samples are mixed and overwritten in place; short runs keep them in cache.
namespace
{
constexpr int runLength = 64;
using BankOutputs = float[runLength * BankLanes::maxBanks];
} // namespace

// Each channel's bank takes a lane; every channel is done sample by sample, in place.
void QuarimelAudioProcessor::renderEffect (juce::AudioBuffer<float>& buffer, int numProcessed, Tools::CrossfadeWeights weights)
{
    Quarimel* banks[numChannels] {};
    float* channels[numChannels] {};

    for (int c = 0; c < numProcessed; ++c)
    {
        banks[c] = &engines[0][(size_t) c];
        banks[c]->applyPendingRetune();
        channels[c] = buffer.getWritePointer (c);
    }

    BankLanes lanes (banks, numProcessed);
    alignas (64) BankOutputs outputs;
    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = juce::jmin (runLength, numSamples - start);
        const float* inputs[numChannels] {};

        for (int c = 0; c < numProcessed; ++c)
            inputs[c] = channels[c] + start;

        lanes.run (inputs, outputs, length);

        for (int c = 0; c < numProcessed; ++c)
        {
            auto* samples = channels[c] + start;

            for (int s = 0; s < length; ++s)
            {
                const auto wet = static_cast<float> (static_cast<double> (outputs[s * BankLanes::maxBanks + c]) * 0.2);
                samples[s] = Tools::blend (weights, samples[s], wet);
            }
        }
    }
}

// Twelve banks (six in mono) run side by side: bank k is voice k % numVoices of channel
// k / numVoices, as VoiceMix takes them.
void QuarimelAudioProcessor::renderVoices (juce::AudioBuffer<float>& buffer, int numProcessed, Tools::CrossfadeWeights weights)
{
    constexpr int maxBanks = numVoices * numChannels;
    const int numBanks = numProcessed * numVoices;

    Quarimel* banks[maxBanks] {};
    float* channels[numChannels] {};

    for (int k = 0; k < numBanks; ++k)
    {
        banks[k] = &engines[(size_t) (k % numVoices)][(size_t) (k / numVoices)];
        banks[k]->applyPendingRetune();
    }

    for (int c = 0; c < numProcessed; ++c)
        channels[c] = buffer.getWritePointer (c);

    static_assert (maxBanks <= BankLanes::maxBanks);
    static_assert (numVoices == VoiceMix::numVoices && numChannels <= VoiceMix::maxChannels);
    BankLanes lanes (banks, numBanks);
    const VoiceMix mix (envelopes, numProcessed, weights);
    alignas (64) BankOutputs outputs;
    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = juce::jmin (runLength, numSamples - start);
        const float* inputs[maxBanks] {};

        for (int k = 0; k < numBanks; ++k)
            inputs[k] = channels[k / numVoices] + start;

        lanes.run (inputs, outputs, length);

        float* samples[numChannels] {};

        for (int c = 0; c < numProcessed; ++c)
            samples[c] = channels[c] + start;

        mix.run (outputs, samples, length);
    }
}

void QuarimelAudioProcessor::setParam()
{
    const auto raw = [this] (const char* id) { return valueTreeState.getRawParameterValue (id)->load(); };

    // Every parameter keeps its value when a host sends NaN (NanProofParameters), so what is read
    // here is what a save writes. Converting to an integer is undefined for NaN all the same, so
    // the band mode is checked before it is.
    midiMode = raw ("MIDIMODE") > 0.5f;

    if (const auto bandMode = raw ("BANDMODE"); std::isfinite (bandMode))
        bankParameters.bandMode = static_cast<Quarimel::BandMode> (static_cast<std::int32_t> (bandMode));

    bankParameters.rootFrequency = raw ("root_frequency");
    bankParameters.ratio = raw ("RATIO");
    bankParameters.resonance = raw ("RESONANCE");
    bankParameters.bandSelector = raw ("band_selector");
    attackTime = raw ("ATTACK");
    releaseTime = raw ("DECAY");
    dryWet = raw ("DRYWET");

    for (size_t i = 0; i < 12; ++i)
        bankParameters.notes[i] = raw (noteIds[i]) > 0.5f;

    const auto voicesInUse = midiMode ? numVoices : 1;

    for (int voice = 0; voice < voicesInUse; ++voice)
        for (auto& engine : engines[(size_t) voice])
            engine.setParameters (bankParameters);
}

void QuarimelAudioProcessor::extractMidiPoly (juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
    {
        if (! mayBeVoiceMessage (metadata))
            continue;

        const auto message = metadata.getMessage();

        if (message.isNoteOn (false))
            polyMidiBuffer.addNote (message.getNoteNumber());
        else if (message.isNoteOff (true))
            polyMidiBuffer.removeNote (message.getNoteNumber());
        else if (message.isPitchWheel())
            pitchWheel = (static_cast<float> (message.getPitchWheelValue()) - 8192.0f) * (1.0f / 8192.0f);
    }
}

// Effect mode ignores the notes, but releases still count: a key let go now must not sound
// again when MIDI mode comes back.
void QuarimelAudioProcessor::releaseNotes (const juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
    {
        if (! mayBeVoiceMessage (metadata))
            continue;

        const auto message = metadata.getMessage();

        if (message.isNoteOff (true))
            polyMidiBuffer.removeNote (message.getNoteNumber());
    }
}

void QuarimelAudioProcessor::computeFrequencyMidiPoly()
{
    // The wheel bends about two semitones each way, a little steeper upwards than downwards.
    const double bend = pitchWheel < 0.0f ? static_cast<double> (pitchWheel * 48.0f)
                                          : static_cast<double> (pitchWheel) * 53.88;
    const double referenceA = 440.0 + bend;

    for (int voice = 0; voice < numVoices; ++voice)
        if (const auto note = polyMidiBuffer[voice]; note != 0)
            voiceFrequencies[voice] = static_cast<float> (juce::MidiMessage::getMidiNoteInHertz (note, referenceA));
}

void QuarimelAudioProcessor::computeEnvelopesStep()
{
    attackStep = 100.0f / (attackTime * sampleRate);
    releaseStep = 100.0f / (sampleRate * releaseTime);
}

void QuarimelAudioProcessor::processEnvelopePoly (int voice)
{
    auto& level = envelopes[voice];

    if (polyMidiBuffer[voice] != 0)
        level = level + attackStep;
    else
        level = level - releaseStep;

    // A level that is not a number falls to 0 rather than staying so for good.
    if (level > 1.0f)
        level = 1.0f;
    else if (! (level >= 0.0f))
        level = 0.0f;
}

// Hosts that stop processing a plug-in once its input is silent wait for the tail first, so it
// has to cover the bands' ring-out. A band's own feedback makes it ring far longer than a plain
// band-pass of the same Q. At Q 32 the float arithmetic no longer lets the lowest bands die away
// at all at the usual rates (20 Hz at 44.1, 48 and 96 kHz, 30 to 40 Hz at 192 kHz): after an
// impulse such a band holds 0.0003 to 0.0012 at the bank's output for as long as it has been
// measured, and where the lowest bands do fade (20 to 40 Hz at 8 and 22.05 kHz) it takes minutes.
// Hosts read the tail when they activate the plug-in, and the framework's VST3 client has no way
// to tell them it changed (it restarts the plug-in for a new latency only), while everything that
// sets the ring (resonance, band frequencies, band mode and selector, the notes played) moves as
// the plug-in plays. So the tail reported is the one that holds for any settings: without end.
double QuarimelAudioProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }
bool QuarimelAudioProcessor::acceptsMidi() const { return true; }
bool QuarimelAudioProcessor::producesMidi() const { return false; }
bool QuarimelAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* QuarimelAudioProcessor::createEditor()
{
    return new QuarimelAudioProcessorEditor (*this, valueTreeState);
}

bool QuarimelAudioProcessor::hasEditor() const { return true; }
int QuarimelAudioProcessor::getNumPrograms() { return 1; }
int QuarimelAudioProcessor::getCurrentProgram() { return 0; }
void QuarimelAudioProcessor::setCurrentProgram (int) {}

// Validators refuse a program list whose program has no name.
const juce::String QuarimelAudioProcessor::getProgramName (int) { return "Default"; }

void QuarimelAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuarimelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (refusedState.handBack (destData))
        return;

    const auto state = valueTreeState.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuarimelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (restoreState (data, sizeInBytes))
        refusedState.restored();
    else
        refusedState.refused (data, sizeInBytes);
}

bool QuarimelAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (! StateGuard::admits (data, sizeInBytes))
        return false;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (valueTreeState.state.getType().toString()))
        return false;

    for (auto* element : xml->getChildIterator())
        keepFirstOfEachAttribute (*element);

    auto restored = juce::ValueTree::fromXml (*xml);

    // A damaged project may carry "nan" or "inf": such an element must not reach its parameter,
    // which keeps its current value as if the element were missing.
    for (auto i = restored.getNumChildren(); --i >= 0;)
    {
        const auto child = restored.getChild (i);

        if (child.hasProperty ("value")
            && valueTreeState.getParameter (child.getProperty ("id").toString()) != nullptr
            && ! std::isfinite (static_cast<float> (child.getProperty ("value"))))
            restored.removeChild (i, nullptr);
    }

    // The framework sets every parameter that the restored tree does not name back to its
    // default; naming it with its current value keeps it where it is.
    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

        if (! restored.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree element ("PARAM");
            element.setProperty ("id", id, nullptr);
            element.setProperty ("value", valueTreeState.getRawParameterValue (id)->load(), nullptr);
            restored.appendChild (element, nullptr);
        }
    }

    // Restoring what the next save could not bring back would lose the values on reopening.
    if (! StateGuard::admitsSaveOf (restored, *this))
        return false;

    valueTreeState.replaceState (restored);
    return true;
}

bool QuarimelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuarimelAudioProcessor();
}
