#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <vector>

// A saved state that the processor does not restore may still be one that a newer version or
// another tool reads. While the instance holds nothing of the user's (no state restored, no
// parameter moved from where it started), as when a host opens a project, the block is kept as
// it came and the host's next save hands it back byte for byte, so that saving a project this
// version cannot read does not put defaults in its place. Once the instance holds settings of
// the user's, a save writes them: they are what the user hears.
//
// Parameter changes may arrive on the audio thread; there they only raise a flag. The state calls
// may come from several threads at once (a host's autosave beside a restore), so the kept block is
// guarded by a lock, which the audio thread never takes.
class RefusedState : private juce::AudioProcessorParameter::Listener
{
public:
    explicit RefusedState (juce::AudioProcessor& processor);
    ~RefusedState() override;

    // A block that was not restored: kept only while the instance holds nothing of the user's.
    void refused (const void* data, int sizeInBytes);

    // A state was restored: from now on a save writes the current values.
    void restored();

    // Whether a block is kept and the instance still holds nothing of the user's.
    bool isKept() const;

    // While a block is kept, replaces the destination's contents with it and returns true;
    // otherwise lets it go and returns false.
    bool handBack (juce::MemoryBlock& destination);

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    bool holdsUsersSettings() const;

    juce::AudioProcessor& processor;
    const std::vector<float> startValues; // each parameter's normalised value when built
    std::atomic<bool> parameterMoved { false };

    mutable std::mutex lock;
    juce::MemoryBlock block; // empty while nothing is kept
    bool stateRestored = false;

    JUCE_DECLARE_NON_COPYABLE (RefusedState)
};
