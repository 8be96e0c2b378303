/*
 * Declares the plug-in's audio processor, which holds a grid of Quarimel engines (one per channel
 * for each of six voices), the parameter tree, per-voice envelopes and frequencies, and a record
 * of the held MIDI notes. The declaration order of the members matters, because members are built
 * in that order: the refused-state keeper is built with the processor and reads its parameters. A
 * flag chooses MIDI mode, and two private render routines share the buffer and the crossfade
 * weights.
 */
#pragma once

#include "PolyMidiBuffer.h"
#include "Quarimel.h"
#include "RefusedState.h"
#include "Tools.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class QuarimelAudioProcessor : public juce::AudioProcessor
{
public:
    // Sizes the engine grid, the envelopes, the voice frequencies and the note slots together, so
    // voice indices agree across all four.
    static constexpr int numVoices = 6;
    static constexpr int numChannels = 2;

    QuarimelAudioProcessor();
    ~QuarimelAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParams();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void setParam();
    void extractMidiPoly (juce::MidiBuffer& midiMessages);
    void computeFrequencyMidiPoly();
    void computeEnvelopesStep();
    void processEnvelopePoly (int voice);

    juce::AudioProcessorValueTreeState valueTreeState;
    // Declared after valueTreeState, so it is built only once the parameter tree exists; its
    // constructor records every parameter's value and listens to each one.
    RefusedState refusedState { *this };
    Quarimel::Parameters bankParameters;
    // Indexed first by voice and then by channel; every engine shares the one set of
    // bankParameters.
    std::array<std::array<Quarimel, numChannels>, numVoices> engines;
    bool midiMode = false;
    float sampleRate = 48000.0f; // until a usable rate is prepared
    float attackTime = 0.0f;
    float releaseTime = 0.0f;
    float attackStep = 0.0f;
    float releaseStep = 0.0f;
    float pitchWheel = 0.0f;
    // One level per voice, starting at zero; it is stepped per voice by attackStep and
    // releaseStep.
    float envelopes[numVoices] {};
    float dryWet = 1.0f;
    // Has one note slot per voice, so slot i of the held notes drives voice i.
    PolyMidiBuffer polyMidiBuffer { numVoices };
    // Every MIDI-mode block tunes all six voices, held or not, so each starts at a real pitch.
    float voiceFrequencies[numVoices] { 440.0f, 440.0f, 440.0f, 440.0f, 440.0f, 440.0f };

private:
    // Restores the parameters from a saved state; false when the block is not restored.
    bool restoreState (const void* data, int sizeInBytes);
    void releaseNotes (const juce::MidiBuffer& midiMessages);
    void renderEffect (juce::AudioBuffer<float>& buffer, int numProcessed, Tools::CrossfadeWeights weights);
    void renderVoices (juce::AudioBuffer<float>& buffer, int numProcessed, Tools::CrossfadeWeights weights);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarimelAudioProcessor)
};
