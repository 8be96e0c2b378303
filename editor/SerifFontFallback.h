#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's title and labels ask for "Times New Roman". On Linux, JUCE matches family names
// literally (fontconfig's aliases play no part), so without that exact family the text would
// silently come out in a sans face. While an editor holds this object, and only where the
// family is missing, the default look resolves it to an installed metric-compatible serif.
class SerifFontFallback : private juce::LookAndFeel_V4
{
public:
    SerifFontFallback();
    ~SerifFontFallback() override;

    // The family actually used for `family` on this system.
    static juce::String resolveFamily (const juce::String& family);

private:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    juce::String substitute;
};
