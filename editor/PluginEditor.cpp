/*
 * Builds the plug-in window. It lays out the sliders and toggle buttons, ties each one to its
 * parameter through the value tree state, and paints the frequency and band-gain widgets over
 * them. Every parameter reports its changes to parameterValueChanged, which may run on any thread,
 * so that method only updates atomic mirrors of the MIDI mode and note switches and raises
 * needsRepaint. The 30 Hz timer takes that flag on the message thread and repaints. Each paint
 * reads the parameters and mirrors, updates displayModel, and switches between the MIDI-mode
 * sliders and the root frequency slider.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "CustomColors.h"
#include "GraphicTools.h"

#include <cmath>

namespace
{
// The code reads the processor's parameter at index 0 as the MIDI mode switch, and those at 9 to
// 20 as the twelve note switches in activeNotes' order. These constants must move with any change
// to that layout.
constexpr int midiModeIndex = 0;
constexpr int firstNoteIndex = 9;
constexpr int lastNoteIndex = 20;

// Parameter IDs of the note buttons: noteButtons[i] takes noteIds[i], and the same index picks its
// place in noteKeyX and noteKeyY.
constexpr const char* noteIds[12] { "C", "CSHARP", "D", "DSHARP", "E", "F", "FSHARP", "G", "GSHARP", "A", "ASHARP", "B" };

// A one-octave keyboard: naturals side by side at y 225, sharps over the seams at y 209.
constexpr int noteKeyX[12] { 173, 179, 186, 192, 199, 212, 218, 225, 231, 238, 244, 251 };
constexpr int noteKeyY[12] { 225, 209, 225, 209, 225, 225, 209, 225, 209, 225, 209, 225 };

juce::PathStrokeType widgetStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// A switch reads as on only above one half, so 0.5 itself and NaN both count as off.
bool isOn (float normalisedValue)
{
    return normalisedValue > 0.5f;
}

// The editor listens already, so a change may report itself between reading the parameter and
// storing what was read; storing the older value would then undo it. Reading again until the
// parameter agrees with what was stored leaves the mirror at the latest value either way.
void seedMirror (std::atomic<bool>& mirror, const juce::AudioProcessorParameter& parameter)
{
    // Ends as soon as two reads in a row agree, so it loops again only while changes keep
    // arriving.
    for (bool value = isOn (parameter.getValue());;)
    {
        mirror.store (value, std::memory_order_relaxed);
        const bool now = isOn (parameter.getValue());

        if (now == value)
            return;

        value = now;
    }
}
} // namespace

QuarimelAudioProcessorEditor::QuarimelAudioProcessorEditor (QuarimelAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : juce::AudioProcessorEditor (p), audioProcessor (p), valueTreeState (vts)
{
    addAndMakeVisible (background);
    // Repainting the editor reuses the cached picture, so the background's random motif does not
    // change on each repaint.
    background.setBufferedToImage (true);

    // Added after the background, so every control sits above it.
    for (auto* comp : getComps())
        addAndMakeVisible (comp);

    setButtonParameters();
    setSlidersParameters();

    // Listening starts before the mirrors are seeded, so no change can fall between the two.
    for (auto* parameter : audioProcessor.getParameters())
        parameter->addListener (this);

    startTimerHz (30);
    // Any change reported before this point is still picked up by the seeding below and shown by
    // the first paint.
    needsRepaint = false;

    // An editor opened on a project saved in MIDI mode, or with notes locked, must show them
    // at once rather than wait for those parameters to change.
    const auto& parameters = audioProcessor.getParameters();
    seedMirror (midiMode, *parameters[midiModeIndex]);

    for (int i = firstNoteIndex; i <= lastNoteIndex; ++i)
        seedMirror (activeNotes[(size_t) (i - firstNoteIndex)], *parameters[i]);

    // The first frame already shows the controls of the current mode.
    showControlsFor (midiMode.load (std::memory_order_relaxed));

    // Gives the display model gains before any paint, with the selector at 0.3; each paint then
    // updates them from the parameters.
    displayModel.parameters.bandSelector = 0.3f;
    displayModel.computeGain();

    // The logo is null if the embedded image cannot be read, so fitting it here and drawing it in
    // paint are both guarded.
    logo = juce::Drawable::createFromImageData (BinaryData::ZELMO_svg, (size_t) BinaryData::ZELMO_svgSize);

    if (logo != nullptr)
        logo->setTransformToFit (juce::Rectangle<float> (132.0f, 550.0f, 36.0f, 36.0f), juce::RectanglePlacement::centred);

    // Set last: setSize calls resized, which lays out every child added above.
    setSize (300, 600);
}

// Every listener added in the constructor is removed here, so no parameter calls into an editor
// that is gone.
QuarimelAudioProcessorEditor::~QuarimelAudioProcessorEditor()
{
    for (auto* parameter : audioProcessor.getParameters())
        parameter->removeListener (this);
}

// The order is the z-order: each component added later sits above the earlier ones, so the note
// keys end up on top.
std::vector<juce::Component*> QuarimelAudioProcessorEditor::getComps()
{
    std::vector<juce::Component*> comps { &attackSlider, &decaySlider, &rootFrequencySlider, &resonanceSlider,
                                          &bandSelectorSlider, &ratioSlider, &dryWetSlider,
                                          &lowHighButton, &oddEvenButton, &peakButton, &midiButton };

    for (auto& key : noteButtons)
        comps.push_back (&key);

    return comps;
}

std::vector<juce::Slider*> QuarimelAudioProcessorEditor::getSliderComps()
{
    return { &attackSlider, &decaySlider, &rootFrequencySlider, &bandSelectorSlider,
             &ratioSlider, &resonanceSlider, &dryWetSlider };
}

// Every toggle button, note keys included. All of them get the toggle look and flip on click.
std::vector<juce::ToggleButton*> QuarimelAudioProcessorEditor::getButtonComps()
{
    std::vector<juce::ToggleButton*> buttons { &lowHighButton, &oddEvenButton, &peakButton, &midiButton };

    for (auto& key : noteButtons)
        buttons.push_back (&key);

    return buttons;
}

void QuarimelAudioProcessorEditor::setButtonParameters()
{
    for (auto* button : getButtonComps())
    {
        button->setClickingTogglesState (true);
        button->setLookAndFeel (&otherLookAndFeel);
    }

    // The three band-mode buttons form radio group 2, the same id the attachment below is given.
    for (auto* button : { &lowHighButton, &oddEvenButton, &peakButton })
        button->setRadioGroupId (2, juce::sendNotification);

    juce::Array<juce::Button*> bandModeButtons { &lowHighButton, &oddEvenButton, &peakButton };

    midiAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "MIDIMODE", midiButton);

    bandModeAttachment = std::make_unique<RadioButtonAttachment> (*valueTreeState.getParameter ("BANDMODE"),
                                                                  bandModeButtons, "BANDMODE", 2, nullptr);

    // noteIds has twelve entries, so noteButtons may hold no more than twelve.
    for (size_t i = 0; i < noteButtons.size(); ++i)
        noteAttachments[i] = std::make_unique<ButtonAttachment> (valueTreeState, noteIds[i], noteButtons[i]);
}

void QuarimelAudioProcessorEditor::setSlidersParameters()
{
    // No slider shows a text box; the looks and paint draw the values themselves.
    for (auto* slider : getSliderComps())
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, slider->getTextBoxHeight());

    const auto style = [] (juce::Slider& slider, juce::LookAndFeel& look, juce::Slider::SliderStyle dragStyle) {
        slider.setLookAndFeel (&look);
        slider.setSliderStyle (dragStyle);
    };

    // Resonance, attack and decay change with vertical drags; the others change with horizontal
    // drags.
    style (resonanceSlider, resonanceLookAndFeel, juce::Slider::RotaryVerticalDrag);
    style (ratioSlider, ratioLookAndFeel, juce::Slider::RotaryHorizontalDrag);
    style (dryWetSlider, dryWetLookAndFeel, juce::Slider::RotaryHorizontalDrag);
    style (bandSelectorSlider, emptyLookAndFeel, juce::Slider::RotaryHorizontalDrag);
    style (attackSlider, attackLookAndFeel, juce::Slider::RotaryVerticalDrag);
    style (decaySlider, decayLookAndFeel, juce::Slider::RotaryVerticalDrag);
    style (rootFrequencySlider, emptyLookAndFeel, juce::Slider::RotaryHorizontalDrag);

    // Each ID must match, case included, the ID the processor's parameter was created with.
    resonanceAttachment = std::make_unique<SliderAttachment> (valueTreeState, "RESONANCE", resonanceSlider);
    ratioAttachment = std::make_unique<SliderAttachment> (valueTreeState, "RATIO", ratioSlider);
    bandSelectorAttachment = std::make_unique<SliderAttachment> (valueTreeState, "band_selector", bandSelectorSlider);
    attackAttachment = std::make_unique<SliderAttachment> (valueTreeState, "ATTACK", attackSlider);
    decayAttachment = std::make_unique<SliderAttachment> (valueTreeState, "DECAY", decaySlider);
    dryWetAttachment = std::make_unique<SliderAttachment> (valueTreeState, "DRYWET", dryWetSlider);
    rootFrequencyAttachment = std::make_unique<SliderAttachment> (valueTreeState, "root_frequency", rootFrequencySlider);
}

void QuarimelAudioProcessorEditor::resized()
{
    background.setBounds (getLocalBounds());

    attackSlider.setBounds (45, 95, 70, 70);
    decaySlider.setBounds (180, 95, 70, 70);
    // This slider's bounds cover both the attack and decay sliders; showControlsFor keeps only one
    // of the two sets visible.
    rootFrequencySlider.setBounds (20, 90, 260, 80);
    resonanceSlider.setBounds (24, 180, 117, 80);
    bandSelectorSlider.setBounds (20, 425, 260, 83);
    ratioSlider.setBounds (25, 330, 250, 70);
    dryWetSlider.setBounds (25, 280, 260, 40);
    lowHighButton.setBounds (65, 505, 56, 30);
    oddEvenButton.setBounds (121, 505, 56, 30);
    peakButton.setBounds (177, 505, 56, 30);
    midiButton.setBounds (122, 60, 56, 30);

    // Each key is 13 by 16 pixels, placed from noteKeyX and noteKeyY.
    for (size_t i = 0; i < noteButtons.size(); ++i)
        noteButtons[i].setBounds (noteKeyX[i], noteKeyY[i], 13, 16);
}

// Runs after the children paint, so the widgets lie over the sliders whose looks draw nothing.
void QuarimelAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const auto raw = [this] (const char* id) { return valueTreeState.getRawParameterValue (id)->load(); };

    const float ratio = raw ("RATIO");
    const float root = raw ("root_frequency");
    Quarimel::Notes notes;

    // The note states come from the mirrors rather than the raw values, so they match what
    // parameterValueChanged last stored.
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i] = activeNotes[i].load (std::memory_order_relaxed);

    displayModel.updateFrequencies (ratio, root, notes);

    // The raw value is truncated toward zero when it is cast to an int, before it becomes a
    // BandMode.
    const auto bandMode = static_cast<Quarimel::BandMode> (static_cast<std::int32_t> (raw ("BANDMODE")));
    const float selector = raw ("band_selector");
    displayModel.updateBandGain (bandMode, selector);

    // Read once, so the frequency widget and the visible controls agree within one paint.
    const bool midi = midiMode.load (std::memory_order_relaxed);

    if (! midi)
        drawFrequencyWidget (g);

    // Called on every paint, so the controls follow the mode soon after the timer takes a change.
    showControlsFor (midi);
    drawBandSelectionWidget (g);

    if (logo != nullptr)
        logo->draw (g, 1.0f);
}

// Attack and decay show only in MIDI mode, and root frequency shows only outside it, so the
// overlapping sliders never take drags together.
void QuarimelAudioProcessorEditor::showControlsFor (bool midi)
{
    attackSlider.setVisible (midi);
    decaySlider.setVisible (midi);
    rootFrequencySlider.setVisible (! midi);
}

// Maps 20 Hz up to 14990 Hz onto x 28 to 268 along a 0.3 power curve. Example: 1000 Hz gives d
// 980, r about 0.0655, r^0.3 about 0.441, and x about 133.9, which truncates to 133.
int QuarimelAudioProcessorEditor::frequencyPosition (float frequency)
{
    // Below 20 Hz the power has no real value; the display model never goes there, so such a
    // frequency (or NaN) is drawn at the axis' start.
    float d = frequency - 20.0f;

    if (! (d >= 0.0f))
        d = 0.0f;

    const double r = static_cast<double> (d) / 14970.0;
    const auto p = static_cast<float> (std::pow (r, 0.3));
    const float s = p * 240.0f;
    const float x = s + 28.0f;
    return static_cast<int> (x);
}

// Draws one vertical line from y 95 to 165 for each band, placed by its frequency and coloured by
// its gain; band 0 is drawn thicker than the rest.
void QuarimelAudioProcessorEditor::drawFrequencyWidget (juce::Graphics& g)
{
    for (size_t i = 0; i < (size_t) Quarimel::numBands; ++i)
    {
        const float gain = displayModel.bandGains[i];
        const int x = frequencyPosition (displayModel.bandFrequencies[i]);

        juce::Path line;
        GraphicTools::addLine (line, x, 95, x, 165);

        g.setColour (CustomColors::getGradient (gain));
        g.strokePath (line, widgetStroke (i == 0 ? 5.0f : 2.0f));
    }
}

// Each gain gets a column 40 pixels to the right of the last, starting at x 50: a dark track 70
// pixels tall with a coloured bar over it.
void QuarimelAudioProcessorEditor::drawBandSelectionWidget (juce::Graphics& g)
{
    const auto gains = displayModel.bandGains;
    float x = 50.0f;

    for (const float gain : gains)
    {
        juce::Path track;
        track.startNewSubPath (x, 500.0f);
        track.lineTo (x, 430.0f);

        juce::Path bar;
        bar.startNewSubPath (x, 500.0f);
        // The bar rises gain × 70 pixels from y 500, so a gain of 0.5 reaches y 465.
        bar.lineTo (x, 500.0f + gain * -70.0f);

        g.setColour (CustomColors::black);
        g.strokePath (track, widgetStroke (5.0f));
        g.setColour (CustomColors::getGradient (gain));
        g.strokePath (bar, widgetStroke (5.0f));

        x += 40.0f;
    }
}

// May run on any thread, so it touches only atomics and never paints. Any other parameter only
// raises the repaint flag, since each paint reads them all.
void QuarimelAudioProcessorEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    // A host's NaN leaves the switches as they were (the parameters keep their value), so the
    // mirrors keep theirs too.
    if (! std::isnan (newValue))
    {
        if (parameterIndex == midiModeIndex)
            midiMode.store (isOn (newValue), std::memory_order_relaxed);
        else if (parameterIndex >= firstNoteIndex && parameterIndex <= lastNoteIndex)
            activeNotes[(size_t) (parameterIndex - firstNoteIndex)].store (isOn (newValue), std::memory_order_relaxed);
    }

    // Raised only once the mirror holds the new value, so the tick that takes the request
    // paints that value. An exchange rather than a plain store keeps every earlier raiser's
    // mirror write visible to the tick too, whichever raiser it sees last.
    needsRepaint.exchange (true, std::memory_order_release);
}

void QuarimelAudioProcessorEditor::parameterGestureChanged (int, bool)
{
}

// The acquire pairs with the release exchange in parameterValueChanged, so the mirrors' writes are
// visible before repaint. Any number of changes between two ticks give one repaint.
void QuarimelAudioProcessorEditor::timerCallback()
{
    bool requested = true;

    if (needsRepaint.compare_exchange_strong (requested, false, std::memory_order_acquire, std::memory_order_relaxed))
        repaint();
}
