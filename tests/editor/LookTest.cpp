/*
 * Tests the editor's rotary-slider looks and its toggle-button look by drawing them into images
 * and checking pixels. For each slider look, a helper asks the look to draw its rotary picture
 * into a blank image for a position between 0 and 1. The tests then check where lines, curves or
 * shapes land, which colour the fully covered pixels have, and that nothing outside the drawing
 * area is touched. A toggle fixture builds buttons tied to its own look, paints them whole and
 * checks fill, outline and label pixels. Most tests end by passing a strip of pictures to
 * saveSnapshot.
 */
#include "EditorTestSupport.h"

#include "CustomColors.h"
#include "LookAndFeel.h"
#include "SerifFontFallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace editor_test;

namespace
{
// A drawing rectangle in pixels, passed to drawRotarySlider as x, y, width and height; the
// empty-look test also passes one with zero and negative sizes.
struct Area
{
    int x, y, width, height;
};

// The look's rotary picture for `area`, drawn into an image of the given size on `ground`.
juce::Image renderRotary (juce::LookAndFeel_V4& look, int imageWidth, int imageHeight, Area area, float position,
                          juce::Colour ground = juce::Colours::transparentBlack,
                          std::function<void (juce::Slider&)> configure = {})
{
    // A default slider supplies the rotary start and end angles and is handed to the look;
    // configure runs before the angles are read, so it can change them or disable the slider.
    juce::Slider slider;

    if (configure)
        configure (slider);

    // The look draws over ground, so fully covered pixels show only the look's colour while edge
    // pixels blend with ground.
    auto image = blankImage (imageWidth, imageHeight, ground);
    juce::Graphics g (image);
    const auto params = slider.getRotaryParameters();
    look.drawRotarySlider (g, area.x, area.y, area.width, area.height, position, params.startAngleRadians,
                           params.endAngleRadians, slider);
    return image;
}

// Uses the whole image, from the origin, as the drawing area.
juce::Image renderRotary (juce::LookAndFeel_V4& look, int width, int height, float position)
{
    return renderRotary (look, width, height, { 0, 0, width, height }, position);
}

// A strip of the picture at positions 0, 0.25, 0.5, 0.75 and 1, on the colour of the panel it sits on.
void saveStrip (juce::LookAndFeel_V4& look, int width, int height, juce::Colour panel, const juce::String& name)
{
    // Each frame is width wide plus a 4-pixel gap, so five frames need 5 * (width + 4) columns;
    // width 250 gives 1270. The image is cleared, so the gaps stay transparent.
    juce::Image strip (juce::Image::ARGB, 5 * (width + 4), height, true);
    juce::Graphics g (strip);

    // Frame i shows position 0.25 i at x = i (width + 4); i = 4 gives position 1 at x 1016 for
    // width 250.
    for (int i = 0; i < 5; ++i)
        g.drawImageAt (renderRotary (look, width, height, { 0, 0, width, height }, 0.25f * (float) i, panel),
                       i * (width + 4), 0);

    saveSnapshot (strip, name);
}

// Walks a's size and counts each pixel whose packed ARGB differs; the callers pass images of equal
// size.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += argbAt (a, x, y) != argbAt (b, x, y) ? 1 : 0;

    return different;
}

// Every pixel the drawing covers fully has `colour` (to within a unit of the framework's
// blending); and there are such pixels.
::testing::AssertionResult solidPixelsAre (const juce::Image& image, juce::Colour colour)
{
    // Only fully opaque pixels are checked, because partly covered edge pixels blend with the
    // ground; the first mismatch returns pixelNear's failure with its message.
    int solid = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
            {
                if (const auto near = pixelNear (image, x, y, colour, 1); ! near)
                    return near;

                ++solid;
            }

    // Without this an empty picture would pass, since no solid pixel could mismatch.
    if (solid == 0)
        return ::testing::AssertionFailure() << "nothing drawn";

    return ::testing::AssertionSuccess();
}

// Floors the float point to the pixel that contains it, so (35.5, 4.2) reads pixel (35, 4); only
// full cover counts, so partial coverage fails here and in blank too.
bool drawn (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)).getAlpha() == 255;
}

bool blank (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)).getAlpha() == 0;
}

// A filled shape turned by `angle` about the origin and moved to `centre`: points on its long
// axis (local x = axisX, local y within ±inLength) are covered, points outside its outline
// (local x off by ±outWidth, or local y beyond ±outLength) are untouched.
void expectTurnedShape (const juce::Image& image, juce::Point<float> centre, float angle, float axisX, float inLength,
                        float outWidth, float outLength)
{
    // Rotates a local point about the origin, then shifts it to centre; with angle 0 and centre
    // (35, 35), local (0.5, -31) lands on (35.5, 4).
    const auto at = [&] (float lx, float ly) {
        return juce::Point<float> (lx, ly).transformedBy (juce::AffineTransform::rotation (angle).translated (centre));
    };

    // Five samples along the axis: with inLength 31 the step is 7.75, giving -31, -15.5, 0, 15.5
    // and 31.
    for (float ly = -inLength; ly <= inLength; ly += inLength / 4.0f)
    {
        const auto on = at (axisX, ly);
        EXPECT_TRUE (drawn (image, on.x, on.y)) << "on the axis at " << ly << ": " << on.toString();

        // Points outWidth to either side of each axis sample must be empty, bounding the shape's
        // width.
        for (const auto side : { -outWidth, outWidth })
        {
            const auto off = at (axisX + side, ly);
            EXPECT_TRUE (blank (image, off.x, off.y)) << "beside the axis at " << ly << ": " << off.toString();
        }
    }

    // Axis points past either end bound the shape's length.
    for (const auto end : { -outLength, outLength })
    {
        const auto beyond = at (axisX, end);
        EXPECT_TRUE (blank (image, beyond.x, beyond.y)) << "beyond the end at " << end << ": " << beyond.toString();
    }
}

//==============================================================================
// The x of each line: a line on column X, stroked 2 wide, covers columns X - 1 and X fully.
std::vector<int> lineColumns (const juce::Image& image, int row)
{
    // Records the rightmost column of each run of opaque pixels in the row, counting a run that
    // reaches the image's right edge; coinciding lines therefore give a single entry.
    std::vector<int> columns;

    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, row).getAlpha() == 255 && (x + 1 == image.getWidth() || image.getPixelAt (x + 1, row).getAlpha() < 255))
            columns.push_back (x);

    return columns;
}

// The first row from the top that is at least half covered, or -1 for an empty column.
int topmostRow (const juce::Image& image, int column)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (column, y).getAlpha() >= 128)
            return y;

    return -1;
}

// Ratio look, six lines on a 250 by 70 picture: at 0 they fan left from column 122 in steps of
// about 22.6, at 1 right in steps of 24, and at 0.5 right in steps of 6.
TEST (RatioLook, LinesFanLeftBelowOneThirdAndRightAboveIt)
{
    struct Case
    {
        float position;
        std::vector<int> columns; // line 0 to line 5
        juce::Colour colour;
    };

    // The floats just below and just above 1/3 are the nearest positions on either side of the
    // switch between fanning left and fanning right; both must still put every line on column 122.
    const auto belowThird = std::nextafter (1.0f / 3.0f, 0.0f);
    const auto aboveThird = std::nextafter (1.0f / 3.0f, 1.0f);
    const Case cases[] {
        { 0.0f, { 122, 99, 77, 54, 31, 9 }, CustomColors::red },
        { 0.5f, { 122, 128, 134, 140, 146, 152 }, CustomColors::green.interpolatedWith (CustomColors::yellow, 3 * 0.2647f) },
        { 1.0f, { 122, 146, 170, 194, 218, 242 }, CustomColors::red },
        // The ratio 1.0: all six lines on the centre line.
        { belowThird, { 122, 122, 122, 122, 122, 122 }, CustomColors::green },
        { aboveThird, { 122, 122, 122, 122, 122, 122 }, CustomColors::green },
    };

    RatioLookAndFeel look;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("position " + juce::String (c.position, 9));
        const auto image = renderRotary (look, 250, 70, c.position);

        // Coinciding lines show as one column, so the expected list is sorted and deduplicated:
        // six 122s become {122}, and the case at 0 becomes {9, 31, 54, 77, 99, 122}.
        auto expected = c.columns;
        std::sort (expected.begin(), expected.end());
        expected.erase (std::unique (expected.begin(), expected.end()), expected.end());
        EXPECT_EQ (lineColumns (image, 60), expected);
        EXPECT_TRUE (solidPixelsAre (image, c.colour));

        // Line 0 starts at y 5 and line k at y 10 k; all end at y 65 (round caps reach a pixel beyond).
        if (expected.size() == 6)
            for (size_t k = 0; k < 6; ++k)
            {
                EXPECT_EQ (topmostRow (image, c.columns[k]), k == 0 ? 4 : 10 * (int) k - 1) << "line " << k;
                EXPECT_GE (image.getPixelAt (c.columns[k], 65).getAlpha(), 128) << "line " << k;
                EXPECT_EQ (image.getPixelAt (c.columns[k], 67).getAlpha(), 0) << "line " << k;
            }
    }

    // The strip sits on blue, the panel colour this look is shown on.
    saveStrip (look, 250, 70, CustomColors::blue, "ratio-look");
}

// Resonance look: in the three cases the apex sits at y 75, 45 and 15, rising 30 pixels for each
// half of the range.
TEST (ResonanceLook, ApexRisesWithTheValue)
{
    struct Case
    {
        float position;
        int apexY;
        juce::Colour colour;
    };

    const Case cases[] {
        { 0.0f, 75, CustomColors::green },
        { 0.5f, 45, CustomColors::yellow.interpolatedWith (CustomColors::orange, 0.51f) },
        { 1.0f, 15, CustomColors::red },
    };

    ResonanceLookAndFeel look;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("position " + juce::String (c.position));
        const auto image = renderRotary (look, 117, 80, c.position);
        EXPECT_TRUE (solidPixelsAre (image, c.colour));

        // The topmost mark is the apex's round cap, one pixel above the apex, on column 56.
        int top = image.getHeight(), left = image.getWidth(), right = -1;

        // Bounding box of every pixel at least half covered.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= 128)
                {
                    top = std::min (top, y);
                    left = std::min (left, x);
                    right = std::max (right, x);
                }

        EXPECT_EQ (top, c.apexY - 1);

        // At 0 the apex is level with the curves' ends at y 75, so the top row holds the whole
        // flat line and the apex-column check is skipped.
        if (c.position > 0.0f)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, top).getAlpha() >= 128)
                    EXPECT_NEAR (x, 56, 1) << "apex row";

        // The curves start at (5, 75) and (112, 75).
        EXPECT_EQ (left, 4);
        // The round cap at x 5 reaches column 4; the right end at 112 stays within column 112.
        EXPECT_EQ (right, 112);
    }

    saveStrip (look, 117, 80, CustomColors::blue, "resonance-look");
}

// Attack and release looks: the bar turns by 1.25 radians over the full range, half of that at
// 0.5, with release turning the opposite way.
TEST (AttackAndReleaseLooks, BarStandsUprightAndTurnsClockwiseForAttackAnticlockwiseForRelease)
{
    AttackLookAndFeel attack;
    DecayLookAndFeel release;

    struct Case
    {
        // Held by reference, so the two looks declared above must outlive the cases.
        juce::LookAndFeel_V4& look;
        const char* name;
        float position;
        float angle;
        juce::Colour colour;
    };

    // The colour steps from yellow through orange to red as the position goes 0, 0.5, 1.
    const Case cases[] {
        { attack, "attack", 0.0f, 0.0f, CustomColors::yellow },
        { attack, "attack", 0.5f, 0.625f, CustomColors::orange },
        { attack, "attack", 1.0f, 1.25f, CustomColors::red },
        { release, "release", 0.0f, 0.0f, CustomColors::yellow },
        { release, "release", 0.5f, -0.625f, CustomColors::orange },
        { release, "release", 1.0f, -1.25f, CustomColors::red },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.position));
        const auto image = renderRotary (c.look, 70, 70, c.position);
        EXPECT_TRUE (solidPixelsAre (image, c.colour));

        // The bar (-3, -35, 7, 70): its long axis is local x 0.5, 3.5 from either side. A positive
        // angle turns clockwise, so at 1 the attack bar's top end points right, the release bar's left.
        expectTurnedShape (image, { 35.0f, 35.0f }, c.angle, 0.5f, 31.0f, 7.0f, 38.0f);
    }

    saveStrip (attack, 70, 70, CustomColors::green, "attack-look");
    saveStrip (release, 70, 70, CustomColors::green, "release-look");
}

// Dry/wet look: over the range the pill's centre moves from x 5 to 239, 117 pixels per half, while
// it turns from 0 to 3.14 radians, about a half turn.
TEST (DryWetLook, PillSlidesRightAndTurnsOver)
{
    struct Case
    {
        float position;
        juce::Point<float> centre;
        float angle;
        juce::Colour colour;
    };

    const Case cases[] {
        { 0.0f, { 5.0f, 15.0f }, 0.0f, CustomColors::green },
        { 0.5f, { 122.0f, 15.0f }, 1.57f, CustomColors::yellow.interpolatedWith (CustomColors::orange, 0.51f) },
        { 1.0f, { 239.0f, 15.0f }, 3.14f, CustomColors::red },
    };

    // The pill is 10 by 30; samples 11 along its axis stay inside its half length of 15, and 8 to
    // the side and 18 along lie outside its half width of 5 and half length of 15.
    DryWetLookAndFeel look;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("position " + juce::String (c.position));
        const auto image = renderRotary (look, 260, 40, c.position);
        EXPECT_TRUE (solidPixelsAre (image, c.colour));

        // The pill (-5, -15, 10, 30) about its middle.
        expectTurnedShape (image, c.centre, c.angle, 0.0f, 11.0f, 8.0f, 18.0f);
    }

    saveStrip (look, 260, 40, CustomColors::blue, "dry-wet-look");
}

// Checks that each look depends on nothing but the area's size and the position, plus the area's
// corner for the two bar looks.
TEST (RotaryLooks, ReadOnlyTheirSizeAndPositionAndTheBarsTheirCorner)
{
    RatioLookAndFeel ratio;
    ResonanceLookAndFeel resonance;
    AttackLookAndFeel attack;
    DecayLookAndFeel release;
    DryWetLookAndFeel dryWet;

    struct Case
    {
        juce::LookAndFeel_V4& look;
        const char* name;
        int width, height;
        bool followsCorner;
    };

    const Case cases[] {
        { ratio, "ratio", 250, 70, false },  { resonance, "resonance", 117, 80, false },
        { attack, "attack", 70, 70, true },  { release, "release", 70, 70, true },
        { dryWet, "dry/wet", 260, 40, false },
    };

    // A disabled slider with different rotary angles must draw the same as the default slider, so
    // the looks ignore both.
    const auto disabledWithOtherAngles = [] (juce::Slider& slider) {
        slider.setEnabled (false);
        slider.setRotaryParameters (0.3f, 2.0f, true);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The image is 7 wider and 5 taller, so a picture moved by (7, 5) still fits whole.
        const int w = c.width + 7, h = c.height + 5;
        const Area atOrigin { 0, 0, c.width, c.height };
        const auto reference = renderRotary (c.look, w, h, atOrigin, 0.7f);

        EXPECT_EQ (countDifferentPixels (renderRotary (c.look, w, h, atOrigin, 0.7f, {}, disabledWithOtherAngles), reference), 0);

        const auto moved = renderRotary (c.look, w, h, { 7, 5, c.width, c.height }, 0.7f);

        // The bar looks draw a copy shifted by the corner; the other looks draw the same pixels
        // wherever the area's corner is.
        if (c.followsCorner)
        {
            auto shifted = blankImage (w, h, juce::Colours::transparentBlack);
            juce::Graphics (shifted).drawImageAt (reference, 7, 5);
            EXPECT_EQ (countDifferentPixels (moved, shifted), 0);
        }
        else
        {
            EXPECT_EQ (countDifferentPixels (moved, reference), 0);
        }
    }
}

// The empty look must leave the blue ground unchanged for ordinary positions, a NaN position and
// an area with zero and negative sizes.
TEST (EmptyLook, DrawsNothingForAnyArguments)
{
    EmptyLookAndFeel look;
    const auto ground = blankImage (60, 40, CustomColors::blue);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    const std::pair<Area, float> calls[] {
        { { 0, 0, 60, 40 }, 0.0f }, { { 0, 0, 60, 40 }, 0.5f },  { { 0, 0, 60, 40 }, 1.0f },
        { { 5, 5, 20, 20 }, nan },  { { -10, -10, 0, -3 }, -2.0f },
    };

    for (const auto& [area, position] : calls)
        EXPECT_EQ (countDifferentPixels (renderRotary (look, 60, 40, area, position, CustomColors::blue), ground), 0);

    // Saved on green, so the strip shows only the ground.
    saveStrip (look, 60, 40, CustomColors::green, "empty-look");
}

//==============================================================================
class ToggleLook : public ::testing::Test
{
protected:
    // The look draws its labels in the editor's serif, which the editor's fallback supplies.
    juce::SharedResourcePointer<SerifFontFallback> serifFontFallback;
    // The buttons keep a pointer to this look, so each button must be destroyed before the
    // fixture.
    OtherLookAndFeel look;

    // Each button uses the fixture's look, defaults to 56 by 30, and gets its state without
    // sending a change notification.
    std::unique_ptr<juce::ToggleButton> makeButton (const juce::String& name, bool on, int width = 56, int height = 30)
    {
        auto button = std::make_unique<juce::ToggleButton> (name);
        button->setLookAndFeel (&look);
        button->setSize (width, height);
        button->setToggleState (on, juce::dontSendNotification);
        return button;
    }

    // Paints the button and its children over ground, as the framework would paint it on screen.
    static juce::Image render (juce::ToggleButton& button, juce::Colour ground = juce::Colours::transparentBlack)
    {
        auto image = blankImage (button.getWidth(), button.getHeight(), ground);
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
        return image;
    }
};

// Pixels of the label: inside the box, well clear of its outline, in the outline colour.
int labelPixels (const juce::Image& image, juce::Colour colour)
{
    // Scans the area 4 pixels in from each edge, clear of the outline, and counts exact colour
    // matches only.
    int count = 0;

    for (int y = 4; y < image.getHeight() - 4; ++y)
        for (int x = 4; x < image.getWidth() - 4; ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;

    return count;
}

// Pixels at x 4 and 51 on the middle row y 15 lie inside the box on either side of the label.
TEST_F (ToggleLook, OnIsYellowOnTheOnColourOffIsGreenOnTheButtonColour)
{
    struct Case
    {
        bool on;
        juce::Colour outline, otherOutline;
        int fillId;
    };

    const Case cases[] {
        { true, CustomColors::yellow, CustomColors::green, juce::TextButton::buttonOnColourId },
        { false, CustomColors::green, CustomColors::yellow, juce::TextButton::buttonColourId },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on ? "on" : "off");
        const auto button = makeButton ("L | H", c.on);
        const auto image = render (*button);
        const auto fill = look.findColour (c.fillId);

        EXPECT_TRUE (pixelNear (image, 4, 15, fill)) << "fill beside the label";
        EXPECT_TRUE (pixelNear (image, 51, 15, fill)) << "fill after the label";
        // Outside the box the outline alone covers half a pixel.
        EXPECT_TRUE (pixelNear (image, 1, 15, c.outline.withAlpha ((juce::uint8) 128), 4));
        // A half-covered outline pixel at x 1 and at the bottom edge y 28 is checked with a
        // tolerance of 4, while x 0 must be untouched.
        EXPECT_TRUE (pixelNear (image, 28, 28, c.outline.withAlpha ((juce::uint8) 128), 4));
        EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0);

        // More than five label pixels in the state's outline colour and none in the other state's,
        // so the label follows the state.
        EXPECT_GT (labelPixels (image, c.outline), 5) << "label in the outline colour";
        EXPECT_EQ (labelPixels (image, c.otherOutline), 0);
    }
}

TEST_F (ToggleLook, NoteKeyWithoutANameShowsOnlyItsBox)
{
    for (const bool on : { true, false })
    {
        // A nameless 13 by 16 key: every interior pixel from x 4 to 8 and y 4 to 11 must be the
        // fill, with no label.
        const auto key = makeButton ({}, on, 13, 16);
        const auto image = render (*key);
        const auto fill = look.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 9; ++x)
                EXPECT_TRUE (pixelNear (image, x, y, fill)) << (on ? "on" : "off");

        EXPECT_TRUE (pixelNear (image, 1, 8, (on ? CustomColors::yellow : CustomColors::green).withAlpha ((juce::uint8) 128), 4));
    }
}

TEST_F (ToggleLook, ColourSetOnAButtonReplacesTheLooksForThatButtonOnly)
{
    // The look's on colour is navy for every button, but own overrides both fill colours, so only
    // other shows navy.
    look.setColour (juce::TextButton::buttonOnColourId, juce::Colours::navy);
    const auto own = makeButton ("Peak", true);
    const auto other = makeButton ("Peak", true);
    own->setColour (juce::TextButton::buttonOnColourId, juce::Colours::magenta);
    own->setColour (juce::TextButton::buttonColourId, juce::Colours::orange);

    EXPECT_TRUE (pixelNear (render (*own), 4, 15, juce::Colours::magenta));
    EXPECT_TRUE (pixelNear (render (*other), 4, 15, juce::Colours::navy));

    // Turning own off switches it to its own off colour, orange, not the look's.
    own->setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (pixelNear (render (*own), 4, 15, juce::Colours::orange));
}

TEST_F (ToggleLook, HoverPressAndDisabledLeaveTheDrawingAsItIs)
{
    for (const bool on : { true, false })
    {
        const auto button = makeButton ("MIDI", on);
        const auto normal = render (*button);

        for (const auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
        {
            // Hover and press must not change a single pixel.
            button->setState (state);
            EXPECT_EQ (countDifferentPixels (render (*button), normal), 0) << "state " << (int) state << (on ? " on" : " off");
        }

        // Back to normal first, so only the disabled state differs from the reference.
        button->setState (juce::Button::buttonNormal);
        button->setEnabled (false);
        EXPECT_EQ (countDifferentPixels (render (*button), normal), 0) << "disabled" << (on ? " on" : " off");
    }
}

TEST_F (ToggleLook, LabelsAreInTheEditorsSerif)
{
    const auto button = makeButton ("O | E", true);
    const auto image = render (*button);

    // A reference label drawn in the given family at 20 points, italic, fitted into the box with a
    // 2-pixel margin.
    const auto labelIn = [] (const juce::String& family) {
        auto reference = blankImage (56, 30, juce::Colours::transparentBlack);
        juce::Graphics g (reference);
        g.setColour (CustomColors::yellow);
        g.setFont (juce::Font (family, 20.0f, juce::Font::italic));
        g.drawFittedText ("O | E", { 2, 2, 52, 26 }, juce::Justification::centred, 1);
        return reference;
    };

    // Where the reference label is solid, the button's is solid in the same place.
    const auto sameSolidLabel = [&image] (const juce::Image& reference) {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 56; ++x)
                if ((reference.getPixelAt (x, y).getAlpha() == 255) != (image.getPixelAt (x, y) == CustomColors::yellow)
                    && x > 3 && x < 52 && y > 3 && y < 26)
                    return false;

        return true;
    };

    EXPECT_TRUE (sameSolidLabel (labelIn (SerifFontFallback::resolveFamily ("Times New Roman"))));
    // A sans reference must disagree somewhere, which shows the comparison can fail.
    EXPECT_FALSE (sameSolidLabel (labelIn ("Liberation Sans")));
}

TEST_F (ToggleLook, Snapshot)
{
    const char* const labels[] { "L | H", "O | E", "Peak", "MIDI" };
    // Four 56-wide buttons at 60-pixel spacing plus a key on 17 more columns, giving 274; two
    // 34-pixel rows, on above off.
    juce::Image strip (juce::Image::ARGB, 4 * 60 + 2 * 17, 2 * 34, true);
    juce::Graphics g (strip);
    g.fillAll (CustomColors::green);

    for (int row = 0; row < 2; ++row)
    {
        const bool on = row == 0;

        for (int i = 0; i < 4; ++i)
            g.drawImageAt (render (*makeButton (labels[i], on), CustomColors::green), i * 60, row * 34);

        // The nameless key is placed after the fourth button, 7 pixels down its row, on blue.
        g.drawImageAt (render (*makeButton ({}, on, 13, 16), CustomColors::blue), 4 * 60 + 4, row * 34 + 7);
    }

    saveSnapshot (strip, "toggle-look");
}
} // namespace
