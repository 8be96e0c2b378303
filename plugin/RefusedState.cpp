#include "RefusedState.h"

RefusedState::RefusedState (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

RefusedState::~RefusedState()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void RefusedState::keep (const void* data, int sizeInBytes)
{
    // An empty block holds nothing to keep.
    if (sizeInBytes <= 0)
    {
        forget();
        return;
    }

    block.replaceAll (data, (size_t) sizeInBytes);
    parameterChanged = false;
}

void RefusedState::forget()
{
    block.reset();
}

bool RefusedState::isKept() const
{
    return ! block.isEmpty() && ! parameterChanged;
}

bool RefusedState::handBack (juce::MemoryBlock& destination)
{
    if (! isKept())
    {
        forget();
        return false;
    }

    destination = block;
    return true;
}

void RefusedState::parameterValueChanged (int, float)
{
    parameterChanged = true;
}

void RefusedState::parameterGestureChanged (int, bool) {}
