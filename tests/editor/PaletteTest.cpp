/*
 * Checks the six palette colours' ARGB values, the breakpoints and clamping of the two gradient
 * functions, and that GraphicTools::addLine adds separate open segments. Each gradient case names
 * the colour pair and proportion it should blend, and expectBlend rebuilds that colour with the
 * framework's own interpolation, so the comparison can be exact.
 */
#include "EditorTestSupport.h"

#include "CustomColors.h"
#include "GraphicTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct PaletteEntry
{
    const char* name;
    juce::Colour colour;
    juce::uint32 argb;
};

TEST (Palette, SixColoursHaveTheirArgbValues)
{
    // Black is the only palette entry with an alpha below full, 0x88.
    const PaletteEntry palette[] {
        { "red", CustomColors::red, 0xFFEF3D59 },       { "orange", CustomColors::orange, 0xFFE17A47 },
        { "yellow", CustomColors::yellow, 0xFFEFC958 }, { "green", CustomColors::green, 0xFF4AB19D },
        { "blue", CustomColors::blue, 0xFF344E5C },     { "black", CustomColors::black, 0x88000000 },
    };

    for (const auto& entry : palette)
        EXPECT_EQ (entry.colour.getARGB(), entry.argb) << entry.name;
}

// A gradient value and the pair and proportion it should blend, as the framework blends them.
struct GradientCase
{
    float value;
    juce::Colour from;
    juce::Colour to;
    float proportion;
};

// Prints the value in hex float as well, so cases one float apart can be told from each other.
void expectBlend (juce::Colour actual, const GradientCase& c)
{
    const auto expected = c.from.interpolatedWith (c.to, c.proportion);
    EXPECT_EQ (actual.getARGB(), expected.getARGB())
        << "value " << std::hexfloat << c.value << std::defaultfloat << " (" << c.value << "): got "
        << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

// Within each third the proportion is 3 × (value − range start): 0.5 gives 3 × 0.17 = 0.51 between
// yellow and orange, 0.9 gives 0.72 between orange and red; values below 0 clamp to green and
// values above 1 to red.
TEST (Palette, GradientBlendsGreenYellowOrangeRedWithItsBreakpoints)
{
    using namespace CustomColors;
    // The floats just below each breakpoint reach only 0.99 of the target colour before the step
    // to the next pair.
    const auto below033 = std::nextafter (0.33f, 0.0f);
    const auto below066 = std::nextafter (0.66f, 0.0f);

    const GradientCase cases[] {
        { 0.0f, green, yellow, 0.0f },
        { -5.0f, green, yellow, 0.0f },
        { 0.1f, green, yellow, 0.3f },
        // Each of the first two ranges stops 1 % short of its target, then steps to the next pair.
        { below033, green, yellow, 0.99f },
        { 0.33f, yellow, orange, 0.0f },
        { 0.5f, yellow, orange, 0.51f },
        { below066, yellow, orange, 0.99f },
        { 0.66f, orange, red, 0.0f },
        { 0.9f, orange, red, 0.72f },
        { 0.99f, orange, red, 0.99f },
        { 0.99333328f, orange, red, 0.99999985f },
        { 0.99333334f, orange, red, 1.0f },
        { 1.0f, orange, red, 1.0f },
        { 7.0f, orange, red, 1.0f },
    };

    for (const auto& c : cases)
        expectBlend (getGradient (c.value), c);

    // One float below 0.33 must still differ from yellow, and red is reached only at 0.99333334.
    EXPECT_NE (getGradient (below033).getARGB(), yellow.getARGB()) << "not yet yellow";
    EXPECT_NE (getGradient (0.99333328f).getARGB(), red.getARGB()) << "not yet red";
}

TEST (Palette, GradientOfNanIsTranslucentBlack)
{
    // NaN gives the same translucent black ARGB as the palette's black.
    EXPECT_EQ (CustomColors::getGradient (std::numeric_limits<float>::quiet_NaN()).getARGB(), 0x88000000u);
}

// Two halves at 2 × (value − half start): 0.25 and 0.75 both give 0.5, and the float just below
// 0.5 already gives full orange, so the halves meet without a step.
TEST (Palette, GradientWithoutGreenBlendsYellowOrangeRedWithoutAStep)
{
    using namespace CustomColors;
    const GradientCase cases[] {
        { -1.0f, yellow, orange, 0.0f },
        { 0.0f, yellow, orange, 0.0f },
        { 0.25f, yellow, orange, 0.5f },
        { std::nextafter (0.5f, 0.0f), yellow, orange, 1.0f },
        { 0.5f, orange, red, 0.0f },
        { 0.75f, orange, red, 0.5f },
        { 1.0f, orange, red, 1.0f },
        { 2.0f, orange, red, 1.0f },
    };

    for (const auto& c : cases)
        expectBlend (getGradientWithoutGreen (c.value), c);
}

TEST (GraphicTools, AddLineStartsASeparateOpenSegment)
{
    using Element = juce::Path::Iterator;
    using editor_test::PathElement;
    // Each addLine call starts a new subpath instead of drawing on from the previous end.
    juce::Path path;
    GraphicTools::addLine (path, 0, 0, 10, 10);
    GraphicTools::addLine (path, 10, 0, 0, 10);

    const std::vector<PathElement> expected {
        { Element::startNewSubPath, 0.0f, 0.0f },
        { Element::lineTo, 10.0f, 10.0f },
        { Element::startNewSubPath, 10.0f, 0.0f },
        { Element::lineTo, 0.0f, 10.0f },
    };
    EXPECT_EQ (editor_test::elementsOf (path), expected);
}

// Stroked together, two crossing segments leave the gap between their open ends empty; a
// joined path would draw the stretch from (10, 10) to (10, 0).
TEST (GraphicTools, SeparateSegmentsDrawNoConnectingStroke)
{
    juce::Path path;
    GraphicTools::addLine (path, 0, 0, 10, 10);
    GraphicTools::addLine (path, 10, 0, 0, 10);

    auto image = editor_test::blankImage (12, 12, juce::Colours::transparentBlack);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    // Pixel (9, 5) lies next to x 10, between the open ends (10, 10) and (10, 0), so it stays
    // empty; (5, 5) is where the two strokes cross.
    EXPECT_EQ (image.getPixelAt (9, 5).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (5, 5).getAlpha(), 128);
}
} // namespace
