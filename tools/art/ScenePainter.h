#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the face in design pixels: the whole page drawings and every separate layer.

    Each part of the character is drawn by one function, and the page drawings call the same
    functions in their stacking order, so a separate layer is, pixel for pixel, the part it
    replaces in the page. Every function draws into a context whose transform maps design pixels
    to the image being made; nothing here depends on the output scale except through that
    transform, so each scale is drawn afresh from vectors. Random texture is seeded per part and
    page, so two drawings of the same part are identical.
*/
namespace ScenePainter
{
/** What the page drawing leaves out: the patches that lie under moving layers are drawn this way. */
struct Omit
{
    bool transformer = false;
    bool cable = false;
    bool mouth = false;
    int drip = -1;
};

/** The whole scene of a page (0 Rare, 1 Medium, 2 Well) at rest, less what `omit` names. */
void drawScene (juce::Graphics& g, int page, const Omit& omit = {});

void drawCoalGlow (juce::Graphics& g, int page, int variant);
void drawGlisten (juce::Graphics& g, int page, int variant);
void drawIndicatorGlow (juce::Graphics& g, int page);
void drawValveHot (juce::Graphics& g, int page);
void drawValveDim (juce::Graphics& g, int page);
void drawTransformer (juce::Graphics& g, int page);
void drawCable (juce::Graphics& g, int page);
void drawCone (juce::Graphics& g, int page);
void drawFlap (juce::Graphics& g, int page, int index);
void drawEye (juce::Graphics& g, int page, int index);
void drawPupil (juce::Graphics& g, int page, int index);
/** The lips of one mouth frame, from closed (frame 0) to wide open. A frame image lays them over a
    patch of the page without its mouth, cut by `drawMouthPatchMask`, which hides the page's own
    closed mouth wherever the frame is drawn. */
void drawMouthFrame (juce::Graphics& g, int page, int frame);
/** The soft alpha of the mouth frames' patch: opaque over the closed mouth, fading out around it. */
void drawMouthPatchMask (juce::Graphics& g);
/** The warmth of a mouth frame on Rare: the inside glowing and the lips hot. Its image lays this
    over the warm glow cut by the patch mask, which the frame's patch hides. */
void drawMouthWarm (juce::Graphics& g, int frame);
void drawWarmGlow (juce::Graphics& g);
void drawDrip (juce::Graphics& g, int page, int index);
void drawSmoke (juce::Graphics& g, int page, int index);
void drawFlame (juce::Graphics& g, int index);
void drawSpark (juce::Graphics& g, int index);
/** The turning insert of the Drive knob (`small` false) or the Blend knob, pointer at twelve o'clock. */
void drawKnobInsert (juce::Graphics& g, bool small);
void drawLogo (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace ScenePainter
