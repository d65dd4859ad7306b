#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{

struct ArtBundle;

/** A combo box drawn as one frame of an art strip per item. In stepping mode a left press selects
    the next item (wrapping to the first) instead of opening the menu; otherwise, or without items,
    it behaves as an ordinary combo box. Without the art it draws as JUCE's combo box.

    Screen readers see JUCE's combo box, titled and described with the selector's name.
    Message thread only.
*/
class Selector : public juce::ComboBox
{
public:
    /** The mode in which every press steps to the next item. */
    static constexpr int steppingMode = 1;

    /** A selector named `name` (title and description; the component name stays empty) in `mode`:
        `steppingMode`, or any other value for the ordinary menu.
    */
    Selector (const juce::String& name, int mode);
    ~Selector() override;

    /** Draws the items from frames of the image `name` in `bundle` (not owned). The box's own text
        is hidden while that image is present and shown in cream otherwise. Repaints.
    */
    void setArt (const ArtBundle* bundle, const juce::String& name);

    /** True when a bundle is set and it holds the strip image. */
    bool hasArt() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    const ArtBundle* art = nullptr;
    juce::String artName{ "selector" };
    int mode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};

} // namespace rk
