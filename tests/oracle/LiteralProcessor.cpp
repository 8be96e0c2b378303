/*
 * Renders one block as the processor first did, so its output can be compared. Each block it reads
 * every control from the source processor's parameter tree. In MIDI mode it then updates held
 * notes, the wheel, voice frequencies and envelopes once per block. Each sample of the processed
 * channels then runs through the banks: voices are summed, weighted by their squared envelope, the
 * sum is scaled by 0.2, and the result is crossfaded with the dry sample. Effect mode runs only
 * voice 0's banks and reads only note-offs from the MIDI.
 */
#include "LiteralProcessor.h"

#include "LiteralBank.h"

#include <cmath>

namespace
{
// Index i is pitch class i, counted from C, and selects bankParameters.notes[i]; the strings must
// match the processor's parameter ids.
constexpr const char* noteIds[12] { "C", "CSHARP", "D", "DSHARP", "E", "F", "FSHARP", "G", "GSHARP", "A", "ASHARP", "B" };

// Messages longer than three bytes, such as SysEx, are skipped before they are parsed.
bool mayBeVoiceMessage (const juce::MidiMessageMetadata& metadata)
{
    return metadata.numBytes <= 3;
}

// The dry/wet stage with both of its cosines taken for every sample.
float equalGainCrossfade (float a, float b, float t)
{
    // At t = 0, wa = 1 and wb = cos(1.57) ≈ 0.0008; at t = 0.5 both are cos(0.785) ≈ 0.707, so the
    // gains sum to more than 1.
    const float wb = std::cos ((1.0f - t) * 1.57f);
    const float wa = std::cos (t * 1.57f);
    return wa * a + wb * b;
}
} // namespace

// These defaults hold only until the first setParam overwrites them.
LiteralProcessor::LiteralProcessor (QuarimelAudioProcessor& parameterSource)
    : bankParameters { Quarimel::LowHigh, 218.0f, 0.707f, 0.5f, 1.5f, {} },
      source (parameterSource)
{
}

void LiteralProcessor::prepareToPlay (double newSampleRate)
{
    const auto rate = static_cast<float> (newSampleRate);

    // Every voice and channel is retuned, even in effect mode, so switching modes later finds all
    // banks at the current rate.
    for (auto& voice : engines)
        for (auto& engine : voice)
            engine.setSampleRate (rate);

    sampleRate = rate;
}

void LiteralProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numInputs = source.getTotalNumInputChannels();
    const auto numSamples = buffer.getNumSamples();

    // Output channels with no matching input are silenced.
    for (auto channel = numInputs; channel < source.getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Controls are read first, because midiMode chooses the branch below and the envelope steps
    // use the attack and decay just read.
    setParam();

    if (midiMode)
    {
        extractMidiPoly (midiMessages);
        computeFrequencyMidiPoly();
        computeEnvelopesStep();

        for (int voice = 0; voice < numVoices; ++voice)
        {
            processEnvelopePoly (voice);
            // Both channels of a voice share one frequency; a voice with no note keeps the
            // frequency it last had.
            engines[(size_t) voice][0].setFrequency (voiceFrequencies[voice]);
            engines[(size_t) voice][1].setFrequency (voiceFrequencies[voice]);
        }
    }
    else
    {
        // In effect mode, note-ons are ignored but notes still held from MIDI mode can be
        // released.
        releaseNotes (midiMessages);
    }

    // A zero-length block has already updated the controls, notes and envelopes above, so state
    // moves even when no sample does.
    if (numSamples <= 0)
        return;

    // A stereo input processes two channels and anything else processes one, limited by the
    // buffer's channels: a buffer with no channels processes none.
    const auto numProcessed = juce::jmin (numInputs == 2 ? 2 : 1, buffer.getNumChannels());

    for (int channel = 0; channel < numProcessed; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int s = 0; s < numSamples; ++s)
        {
            const float x = samples[s];
            float sum = 0.0f;

            if (midiMode)
            {
                for (int voice = 0; voice < numVoices; ++voice)
                {
                    const float y = literal::processQuarimel (engines[(size_t) voice][(size_t) channel], x);
                    const double level = envelopes[voice];
                    // The envelope is squared in double: an envelope of 0.5 weights its voice by
                    // 0.25.
                    sum = static_cast<float> (static_cast<double> (sum) + (level * level) * static_cast<double> (y));
                }
            }
            else
            {
                sum = literal::processQuarimel (engines[0][(size_t) channel], x);
            }

            const auto wet = static_cast<float> (static_cast<double> (sum) * 0.2);
            samples[s] = equalGainCrossfade (x, wet, dryWet);
        }
    }
}

void LiteralProcessor::setParam()
{
    // These are plain parameter values, not normalised ones, read from the tree's atomics.
    const auto raw = [this] (const char* id) { return source.valueTreeState.getRawParameterValue (id)->load(); };

    midiMode = raw ("MIDIMODE") > 0.5f;
    // The stored float is truncated to an integer to pick the band mode.
    bankParameters.bandMode = static_cast<Quarimel::BandMode> (static_cast<std::int32_t> (raw ("BANDMODE")));
    bankParameters.rootFrequency = raw ("root_frequency");
    bankParameters.ratio = raw ("RATIO");
    bankParameters.resonance = raw ("RESONANCE");
    bankParameters.bandSelector = raw ("band_selector");
    attackTime = raw ("ATTACK");
    releaseTime = raw ("DECAY");
    dryWet = raw ("DRYWET");

    for (size_t i = 0; i < 12; ++i)
        bankParameters.notes[i] = raw (noteIds[i]) > 0.5f;

    // In effect mode only voice 0 gets the new parameters; the other voices keep older ones until
    // MIDI mode returns.
    const auto voicesInUse = midiMode ? numVoices : 1;

    for (int voice = 0; voice < voicesInUse; ++voice)
        for (auto& engine : engines[(size_t) voice])
            engine.setParameters (bankParameters);
}

void LiteralProcessor::extractMidiPoly (juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
    {
        if (! mayBeVoiceMessage (metadata))
            continue;

        const auto message = metadata.getMessage();

        // isNoteOn(false) skips velocity 0, while isNoteOff(true) treats a velocity-0 note-on as a
        // release; the channel is ignored.
        if (message.isNoteOn (false))
            polyMidiBuffer.addNote (message.getNoteNumber());
        else if (message.isNoteOff (true))
            polyMidiBuffer.removeNote (message.getNoteNumber());
        else if (message.isPitchWheel())
            pitchWheel = (static_cast<float> (message.getPitchWheelValue()) - 8192.0f) * (1.0f / 8192.0f);
    }
}

void LiteralProcessor::releaseNotes (const juce::MidiBuffer& midiMessages)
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

void LiteralProcessor::computeFrequencyMidiPoly()
{
    // The bend is added in Hz to the A reference: -1 gives 392 Hz, and full up gives about 493.87
    // Hz. The negative branch multiplies in float and the positive one in double, and either order
    // changes the bits.
    const double bend = pitchWheel < 0.0f ? static_cast<double> (pitchWheel * 48.0f)
                                          : static_cast<double> (pitchWheel) * 53.88;
    const double referenceA = 440.0 + bend;

    // A slot holding 0 counts as empty, and its voice frequency is left unchanged.
    for (int voice = 0; voice < numVoices; ++voice)
        if (const auto note = polyMidiBuffer[voice]; note != 0)
            voiceFrequencies[voice] = static_cast<float> (juce::MidiMessage::getMidiNoteInHertz (note, referenceA));
}

void LiteralProcessor::computeEnvelopesStep()
{
    // The step is added once per block: attack 0.1 at 48000 gives 100/4800 ≈ 0.021. A zero time
    // divides by zero, and the clamp below then pins the level to 1 or 0.
    attackStep = 100.0f / (attackTime * sampleRate);
    releaseStep = 100.0f / (sampleRate * releaseTime);
}

void LiteralProcessor::processEnvelopePoly (int voice)
{
    auto& level = envelopes[voice];

    if (polyMidiBuffer[voice] != 0)
        level = level + attackStep;
    else
        level = level - releaseStep;

    // The clamp keeps each envelope within 0..1 whatever the size of the step.
    if (level > 1.0f)
        level = 1.0f;
    else if (level < 0.0f)
        level = 0.0f;
}
