/*
 * Builds a centred credits panel from three labels and two buttons, all set up in the constructor
 * and positioned only in resized(). The children are members, so the panel adds them by reference
 * and they live exactly as long as it does. Close hides the panel instead of deleting it, which
 * lets the same object be shown again.
 */
#include "rk/AboutPanel.h"

#include "rk/Colours.h"
#include "rk/Fonts.h"
#include "rk/FrameworkSettings.h"

namespace rk
{
namespace
{
void setUpLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centred);
}
} // namespace

EditorBase::AboutPanel::AboutPanel() : siteButton (makerSiteHost), closeButton ("Close")
{
    setOpaque (true);
    // The children get no look-and-feel of their own, so they find this one through their parent.
    setLookAndFeel (&lookAndFeel);

    setUpLabel (nameLabel, productName, boldFont (26.0f), colours::cream);
    setUpLabel (versionLabel, juce::String ("Version ") + versionText, plainFont (13.0f), colours::muted);
    setUpLabel (creditLabel, juce::String ("Free, from ") + makerName + ".", plainFont (14.0f), colours::muted);

    for (auto* label : { &nameLabel, &versionLabel, &creditLabel })
        addAndMakeVisible (*label);

    closeButton.onClick = [this] { setVisible (false); };

    // The one address this button may open is fixed at build time; a browser that cannot be
    // started is silently ignored.
    siteButton.onClick = [] { juce::URL (makerSiteAddress).launchInDefaultBrowser(); };

    siteButton.setTitle (juce::String ("Open ") + makerSiteHost);
    addAndMakeVisible (siteButton);
    addAndMakeVisible (closeButton);
}

// JUCE asserts when a look-and-feel is destroyed while a component still uses it, and this one is
// a member of the component using it.
EditorBase::AboutPanel::~AboutPanel() { setLookAndFeel (nullptr); }

void EditorBase::AboutPanel::paint (juce::Graphics& g)
{
    constexpr int stripHeight = 3;

    g.fillAll (colours::ink);
    g.setColour (colours::rust);
    g.fillRect (0, 0, getWidth(), juce::jmin (stripHeight, getHeight()));
}

void EditorBase::AboutPanel::resized()
{
    constexpr int columnWidth = 300, sideMargin = 12, blockHeight = 166;

    const auto bounds = getLocalBounds();
    const int width = juce::jmin (columnWidth, bounds.getWidth() - 2 * sideMargin);
    const int left = bounds.getX() + (bounds.getWidth() - width) / 2;
    // In a 500 x 300 panel, width is 300, left 100 and top 67, so Close ends at 67 + 138 + 28 =
    // 233. blockHeight has to follow any change to the offsets below.
    const int top = bounds.getY() + (bounds.getHeight() - blockHeight) / 2;

    // Three text lines flush under each other, a 12-pixel gap, then the two buttons 4 pixels apart.
    nameLabel.setBounds (left, top, width, 38);
    versionLabel.setBounds (left, top + 38, width, 28);
    creditLabel.setBounds (left, top + 66, width, 28);
    siteButton.setBounds (left, top + 106, width, 28);
    closeButton.setBounds (left, top + 138, width, 28);
}
} // namespace rk
