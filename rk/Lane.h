#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace rk
{

struct ArtBundle;

/** One marker line of a lane: drawn across the lane's full height at `position` (0..1). */
struct LaneMarker
{
    float position = 0.0f;
    juce::Colour colour;
    /** Kept with the marker; not drawn. */
    juce::String label;
    bool visible = false;
};

/** A horizontal bar meter, filled from the left (or from the centre when `bipolar`), with up to
    four marker lines, over the same background as the value window.

    It describes its state to assistive technology as "title: spoken form" when given a spoken
    form, and never announces changes. Message thread only.
*/
class Lane : public juce::Component
{
public:
    static constexpr int numMarkers = 4;

    /** An empty lane titled `name`; its description stays empty until given a spoken form. */
    explicit Lane (const juce::String& name);
    ~Lane() override;

    /** Sets the fill (clamped to 0..1). A change below 0.002 without a spoken form is ignored;
        a non-empty spoken form updates the description (without a notification). Repaints.
    */
    void setValue (float newValue, const juce::String& spoken);

    /** Shows marker `index` (0..3, others ignored) at `position` (clamped to 0..1); repaints. */
    void setMarker (int index, float position, juce::Colour markerColour, const juce::String& label);

    /** Hides every marker and resets it to position 0, transparent, no label; repaints. */
    void clearMarkers();

    float getValue() const noexcept { return value; }
    const LaneMarker& getMarker (int index) const { return markers[(size_t) index]; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The editor's art bundle, or null for vector drawing; set by the owner. Not owned. */
    const ArtBundle* art = nullptr;
    /** Fill from the centre instead of from the left; set by the owner, seen at the next paint. */
    bool bipolar = false;
    /** Colour of the bar; set by the owner, seen at the next paint. */
    juce::Colour colour;

private:
    float value = 0.0f;
    std::array<LaneMarker, numMarkers> markers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lane)
};

} // namespace rk
