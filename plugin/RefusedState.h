#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A saved state that the processor does not restore may still be one that a newer version or
// another tool reads, so the host's next save must not put the current values in its place while
// the user has changed nothing: the block is kept as it came and handed back, byte for byte, until
// a parameter changes. Parameter changes may arrive on the audio thread; there they only raise a
// flag. Everything else runs on the message thread, as the state calls do.
class RefusedState : private juce::AudioProcessorParameter::Listener
{
public:
    explicit RefusedState (juce::AudioProcessor& processor);
    ~RefusedState() override;

    void keep (const void* data, int sizeInBytes);
    void forget();

    // Whether a block is kept and no parameter has changed since.
    bool isKept() const;

    // While a block is kept, replaces the destination's contents with it and returns true;
    // otherwise lets it go and returns false.
    bool handBack (juce::MemoryBlock& destination);

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessor& processor;
    juce::MemoryBlock block; // empty while nothing is kept
    std::atomic<bool> parameterChanged { false };

    JUCE_DECLARE_NON_COPYABLE (RefusedState)
};
