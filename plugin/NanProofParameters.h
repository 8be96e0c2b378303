#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <utility>

// A host may send NaN as a parameter's normalised value, and the framework hands it on unchecked.
// Its on/off parameter stores the NaN, which then reads as off; its choice parameter rounds it to
// an index taken from the NaN's bits (the first choice for the usual quiet NaN); its float
// parameter stores the NaN, which a save writes as "nan" and a restore cannot read back. These
// keep the value they had instead, so a NaN changes neither the sound, nor what is saved, nor what
// the editor's attachments show. Everything else (ID, name, default, range, text, the identifier
// that the VST3 client derives) is the framework's class's own.

// One of the framework's parameter classes, with its range kept but for the snap of a NaN.
template <typename FrameworkParameter>
class NanProof : public FrameworkParameter
{
public:
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return keptRange; }

protected:
    // currentValue gives the parameter's current real value, in the range's units; it is first
    // called once construction is over. The arguments after it go to the framework's class.
    template <typename... FrameworkArguments>
    explicit NanProof (std::function<float()> currentValue, FrameworkArguments&&... frameworkArguments)
        : FrameworkParameter (std::forward<FrameworkArguments> (frameworkArguments)...),
          keptRange (keepingValueOnNaN (FrameworkParameter::getNormalisableRange(), std::move (currentValue)))
    {
    }

private:
    // The framework's range unchanged, except that a NaN snaps to the parameter's current real
    // value. The choice and the float parameter set their value through this snap, and the
    // editor's attachments turn the NaN that listeners are handed into a real value through it, so
    // a NaN never becomes a value of its own.
    static juce::NormalisableRange<float> keepingValueOnNaN (const juce::NormalisableRange<float>& range,
                                                             std::function<float()> current)
    {
        juce::NormalisableRange<float> kept (
            range.start,
            range.end,
            [&range] (float, float, float proportion) { return range.convertFrom0to1 (proportion); },
            [&range] (float, float, float value) { return range.convertTo0to1 (value); },
            [&range, current = std::move (current)] (float, float, float value) {
                return std::isnan (value) ? current() : range.snapToLegalValue (value);
            });

        kept.interval = range.interval;
        kept.skew = range.skew;
        kept.symmetricSkew = range.symmetricSkew;
        return kept;
    }

    const juce::NormalisableRange<float> keptRange;
};

class NanProofBool : public NanProof<juce::AudioParameterBool>
{
public:
    NanProofBool (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue);

protected:
    void valueChanged (bool newValue) override;

private:
    std::atomic<float> lastValue;
};

class NanProofChoice : public NanProof<juce::AudioParameterChoice>
{
public:
    NanProofChoice (const juce::ParameterID& parameterID, const juce::String& parameterName,
                    const juce::StringArray& choiceNames, int defaultItemIndex);
};

class NanProofFloat : public NanProof<juce::AudioParameterFloat>
{
public:
    NanProofFloat (const juce::ParameterID& parameterID, const juce::String& parameterName,
                   juce::NormalisableRange<float> valueRange, float defaultValue);
};
