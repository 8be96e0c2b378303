#include "EditorTestSupport.h"

#include "BackgroundComponent.h"
#include "CustomColors.h"
#include "SerifFontFallback.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace editor_test;

namespace
{
struct Segment
{
    float x1, y1, x2, y2;
    bool operator== (const Segment& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

// The motif as its one-segment sub-paths; fails the test if any sub-path is anything else.
std::vector<Segment> segmentsOf (const juce::Path& path)
{
    const auto elements = elementsOf (path);
    std::vector<Segment> segments;

    for (size_t i = 0; i + 1 < elements.size(); i += 2)
    {
        EXPECT_EQ (elements[i].type, juce::Path::Iterator::startNewSubPath) << "element " << i;
        EXPECT_EQ (elements[i + 1].type, juce::Path::Iterator::lineTo) << "element " << i + 1;
        segments.push_back ({ elements[i].x, elements[i].y, elements[i + 1].x, elements[i + 1].y });
    }

    EXPECT_EQ (elements.size() % 2, 0u);
    return segments;
}

// The top-left corner of the cell whose diagonal `s` is, or (-1, -1) when it is no such diagonal.
std::pair<int, int> cellOf (const Segment& s, float step)
{
    const bool falling = s.x2 == s.x1 + step && s.y2 == s.y1 + step;
    const bool rising = s.x2 == s.x1 - step && s.y2 == s.y1 + step;

    if (falling)
        return { (int) s.x1, (int) s.y1 };

    if (rising)
        return { (int) s.x2, (int) s.y1 };

    return { -1, -1 };
}

// As the editor shows it: with the serif fallback the editor holds while it exists. (JUCE keeps
// laid-out text by family name, so a title drawn once without it would stay in the sans face.)
juce::Image renderBackground()
{
    const juce::SharedResourcePointer<SerifFontFallback> fallback;
    BackgroundComponent background;
    background.setSize (300, 600);
    auto image = blankImage (300, 600, juce::Colours::transparentBlack);
    juce::Graphics g (image);
    background.paintEntireComponent (g, false);
    return image;
}

TEST (BackgroundMotif, FillsEveryCellOfTheGridWithOneDiagonal)
{
    BackgroundComponent background;
    const auto segments = segmentsOf (background.paintMotif (300, 640, 10));
    ASSERT_EQ (segments.size(), 30u * 64u);

    // Column by column, each cell once, its top-left corner on the grid.
    size_t i = 0;
    int rising = 0;

    for (int x = 0; x < 300; x += 10)
        for (int y = 0; y < 640; y += 10, ++i)
        {
            EXPECT_EQ (cellOf (segments[i], 10.0f), std::make_pair (x, y)) << "segment " << i;
            rising += segments[i].x1 > segments[i].x2 ? 1 : 0;
        }

    // Each way with equal chance: 1920 cells all one way would be a broken coin.
    EXPECT_GT (rising, 800);
    EXPECT_LT (rising, 1120);

    const auto bounds = background.paintMotif (300, 640, 10).getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<float> (0.0f, 0.0f, 300.0f, 640.0f));
}

TEST (BackgroundMotif, SizeNotAMultipleOfTheStepStartsACellAtTheLastGridPoint)
{
    BackgroundComponent background;
    const auto path = background.paintMotif (25, 10, 10);
    const auto segments = segmentsOf (path);
    ASSERT_EQ (segments.size(), 3u);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (cellOf (segments[(size_t) i], 10.0f), std::make_pair (10 * i, 0));

    EXPECT_EQ (path.getBounds().getRight(), 30.0f);
}

TEST (BackgroundMotif, EmptyForNoAreaOrNoStep)
{
    struct Case
    {
        int width, height, step;
    };

    // A step of zero or less would never leave the first cell.
    const Case cases[] { { 0, 640, 10 }, { 300, 0, 10 }, { -5, 640, 10 }, { 300, -1, 10 }, { 300, 640, 0 }, { 300, 640, -10 } };
    BackgroundComponent background;

    for (const auto& c : cases)
        EXPECT_TRUE (background.paintMotif (c.width, c.height, c.step).isEmpty())
            << c.width << " by " << c.height << ", step " << c.step;
}

TEST (BackgroundMotif, EachCallDrawsANewPattern)
{
    BackgroundComponent background;
    EXPECT_NE (segmentsOf (background.paintMotif (300, 640, 10)), segmentsOf (background.paintMotif (300, 640, 10)));
}

TEST (BackgroundPaint, PanelsCoverTheMotifInTheirColoursWithADarkRim)
{
    const auto image = renderBackground();
    saveSnapshot (image, "background");

    struct Panel
    {
        juce::Rectangle<int> area;
        juce::Colour colour;
    };

    const Panel panels[] {
        { { 20, 75, 260, 100 }, CustomColors::green }, { { 20, 185, 125, 80 }, CustomColors::blue },
        { { 155, 185, 125, 80 }, CustomColors::blue }, { { 20, 275, 260, 40 }, CustomColors::blue },
        { { 20, 325, 260, 80 }, CustomColors::blue },  { { 20, 415, 260, 100 }, CustomColors::green },
    };

    // Inside, away from the rounded corners, no stroke of the motif shows through.
    for (const auto& panel : panels)
    {
        const auto inside = panel.area.reduced (5);
        int wrong = 0;

        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                wrong += image.getPixelAt (x, y) != panel.colour ? 1 : 0;

        EXPECT_EQ (wrong, 0) << "panel at " << panel.area.toString();
    }

    // Rim pixels half a cell away from any motif stroke: translucent black on the blue ground.
    const auto rim = CustomColors::blue.overlaidWith (CustomColors::black);
    EXPECT_TRUE (pixelNear (image, 19, 125, rim));
    EXPECT_TRUE (pixelNear (image, 280, 125, rim));
    EXPECT_TRUE (pixelNear (image, 150, 74, rim));
    EXPECT_TRUE (pixelNear (image, 150, 315, rim));
}

TEST (BackgroundPaint, MotifShowsOnTheGroundAroundThePanels)
{
    const auto image = renderBackground();

    // Left of the panels, from below the title to the window's foot: every cell holds a stroke,
    // and between the strokes lies the bare ground.
    for (int cellY = 80; cellY < 600; cellY += 10)
    {
        int ground = 0, stroke = 0;

        for (int y = cellY; y < cellY + 10; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                ground += pixel == CustomColors::blue ? 1 : 0;
                stroke += pixel.getBrightness() < CustomColors::blue.getBrightness() ? 1 : 0;
            }

        EXPECT_GT (stroke, 5) << "cell at y " << cellY;
        EXPECT_GT (ground, 50) << "cell at y " << cellY;
        EXPECT_EQ (ground + stroke, 100) << "cell at y " << cellY << " holds nothing but ground and stroke";
    }
}

// The pixels a title fully covers: exactly the palette's red.
std::set<std::pair<int, int>> solidRedPixels (const juce::Image& image)
{
    std::set<std::pair<int, int>> pixels;

    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == CustomColors::red)
                pixels.insert ({ x, y });

    return pixels;
}

std::set<std::pair<int, int>> titleIn (const juce::String& family)
{
    auto image = blankImage (300, 80, CustomColors::blue);
    juce::Graphics g (image);
    g.setColour (CustomColors::red);
    g.setFont (juce::Font (family, 60.0f, juce::Font::italic));
    g.drawFittedText ("Quarimel", 0, -10, 300, 80, juce::Justification::centred, 1);
    return solidRedPixels (image);
}

TEST (BackgroundTitle, AskedForTimesNewRomanComesOutInAnInstalledSerif)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    const auto resolved = SerifFontFallback::resolveFamily ("Times New Roman");

    if (installed.contains ("Times New Roman"))
        EXPECT_EQ (resolved, "Times New Roman");
    else
        EXPECT_EQ (resolved, "Liberation Serif") << "the test command installs fonts-liberation2";

    EXPECT_EQ (SerifFontFallback::resolveFamily ("Liberation Sans"), "Liberation Sans");

    const juce::SharedResourcePointer<SerifFontFallback> fallback;
    EXPECT_EQ (juce::Font ("Times New Roman", 60.0f, juce::Font::italic).getTypefacePtr()->getName(), resolved);

    const auto title = solidRedPixels (renderBackground());
    EXPECT_GT (title.size(), 300u);
    EXPECT_EQ (title, titleIn (resolved));
    EXPECT_NE (title, titleIn ("Liberation Sans"));
}

TEST (BackgroundTitle, CentredOnTheWidthAndOnY30)
{
    const auto image = renderBackground();
    juce::Rectangle<int> ink;

    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (pixel.getRed() > pixel.getGreen() + 30 && pixel.getRed() > pixel.getBlue())
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        }

    EXPECT_NEAR (ink.getCentreX(), 150, 3) << ink.toString();
    EXPECT_NEAR (ink.getCentreY(), 30, 6) << ink.toString();
    EXPECT_GE (ink.getY(), 0);
    EXPECT_LE (ink.getBottom(), 70);
}
} // namespace
