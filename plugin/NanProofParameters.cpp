#include "NanProofParameters.h"

#include <cmath>
#include <functional>

namespace
{
// The framework's range unchanged, except that a NaN snaps to the parameter's current real value.
// The choice and the float parameter set their value through this snap, and the editor's
// attachments turn the NaN that listeners are handed into a real value through it, so a NaN never
// becomes a value of its own.
juce::NormalisableRange<float> keepingValueOnNaN (const juce::NormalisableRange<float>& range, std::function<float()> current)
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
} // namespace

NanProofBool::NanProofBool (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue)
    : juce::AudioParameterBool (parameterID, parameterName, defaultValue),
      lastValue (defaultValue ? 1.0f : 0.0f),
      keptRange (keepingValueOnNaN (juce::AudioParameterBool::getNormalisableRange(), [this] { return get() ? 1.0f : 0.0f; }))
{
}

// The framework's on/off parameter stores whatever it is given before it calls this, and its
// setter cannot be reached from here, so a NaN is put right through the parameter's public
// interface as soon as it has landed, before any listener hears of it.
void NanProofBool::valueChanged (bool)
{
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
    const auto stored = parameter.getValue();

    if (std::isnan (stored))
        parameter.setValue (lastValue.load());
    else
        lastValue.store (stored);
}

NanProofChoice::NanProofChoice (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                const juce::StringArray& choiceNames, int defaultItemIndex)
    : juce::AudioParameterChoice (parameterID, parameterName, choiceNames, defaultItemIndex),
      keptRange (keepingValueOnNaN (juce::AudioParameterChoice::getNormalisableRange(),
                                    [this] { return static_cast<float> (getIndex()); }))
{
}

NanProofFloat::NanProofFloat (const juce::ParameterID& parameterID, const juce::String& parameterName,
                              juce::NormalisableRange<float> range, float defaultValue)
    : juce::AudioParameterFloat (parameterID, parameterName, std::move (range), defaultValue),
      keptRange (keepingValueOnNaN (juce::AudioParameterFloat::getNormalisableRange(), [this] { return get(); }))
{
}
