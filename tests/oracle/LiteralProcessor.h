#pragma once

#include "PluginProcessor.h"
#include "PolyMidiBuffer.h"
#include "Quarimel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The processor's road through one block as first written: the parameter snapshot, the MIDI
// voices, then every sample of every channel through the banks one at a time, the voice sum and
// the dry/wet crossfade with its two cosines. The parameter values and the bus layout are read
// from a real processor, so a test or a benchmark sets them once for both; the held notes, wheel,
// envelopes, voices and banks are this object's own.
class LiteralProcessor
{
public:
    static constexpr int numVoices = QuarimelAudioProcessor::numVoices;
    static constexpr int numChannels = QuarimelAudioProcessor::numChannels;

    explicit LiteralProcessor (QuarimelAudioProcessor& parameterSource);

    void prepareToPlay (double newSampleRate);
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages);

    Quarimel::Parameters bankParameters;
    std::array<std::array<Quarimel, numChannels>, numVoices> engines;
    bool midiMode = false;
    float sampleRate = 48000.0f;
    float attackTime = 0.0f;
    float releaseTime = 0.0f;
    float attackStep = 0.0f;
    float releaseStep = 0.0f;
    float pitchWheel = 0.0f;
    float envelopes[numVoices] {};
    float dryWet = 1.0f;
    PolyMidiBuffer polyMidiBuffer { numVoices };
    float voiceFrequencies[numVoices] { 440.0f, 440.0f, 440.0f, 440.0f, 440.0f, 440.0f };

private:
    void setParam();
    void extractMidiPoly (juce::MidiBuffer& midiMessages);
    void releaseNotes (const juce::MidiBuffer& midiMessages);
    void computeFrequencyMidiPoly();
    void computeEnvelopesStep();
    void processEnvelopePoly (int voice);

    QuarimelAudioProcessor& source;
};
