/*
 * Draws the editor's controls. Each rotary look turns sliderPos, from 0 to 1, into its own
 * picture, and the toggle look draws every button as a rounded box. The looks share stroke for
 * their outlines. The attack and decay looks share drawTurningBar and differ only in the sign of
 * the angle they build from barTurn. Colours come from the CustomColors gradients, so a control's
 * colour moves with its value. The start and end angles and the slider itself are used only by
 * OtherLookAndFeel's arc.
 */
#include "LookAndFeel.h"

#include "CustomColors.h"
#include "GraphicTools.h"

namespace
{
// Curved joins and rounded ends, for every stroke drawn by these looks.
juce::PathStrokeType stroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// The attack and release bar: a tenth of the area wide, its full height tall, turned about
// the centre of the area.
void drawTurningBar (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float angle)
{
    g.setColour (CustomColors::getGradientWithoutGreen (sliderPos));

    juce::Path bar;
    // The divisions are on ints before the cast: for a width of 70 the bar spans x -3 to 4 (70 /
    // 10 = 7 wide), and a height of 70 spans y -35 to 35.
    bar.addRoundedRectangle (static_cast<float> (-(width / 20)),
                             static_cast<float> (static_cast<double> (-height) * 0.5),
                             static_cast<float> (width / 10),
                             static_cast<float> (height),
                             5.0f);

    // The rotation comes first, about the point (0, 0) that the bar is built around, and the move
    // to the area's centre second. In the other order the bar would swing around (0, 0) instead of
    // turning in place.
    bar.applyTransform (juce::AffineTransform::rotation (angle)
                            .translated (static_cast<float> (width) * 0.5f + static_cast<float> (x),
                                         static_cast<float> (height) * 0.5f + static_cast<float> (y)));
    g.fillPath (bar);
}

// The base turn in radians is sliderPos / 1.6, which is 0.625 at the top of the range. The attack
// look doubles it to 1.25 radians (about 72 degrees) and the decay look multiplies it by -2. Both
// doublings are exact in float, so at equal values the two bars mirror each other exactly.
float barTurn (float sliderPos)
{
    return static_cast<float> (static_cast<double> (sliderPos) / 1.6);
}
} // namespace

// Leaves the slider's area untouched, so what the editor paints there shows through while the
// slider still takes drags.
void EmptyLookAndFeel::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&)
{
}

// The highlight and down flags are ignored, so hovering and pressing look the same as rest.
void OtherLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto box = button.getLocalBounds().reduced (2);
    const bool on = button.getToggleState();

    // The fill is the button's own colour for its state, and the outline is yellow when on and
    // green when off.
    g.setColour (button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId, false));
    g.fillRoundedRectangle (box.toFloat(), 4.0f);

    g.setColour (on ? CustomColors::yellow : CustomColors::green);
    g.drawRoundedRectangle (box.toFloat(), 4.0f, 1.0f);

    // The font is ten points less than the button's height: 20 for a 30 pixel button, 6 for a 16
    // pixel note key. drawFittedText then keeps the name on one line inside the box.
    g.setFont (juce::Font ("Times New Roman", static_cast<float> (button.getHeight() - 10), juce::Font::italic));
    g.drawFittedText (button.getName(), box, juce::Justification::centred, 1);
}

void OtherLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Example: a 70 by 70 area shrinks to 50 by 50. The radius is then 25, the line width is
    // capped at 1, and the arc runs at radius 24.5, so the stroke stays inside the area.
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const auto lineWidth = juce::jmin (radius / 2.0f, 1.0f);
    const auto arcRadius = radius - lineWidth / 2.0f;
    const auto arcStroke = stroke (lineWidth);

    // The black track covers the whole range. The grey arc over it runs from the start angle to
    // sliderPos of the way round, and is drawn only while the slider is enabled.
    juce::Path track;
    track.addCentredArc (area.getCentreX(), area.getCentreY(), arcRadius, arcRadius, 0.0f,
                         rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colours::black);
    g.strokePath (track, arcStroke);

    if (slider.isEnabled())
    {
        juce::Path value;
        value.addCentredArc (area.getCentreX(), area.getCentreY(), arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                             rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle), true);
        g.setColour (juce::Colours::lightgrey);
        g.strokePath (value, arcStroke);
    }
}

void RatioLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                         float, float, juce::Slider&)
{
    constexpr double oneThird = 0.3333333333333333;
    const float innerWidth = static_cast<float> (width) - 5.0f;
    const float innerHeight = static_cast<float> (height) - 5.0f;

    // 1 at position 0, 0 at one third (the ratio 1.0), about 1.0588 at position 1.
    float fan;

    // Example above one third: sliderPos 0.5 gives (0.5 - 0.3333) × 1.5882, about 0.2647.
    if (static_cast<double> (sliderPos) < oneThird)
    {
        fan = sliderPos * -3.0f + 1.0f;
    }
    else
    {
        fan = static_cast<float> (static_cast<double> (sliderPos) - oneThird);
        fan = static_cast<float> (static_cast<double> (fan) * 1.5882352941176472);
    }

    const float centre = 0.5f * innerWidth;
    const int bottom = static_cast<int> (innerHeight);

    juce::Path lines;
    GraphicTools::addLine (lines, static_cast<int> (centre), 5, static_cast<int> (centre), bottom);

    // The spacing between lines is a sixth of the inner width, scaled by fan / 1.8. Example: a
    // width of 250 at sliderPos 0 gives 245 / 6 / 1.8, about 22.7 pixels.
    float lineStep = static_cast<float> (static_cast<double> (innerWidth / 6.0f) * (static_cast<double> (fan) / 1.8));

    // fan is never negative for any number, so the direction comes from here alone: the fan opens
    // leftwards up to one third and rightwards above it.
    if (! (static_cast<double> (sliderPos) > oneThird))
        lineStep = -lineStep;

    float position = centre;

    // Each line sits one more step from the centre, with its top at y 10, 20 and so on up to 50,
    // so the outer lines are shorter. Positions build up in float and truncate to whole pixels.
    // Continuing the example from a centre of 122.5, the lines land at x 99, 77, 54, 31 and 9.
    for (int k = 1; k <= 5; ++k)
    {
        position = position + lineStep;
        GraphicTools::addLine (lines, static_cast<int> (position), 10 * k, static_cast<int> (position), bottom);
    }

    // The colour follows fan rather than sliderPos: green where the lines bunch at the ratio 1.0,
    // and toward red at both ends of the range.
    g.setColour (CustomColors::getGradient (fan));
    g.strokePath (lines, stroke (2.0f), juce::AffineTransform());
}

void ResonanceLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                             float, float, juce::Slider&)
{
    const float innerWidth = static_cast<float> (width) - 5.0f;
    const float innerHeight = static_cast<float> (height) - 5.0f;

    // Example: a height of 80 gives innerHeight 75. At sliderPos 1 the control points sit at y 50
    // and the apex at y 15. At 0 all of them are at 75, so the peak lies flat along the bottom.
    const float controlY = (innerHeight / -3.0f) * sliderPos + innerHeight;
    const float apexX = 0.5f * innerWidth;
    const float apexY = (innerHeight * sliderPos) * -0.8f + innerHeight;

    juce::Path left;
    // The left curve starts 5 pixels in, with its control at 0.4 of the inner width. The right
    // curve starts at the inner width, with its control at 0.6. Both end at the same apex and
    // share the one colour set before the first stroke.
    left.startNewSubPath (5.0f, innerHeight);
    left.quadraticTo (4.0f * (innerWidth / 10.0f), controlY, apexX, apexY);

    g.setColour (CustomColors::getGradient (sliderPos));
    g.strokePath (left, stroke (2.0f), juce::AffineTransform());

    juce::Path right;
    right.startNewSubPath (innerWidth, innerHeight);
    right.quadraticTo ((innerWidth / 10.0f) * 6.0f, controlY, apexX, apexY);
    g.strokePath (right, stroke (2.0f), juce::AffineTransform());
}

void AttackLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider&)
{
    const float turn = barTurn (sliderPos);
    drawTurningBar (g, x, y, width, height, sliderPos, turn + turn);
}

void DecayLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float, float, juce::Slider&)
{
    drawTurningBar (g, x, y, width, height, sliderPos, barTurn (sliderPos) * -2.0f);
}

void DryWetLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                          float, float, juce::Slider&)
{
    g.setColour (CustomColors::getGradient (sliderPos));

    juce::Path pill;
    // The pill is 10 wide and ten pixels shorter than the area, built around the origin: for a
    // height of 40 it spans y -15 to 15.
    pill.addRoundedRectangle (-5.0f, static_cast<float> ((10 - height) / 2), 10.0f, static_cast<float> (height - 10), 5.0f);

    // Turns by sliderPos × 3.14 radians: it lies on its side at 0.5 and is just short of half a
    // turn at 1.
    const auto angle = static_cast<float> (static_cast<double> (sliderPos) * 3.14);
    // Slides from x 5 at 0 to 0.9 of the width plus 5 at 1, which is 239 for a width of 260. Its
    // height stays at half the area minus 5.
    const auto tx = static_cast<float> (static_cast<double> (static_cast<float> (width) * sliderPos) * 0.9 + 5.0);
    const auto ty = static_cast<float> (height) * 0.5f - 5.0f;

    pill.applyTransform (juce::AffineTransform::rotation (angle).translated (tx, ty));
    g.fillPath (pill);
}
