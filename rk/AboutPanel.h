#pragma once

#include "rk/EditorBase.h"

namespace rk
{
/**
    The panel a click on the logo badge opens over the whole editor: product name, version, a credit
    line, a button that opens the maker's web site in the default browser, and Close, which only hides
    the panel. Opaque, so while it is shown the editor's controls cannot be reached.

    It draws its buttons through its own art-less look-and-feel. The editor creates it on first use,
    gives it its whole bounds and keeps it until the editor goes. Message thread.
*/
class EditorBase::AboutPanel : public juce::Component
{
public:
    AboutPanel();

    /** Detaches the panel's look-and-feel before its members go. */
    ~AboutPanel() override;

    /** Ink everywhere, with a 3-pixel rust strip across the top. */
    void paint (juce::Graphics& g) override;

    /** Lays the five items out as a centred column at most 300 pixels wide, 166 pixels high. */
    void resized() override;

private:
    LookAndFeel lookAndFeel;
    juce::Label nameLabel, versionLabel, creditLabel;
    juce::TextButton siteButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
} // namespace rk
