#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{

struct ArtBundle;

/** A text button drawn from the "button" strip (frames: 0 normal, 1 down or on, 2 hover), labelled
    with a frame of the "words" strip or with its text in glyphs. Without the strip it draws as
    JUCE's text button. Message thread only.
*/
class ArtButton : public juce::TextButton
{
public:
    /** A button whose text, component name, title and description are `buttonText`. */
    explicit ArtButton (const juce::String& buttonText);
    ~ArtButton() override;

    /** Draws from `bundle` from now on (null: JUCE's drawing); repaints. Not owned. */
    void setArt (const ArtBundle* bundle);

    /** Labels the button with frame `index` of the `count` frames of the "words" strip (a negative
        index or a count of 0: the text instead); repaints.
    */
    void setWord (int index, int count);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const ArtBundle* art = nullptr;
    int wordIndex = -1;
    int wordCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtButton)
};

} // namespace rk
