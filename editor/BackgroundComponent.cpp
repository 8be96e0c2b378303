#include "BackgroundComponent.h"

#include "CustomColors.h"
#include "GraphicTools.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace
{
// A fresh seed per motif. The random device can fail to open (a sandboxed host, no device
// node); a paint must never throw into the host, so the clock stands in for it then.
std::uint32_t motifSeed()
{
    try
    {
        std::random_device device ("/dev/urandom");
        return device();
    }
    catch (...)
    {
        return static_cast<std::uint32_t> (std::chrono::high_resolution_clock::now().time_since_epoch().count());
    }
}

struct Panel
{
    juce::Colour colour;
    float x, y, width, height;
};
} // namespace

void BackgroundComponent::paint (juce::Graphics& g)
{
    g.fillAll (CustomColors::blue);

    g.setColour (CustomColors::black);
    g.strokePath (paintMotif (300, 640, 10),
                  juce::PathStrokeType (0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Each panel lies on a dark shape one pixel larger all round, which shows as its rim.
    const Panel panels[] {
        { CustomColors::black, 19.0f, 74.0f, 262.0f, 102.0f },
        { CustomColors::green, 20.0f, 75.0f, 260.0f, 100.0f },
        { CustomColors::black, 19.0f, 184.0f, 127.0f, 82.0f },
        { CustomColors::black, 154.0f, 184.0f, 127.0f, 82.0f },
        { CustomColors::blue, 20.0f, 185.0f, 125.0f, 80.0f },
        { CustomColors::blue, 155.0f, 185.0f, 125.0f, 80.0f },
        { CustomColors::black, 19.0f, 274.0f, 262.0f, 42.0f },
        { CustomColors::blue, 20.0f, 275.0f, 260.0f, 40.0f },
        { CustomColors::black, 19.0f, 324.0f, 262.0f, 82.0f },
        { CustomColors::blue, 20.0f, 325.0f, 260.0f, 80.0f },
        { CustomColors::black, 19.0f, 414.0f, 262.0f, 102.0f },
        { CustomColors::green, 20.0f, 415.0f, 260.0f, 100.0f },
    };

    for (const auto& panel : panels)
    {
        g.setColour (panel.colour);
        g.fillRoundedRectangle (panel.x, panel.y, panel.width, panel.height, 5.0f);
    }

    g.setColour (CustomColors::red);
    g.setFont (juce::Font ("Times New Roman", 60.0f, juce::Font::italic));
    g.drawFittedText ("Quarimel", 0, -10, getWidth(), 80, juce::Justification::centred, 1);
}

juce::Path BackgroundComponent::paintMotif (int width, int height, int step)
{
    std::mt19937 generator (motifSeed());
    juce::Path path;

    // A step of zero would never leave the first cell.
    if (width <= 0 || height <= 0 || step <= 0)
        return path;

    std::uniform_real_distribution<double> coin (0.0, 1.0);

    for (int x = 0; x < width; x += step)
        for (int y = 0; y < height; y += step)
        {
            if (coin (generator) > 0.5)
                GraphicTools::addLine (path, x + step, y, x, y + step);
            else
                GraphicTools::addLine (path, x, y, x + step, y + step);
        }

    return path;
}
