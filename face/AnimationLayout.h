#pragma once

#include "face/FaceState.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

/** The layout rectangles the animation tick reads, in design pixels, indexed by page (0 Rare,
    1 Medium, 2 Well). The art does not change while an editor lives, so they are looked up once when
    the editor is built and the tick reads them here without building a name each time.
*/
struct AnimationLayout
{
    /** "eye" + page word + 0 and 1: the two eyes, for the pupils' aim and the eyes' repaint. */
    std::array<std::array<juce::Rectangle<float>, 2>, 3> eyes{};
    /** "sparkFrom": sparks start on its diagonal. */
    juce::Rectangle<float> sparkFrom;
    /** Top-left corners of "crackleSpot" + page word + n, for n below the page's count. */
    std::array<std::vector<juce::Point<float>>, 3> crackleSpots;
    /** Top-left corners of "emberSpot" + page word + n, for n below the page's count. */
    std::array<std::vector<juce::Point<float>>, 3> emberSpots;
    /** "drip" + page word + n, for n below the page's drip count. */
    std::array<std::vector<juce::Rectangle<float>>, 3> drips;

    /** Looks every entry up through `rectOf` (a layout name to its design rectangle, (0, 0, 0, 0)
        when the art has none), as far as the counts of `face` go. Message thread. */
    static AnimationLayout lookUp (const std::function<juce::Rectangle<float> (const juce::String&)>& rectOf,
                                   const FaceState& face);

    /** Crackle spot n of a page; the origin beyond the looked-up count. */
    juce::Point<float> crackleSpot (int page, int n) const noexcept { return entry (crackleSpots, page, n); }
    /** Ember spot n of a page; the origin beyond the looked-up count. */
    juce::Point<float> emberSpot (int page, int n) const noexcept { return entry (emberSpots, page, n); }
    /** Hanging drip n of a page; (0, 0, 0, 0) beyond the looked-up count. */
    juce::Rectangle<float> drip (int page, int n) const noexcept { return entry (drips, page, n); }

private:
    template <typename Entry>
    static Entry entry (const std::array<std::vector<Entry>, 3>& byPage, int page, int n) noexcept
    {
        if (page < 0 || page >= (int) byPage.size())
            return {};
        const auto& entries = byPage[(size_t) page];
        return n >= 0 && n < (int) entries.size() ? entries[(size_t) n] : Entry{};
    }
};
