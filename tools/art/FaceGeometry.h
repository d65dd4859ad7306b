#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/** Where everything on the face sits, in design pixels of the 560 by 560 canvas (x right, y down).

    This is the one place that knows the face's geometry: the layout document is written from it
    and every picture is drawn from it, so the manifest and the pixels always agree. The three
    pages show the same character in the same pose, so most places are shared by all pages; the
    page-only parts (drips, smoke, flames, the warm glow) are listed per page.
*/
namespace FaceGeometry
{
constexpr float designSize = 560.0f;
constexpr int pageCount = 3;

/** The page words, index 0 Rare, 1 Medium, 2 Well. */
const char* pageWord (int page);

/** One layout entry: a rectangle, or a point when `point` is set (written with zero size). */
struct Entry
{
    std::string name;
    juce::Rectangle<float> rect;
    bool point = false;
    bool integral = false; ///< written as whole numbers ("content" and "logo")
};

/** Every layout entry of the manifest, in the order they are written. */
std::vector<Entry> layoutEntries();

// The character and its surroundings -------------------------------------------------------------

const juce::Rectangle<float> body{ 30.0f, 76.0f, 524.0f, 318.0f };
constexpr float bodyCorner = 30.0f;
const juce::Rectangle<float> wordBoard{ 24.0f, 468.0f, 470.0f, 62.0f };
const juce::Rectangle<float> fireBox{ 14.0f, 402.0f, 532.0f, 66.0f };
const juce::Rectangle<float> coalBed{ 26.0f, 406.0f, 508.0f, 60.0f };

const juce::Rectangle<float> knob{ 234.0f, 89.31f, 71.45f, 71.45f };
const juce::Rectangle<float> blend{ 329.12f, 254.55f, 35.73f, 35.73f };
const juce::Rectangle<float> logo{ 510.0f, 510.0f, 44.0f, 44.0f };

/** The hit rectangles of the three page words, by page. */
juce::Rectangle<float> wordHit (int page);

const juce::Rectangle<float> indicator{ 324.0f, 104.0f, 20.0f, 20.0f };
const juce::Rectangle<float> valve{ 352.0f, 8.0f, 42.0f, 84.0f };
const juce::Rectangle<float> transformer{ 414.0f, 26.0f, 92.0f, 58.0f };
const juce::Point<float> cableRoot{ 468.0f, 82.0f };
const juce::Point<float> cableFar{ 470.0f, 240.0f };
const juce::Rectangle<float> cable{ 456.0f, 76.0f, 46.0f, 172.0f };
const juce::Rectangle<float> behind{ 406.0f, 20.0f, 106.0f, 232.0f };

/** The cable as a centre line from the transformer (root) to its plug (far end). */
juce::Path cableCentreLine();
constexpr float cableThickness = 7.0f;

const juce::Point<float> coneCentre{ 500.72f, 300.97f };
constexpr float coneRadius = 44.0f;
constexpr float coneRingRadius = 50.5f;
juce::Rectangle<float> coneRect();

constexpr int flapCount = 6;
juce::Rectangle<float> flap (int index);
juce::Point<float> flapPivot (int index);

juce::Rectangle<float> eye (int index);
juce::Rectangle<float> eyeWhite (int index);
juce::Rectangle<float> pupil (int index);

const juce::Rectangle<float> mouth{ 91.99f, 190.24f, 155.41f, 116.56f };
constexpr int mouthFrameCount = 12;
/** The mouth's upper and lower lip lines for an opening of 0 (closed) to 1 (wide open). */
juce::Path mouthUpperLip (float opening);
juce::Path mouthLowerLip (float opening);
/** The inside of the mouth at that opening; empty when closed. */
juce::Path mouthOpening (float opening);

const juce::Rectangle<float> warm{ 30.0f, 76.0f, 374.0f, 318.0f };

const juce::Rectangle<float> coals{ 26.0f, 404.0f, 508.0f, 64.0f };
juce::Rectangle<float> glisten (int variant);

/** The number of hanging drips by page (none on Well). */
int dripCount (int page);
juce::Rectangle<float> drip (int page, int index);
juce::Rectangle<float> dripBehind (int page, int index);

/** The number of smoke wisps by page (none on Rare). */
int smokeCount (int page);
juce::Rectangle<float> smoke (int page, int index);

constexpr int flameCount = 3;
juce::Rectangle<float> flame (int index);
juce::Point<float> flameBase (int index);

constexpr int sparkCount = 4;
juce::Rectangle<float> spark (int index);
const juce::Rectangle<float> sparkFrom{ 474.26f, 179.52f, 16.08f, 31.26f };

constexpr int crackleSpotCount = 40;
constexpr int emberSpotCount = 36;
juce::Point<float> crackleSpot (int page, int index);
juce::Point<float> emberSpot (int page, int index);
} // namespace FaceGeometry
