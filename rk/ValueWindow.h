#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{

struct ArtBundle;

/** A small read-out window: a short text drawn with the glyph strip over the "bezel" art, or over
    a drawn rounded box when there is neither bezel nor panel art.

    It speaks its text to assistive technology as "title: spoken form" and announces every change.
    Visibility is the owner's business. Message thread only.
*/
class ValueWindow : public juce::Component
{
public:
    /** An empty window titled `title`; its description stays empty until the first setText. */
    explicit ValueWindow (const juce::String& title);
    ~ValueWindow() override;

    /** Draws from `bundle` from now on (null: vector background and font text); repaints. Not owned. */
    void setArt (const ArtBundle* bundle);

    /** Shows `newText`; `spoken` is what assistive technology reads instead (the text itself when
        empty). Does nothing when neither the text nor the resulting description changes; otherwise
        stores both, announces the change and repaints.
    */
    void setText (const juce::String& newText, const juce::String& spoken);

    /** Draws the text in the muted colour instead of cream; repaints only on a change. */
    void setDimmed (bool shouldBeDimmed);

    const juce::String& getText() const noexcept { return text; }
    bool isDimmed() const noexcept { return dimmed; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    /** Sends the value-changed accessibility event through the window's handler. */
    virtual void announceValueChange();

private:
    const ArtBundle* art = nullptr;
    juce::String text;
    // Height of the text as a fraction of the window's height.
    const float glyphHeight = 0.62f;
    bool dimmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueWindow)
};

/** The background shared by the value window and the lane: the bundle's "bezel" stretched over
    `bounds`; without a drawable bezel and without panel art (the panel carries the window), a
    dark rounded box with a one-pixel rule outline; with panel art and no bezel, nothing.
    `displayScale` picks the bezel's resolution. Message thread (painting).
*/
void drawWindowBackground (juce::Graphics& g, const ArtBundle* art, juce::Rectangle<float> bounds, float displayScale,
                           float cornerSize);

} // namespace rk
