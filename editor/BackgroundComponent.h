#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's static decoration: blue ground, a random texture of diagonal strokes, the
// panels that frame the controls, and the title.
class BackgroundComponent : public juce::Component
{
public:
    ~BackgroundComponent() override = default;

    void paint (juce::Graphics& g) override;

    // One diagonal per cell of a step-sized grid covering width by height, each way at random.
    juce::Path paintMotif (int width, int height, int step);
};
