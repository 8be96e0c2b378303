#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A host may send NaN as a parameter's normalised value, and the framework hands it on unchecked.
// Its on/off parameter stores the NaN, which then reads as off; its choice parameter rounds it to
// an index taken from the NaN's bits (the first choice for the usual quiet NaN); its float
// parameter stores the NaN, which a save writes as "nan" and a restore cannot read back. These
// keep the value they had instead, so a NaN changes neither the sound, nor what is saved, nor what
// the editor's attachments show. Everything else (ID, name, default, range, text, the identifier
// that the VST3 client derives) is the framework's class's own.
class NanProofBool : public juce::AudioParameterBool
{
public:
    NanProofBool (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return keptRange; }

protected:
    void valueChanged (bool newValue) override;

private:
    std::atomic<float> lastValue;
    const juce::NormalisableRange<float> keptRange;
};

class NanProofChoice : public juce::AudioParameterChoice
{
public:
    NanProofChoice (const juce::ParameterID& parameterID, const juce::String& parameterName,
                    const juce::StringArray& choiceNames, int defaultItemIndex);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return keptRange; }

private:
    const juce::NormalisableRange<float> keptRange;
};

class NanProofFloat : public juce::AudioParameterFloat
{
public:
    NanProofFloat (const juce::ParameterID& parameterID, const juce::String& parameterName,
                   juce::NormalisableRange<float> range, float defaultValue);

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return keptRange; }

private:
    const juce::NormalisableRange<float> keptRange;
};
