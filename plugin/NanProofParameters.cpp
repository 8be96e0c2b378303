#include "NanProofParameters.h"

NanProofBool::NanProofBool (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue)
    : NanProof ([this] { return get() ? 1.0f : 0.0f; }, parameterID, parameterName, defaultValue),
      lastValue (defaultValue ? 1.0f : 0.0f)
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
    : NanProof ([this] { return static_cast<float> (getIndex()); }, parameterID, parameterName, choiceNames, defaultItemIndex)
{
}

NanProofFloat::NanProofFloat (const juce::ParameterID& parameterID, const juce::String& parameterName,
                              juce::NormalisableRange<float> valueRange, float defaultValue)
    : NanProof ([this] { return get(); }, parameterID, parameterName, std::move (valueRange), defaultValue)
{
}
