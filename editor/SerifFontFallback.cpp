/*
 * Lets text that asks for the Times New Roman family render in a serif face where that family is
 * not installed. resolveFamily keeps it if installed, otherwise picks Liberation Serif, otherwise
 * the platform's default serif. The constructor installs this look as the default only when a
 * substitute is needed, and getTypefaceForFont then swaps the requested family for it.
 */
#include "SerifFontFallback.h"

namespace
{
const juce::String requestedFamily ("Times New Roman");
const juce::String metricCompatibleSerif ("Liberation Serif");
} // namespace

juce::String SerifFontFallback::resolveFamily (const juce::String& family)
{
    if (family != requestedFamily)
        return family;

    const auto installed = juce::Font::findAllTypefaceNames();

    if (installed.contains (requestedFamily))
        return requestedFamily;

    if (installed.contains (metricCompatibleSerif))
        return metricCompatibleSerif;

    return juce::Font::getDefaultSerifFontName();
}

SerifFontFallback::SerifFontFallback()
{
    if (const auto family = resolveFamily (requestedFamily); family != requestedFamily)
    {
        substitute = family;
        // Typefaces are cached by the family asked for; drop any face found without us.
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (this);
    }
}

SerifFontFallback::~SerifFontFallback()
{
    // Resets the default only if it is still this object, so a default installed later by other
    // code is left alone.
    if (substitute.isNotEmpty() && &juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

juce::Typeface::Ptr SerifFontFallback::getTypefaceForFont (const juce::Font& font)
{
    if (substitute.isEmpty() || font.getTypefaceName() != requestedFamily)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);

    juce::Font resolved (font);
    resolved.setTypefaceName (substitute);
    return juce::LookAndFeel_V4::getTypefaceForFont (resolved);
}
