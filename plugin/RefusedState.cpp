#include "RefusedState.h"

namespace
{
std::vector<float> valuesOf (const juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (const auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}
} // namespace

RefusedState::RefusedState (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch), startValues (valuesOf (processorToWatch))
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

RefusedState::~RefusedState()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void RefusedState::refused (const void* data, int sizeInBytes)
{
    const std::lock_guard<std::mutex> guard (lock);

    // An empty block holds nothing to keep.
    if (sizeInBytes <= 0 || holdsUsersSettings())
        block.reset();
    else
        block.replaceAll (data, (size_t) sizeInBytes);
}

void RefusedState::restored()
{
    const std::lock_guard<std::mutex> guard (lock);
    stateRestored = true;
    block.reset();
}

bool RefusedState::isKept() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! block.isEmpty() && ! holdsUsersSettings();
}

bool RefusedState::handBack (juce::MemoryBlock& destination)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (block.isEmpty())
        return false;

    if (holdsUsersSettings())
    {
        block.reset();
        return false;
    }

    destination = block;
    return true;
}

bool RefusedState::holdsUsersSettings() const
{
    return stateRestored || parameterMoved.load();
}

// Listeners hear every call, also one that leaves the value as it was (a host resending a value,
// or a NaN that the parameter ignores), so what counts is the value the parameter now holds.
void RefusedState::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex < 0 || (size_t) parameterIndex >= startValues.size())
        return;

    if (processor.getParameters().getUnchecked (parameterIndex)->getValue() != startValues[(size_t) parameterIndex])
        parameterMoved = true;
}

void RefusedState::parameterGestureChanged (int, bool) {}
