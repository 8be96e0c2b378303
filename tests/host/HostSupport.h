#pragma once

#include "Quarimel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// Support for the tests that load the built VST3 bundle through JUCE's VST3 hosting and check
// what a host sees and hears against the resonator bank driven as the processor drives it.
namespace host
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numOwnParameters = 21;

enum class Kind
{
    onOff,
    choice,
    number
};

struct ParameterInfo
{
    const char* id;
    const char* name;
    Kind kind;
    float start;
    float end;
    float interval;
    float skew;
    float defaultValue;
};

// The plug-in's own parameters, in the order in which hosts list them.
extern const std::array<ParameterInfo, numOwnParameters> parameterTable;

enum ParameterIndex
{
    midiModeIndex = 0,
    bandModeIndex = 1,
    rootFrequencyIndex = 2,
    ratioIndex = 3,
    resonanceIndex = 4,
    bandSelectorIndex = 5,
    attackIndex = 6,
    releaseIndex = 7,
    dryWetIndex = 8,
    firstNoteIndex = 9 // "C"; the twelve pitch classes follow in order
};

// The values that the plug-in's block processing reads, by parameter index.
using RawValues = std::array<float, numOwnParameters>;

// A parameter tree built from the table on a stand-in processor, as the plug-in builds its own.
// It tells the exact float that the plug-in's block processing reads, fresh and after the host
// sends a normalised value, so that the reference gets the same bits.
class ParameterMirror
{
public:
    ParameterMirror();
    ~ParameterMirror();

    // What a fresh plug-in reads.
    const RawValues& defaults() const { return freshValues; }

    float normalisedFor (int index, float real) const;

    // The host sends a normalised value; the plug-in's parameter takes it and the parameter tree
    // gives block processing the real value.
    float rawAfterHostSets (int index, float normalised);

private:
    struct Processor;
    std::unique_ptr<Processor> processor;
    RawValues freshValues {};
};

juce::File bundle();

// The plug-in types that the VST3 format finds in the bundle.
juce::OwnedArray<juce::PluginDescription> scanBundle();

// A new hosted instance, not yet prepared; nullptr (with a test failure) when it cannot load.
std::unique_ptr<juce::AudioPluginInstance> createInstance();

// Creates an instance and prepares it at 48 kHz for 256-sample blocks.
std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance();

// Sets a hosted parameter as automation does, with a value between 0 and 1.
void automate (juce::AudioPluginInstance& instance, int index, float normalised);

// A deterministic signal: a sine and some noise per channel, different on each channel.
juce::AudioBuffer<float> testSignal (int numChannels, int numBlocks);

juce::AudioBuffer<float> blockOf (const juce::AudioBuffer<float>& signal, int blockIndex);

Quarimel::Parameters bankParametersFrom (const RawValues& raw);

// Effect mode: channel c through its own bank, then the dry/wet crossfade.
class EffectReference
{
public:
    explicit EffectReference (double rate = sampleRate);
    // As the plug-in's activation does: the banks take the new rate and keep their histories.
    void setSampleRate (double rate);
    void process (juce::AudioBuffer<float>& block, const RawValues& raw);

private:
    std::array<Quarimel, 2> banks;
};

// MIDI mode with one voice that can sound (voice 0). The other five voices stay at level 0;
// with finite bank output they add exactly 0 to the voice sum.
class VoiceReference
{
public:
    VoiceReference();
    void process (juce::AudioBuffer<float>& block, const RawValues& raw, float frequency, float level);

private:
    std::array<Quarimel, 2> banks;
};

// The output when no voice sounds: the dry input alone through the crossfade.
void applyDryOnly (juce::AudioBuffer<float>& block, float dryWet);

// Bit-for-bit comparison; reports the first differing sample.
::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected);

// Plays one block of the signal through the hosted instance and through the reference, and
// compares the two outputs bit for bit.
::testing::AssertionResult blockMatchesReference (juce::AudioPluginInstance& instance, EffectReference& reference,
                                                  const juce::AudioBuffer<float>& signal, int blockIndex,
                                                  const RawValues& raw, juce::MidiBuffer midi = {});

// The component's state bytes as a host stores them, taken out of (and put back into) the
// wrapper in which JUCE's host keeps the component and controller states.
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance);
void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

} // namespace host
