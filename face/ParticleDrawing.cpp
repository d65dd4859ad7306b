/*
 * Draws the moving parts of the face for one frame: embers, drips with their glints, falling
 * drops, smoke, flashes, spatter and sparks. The painters read `face` without changing it and work
 * out each particle's look from its age over its life, so the pools hold no drawing state.
 * Positions are in design pixels: discs, rings and sparks go through toScreen and scale by
 * `frame.s`, while layer pictures are handed on as design rectangles. Embers, flashes and spatter
 * draw either straight to `frameTarget` or through a clipped `frame.g`, so a change to their
 * shapes belongs in both branches.
 */
#include "face/CharrelEditor.h"

#include "face/LayerNames.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Page indices follow the order of pageWord, where Well is 2.
constexpr int wellPage = 2;

const juce::Colour emberYoung (255, 200, 90);
const juce::Colour emberOld (220, 60, 20);
const juce::Colour glintColour (255, 250, 225);
const juce::Colour flashColour (255, 238, 190);
const juce::Colour spatterColour (255, 230, 160);

/** A particle's progress through its life. */
float progressOf (const FaceParticle& particle) { return particle.age / particle.life; }

/** `colour` at an alpha kept inside 0..1. */
juce::Colour atAlpha (juce::Colour colour, float alpha) { return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }

// The square around a disc, in screen pixels. It serves both as the ellipse to fill and as the
// area to clip to, so the two agree.
juce::Rectangle<float> discBounds (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

void fillDisc (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (discBounds (centre, radius));
}
} // namespace

void CharrelEditor::paintEmbers (const PaintFrame& frame)
{
    for (const auto& ember : face.embers)
    {
        if (!ember.alive || ember.age <= 0.0f)
            continue;

        // A fast flicker (the angle is its phase) under an envelope that rises and falls over the life.
        const float t = progressOf (ember);
        // The flicker stays between 0.2 and 1.0, so an ember dims but does not blink out in
        // mid-life; the envelope is 0 at both ends, so it neither pops in nor cuts off.
        const float alpha = (std::sin (ember.age * 23.0f + ember.angle) * 0.4f + 0.6f) * std::sin (t * pi);
        const auto colour = emberYoung.interpolatedWith (emberOld, t);
        // The sway of up to 2 design pixels is added to the drawn position alone and never written
        // back to `ember.x`, so it cannot build up from frame to frame.
        const auto centre =
            toScreen ({ ember.x + 2.0f * std::sin (ember.age * 4.0f + ember.angle), ember.y, 0.0f, 0.0f })
                .getPosition();
        const float radius = ember.size * 1.1f * frame.s;
        if (frameTarget != nullptr)
        {
            // The halo goes down first, at a quarter of the alpha, so that the core lies on top of
            // it.
            frameTarget->fillEllipse (discBounds (centre, 2.5f * radius), atAlpha (colour, alpha * 0.25f));
            frameTarget->fillEllipse (discBounds (centre, radius), atAlpha (colour, alpha));
            continue;
        }
        // The area is that of the halo, the larger disc; the core's bounds would cut the halo off.
        paintClipped (frame.g, discBounds (centre, 2.5f * radius),
                      [&]
                      {
                          frame.g.setColour (atAlpha (colour, alpha * 0.25f));
                          fillDisc (frame.g, centre, 2.5f * radius);
                          frame.g.setColour (atAlpha (colour, alpha));
                          fillDisc (frame.g, centre, radius);
                      });
    }
}

void CharrelEditor::paintHangingDrips (const PaintFrame& frame)
{
    if (frame.page == wellPage || face.levelSlow <= 0.0f)
        return;

    const float d = currentDrive();
    // With d = 1 and a level of 1 the swing is 0.28, so a wobble of 1 makes the drip 1.28 times
    // its designed height. Only the height changes: the top edge stays where the drip hangs.
    const float swing = (d * 0.2f + 0.08f) * face.levelSlow;
    const int count = face.dripCount[(size_t) frame.page];
    for (int k = 0; k < count; ++k)
    {
        const auto& name = layerName ("drip", frame.page, k);
        auto* drip = findLayer (name);
        if (drip == nullptr)
            continue;

        // The drip hangs longer with the level and Drive, and sways slowly.
        const auto r = designRect (name);
        const float h = juce::jmax (
            0.0f, r.getHeight() * (1.0f + swing * (0.6f + 0.4f * faceWobble (2.9f * (float) k + 0.7f, 1.7f))));
        const auto& behind = layerName ("dripBehind", frame.page, k);
        // Drawn before the drip, so the drip covers it, and at its own designed size whatever the
        // drip's stretch.
        drawStillLayer (frame.g, findLayer (behind), designRect (behind), 1.0f, frame.ds);
        drawLayer (frame.g, drip, r.withHeight (h), 1.0f, frame.ds);

        // Once every 2.3 s of face clock a glint slides down the drip; the drips are staggered.
        const double phase = face.faceClock / 2.3f + 0.37f * (float) k;
        // The fraction of the cycle, from 0 up to 1, with each drip 0.37 of a cycle ahead of the
        // one before. The glint shows while it is below 0.45, about 1 s of the 2.3 s.
        const auto u = (float) (phase - std::floor (phase));
        if (u >= 0.45f)
            continue;

        const float v = u / 0.45f;
        const float glint = 0.9f * frame.s;
        // The path is measured on the stretched height `h`, from 25 % to 85 % of the way down, so
        // the glint keeps its place on the drip as that lengthens.
        const auto centre =
            toScreen ({ r.getX() + 0.38f * r.getWidth(), r.getY() + (0.25f + 0.6f * v) * h, 0.0f, 0.0f }).getPosition();
        // Unlike the embers, the glint is drawn through `frame.g` even when there is a
        // `frameTarget`, so the target is told of the area first.
        const auto glintArea = juce::Rectangle<float> (1.4f * glint, 2.2f * glint).withCentre (centre);
        if (frameTarget != nullptr)
            frameTarget->markDrawn (glintArea);
        paintClipped (frame.g, glintArea,
                      [&]
                      {
                          frame.g.setColour (atAlpha (glintColour, std::sin (v * pi) * (face.levelSlow * 0.85f)));
                          frame.g.fillEllipse (glintArea);
                      });
    }
}

void CharrelEditor::paintFallingDrops (const PaintFrame& frame)
{
    for (const auto& drop : face.drops)
    {
        if (!drop.alive || drop.layer < 0)
            continue;

        // The drop takes the picture of the hanging drip it falls from.
        const auto& name = layerName ("drip", frame.page, drop.layer);
        auto* picture = findLayer (name);
        if (picture == nullptr)
            continue;

        const auto r = designRect (name);
        const float p = progressOf (drop);
        // Forming it swells to 1.45 times the drip's height; falling it shrinks to half its size.
        const float fall = p < 0.35f ? 0.0f : (p - 0.35f) / 0.65f;
        const float heightFactor = p < 0.35f ? 1.0f + 0.45f * p / 0.35f : 1.2f;
        const float e = 1.0f - 0.5f * fall;
        const float hh = r.getHeight() * heightFactor;
        // While the drop forms, `e` is 1 and the top edge stays at the drip's, so it swells
        // downwards. Falling, it shrinks about its centre and drops by the square of `fall`: 14.5
        // design pixels halfway and 58 at the end, times its size. The 58 must match
        // `dropFallPerSize` in the emitters, which place the splash by it.
        const juce::Rectangle<float> rect (r.getX() + (r.getWidth() - e * r.getWidth()) / 2.0f,
                                           r.getY() + 58.0f * fall * fall * drop.size + (hh - e * hh) / 2.0f,
                                           e * r.getWidth(), e * hh);
        // Opaque for the first 80 % of the fall, then fading to 0 at the end: at a fall of 0.9 it
        // is 0.5.
        const float opacity = fall < 0.8f ? 1.0f : 1.0f - (fall - 0.8f) / 0.2f;
        drawLayer (frame.g, picture, rect, opacity, frame.ds);
    }
}

void CharrelEditor::paintSmoke (const PaintFrame& frame)
{
    if (frame.page == 0)
        return;

    // The first missing layer ends the loop, so a page's smoke layers must be numbered from 0
    // without a gap.
    for (int n = 0;; ++n)
    {
        const auto& name = layerName ("smoke", frame.page, n);
        auto* smoke = findLayer (name);
        if (smoke == nullptr)
            break;

        const auto r = designRect (name);
        // The still wisp of the page at rest, fading as the moving smoke comes up.
        if (face.smoke < 1.0f)
            drawStillLayer (frame.g, smoke, r, 1.0f - face.smoke, frame.ds);
        if (face.smoke <= 0.0f)
            continue;

        // Three puffs a third of a cycle apart rise 40 design pixels, grow by 35 % and swing sideways.
        for (int j = 0; j < 3; ++j)
        {
            // Taking the fraction wraps the puff back to its start; the 0.37 keeps a page's wisps
            // from rising in step.
            const float cycle = (float) j / 3.0f + face.smokePhase + 0.37f * (float) n;
            const float phi = cycle - std::floor (cycle);
            const float growth = 1.0f + 0.35f * phi;
            const juce::Rectangle<float> puff (r.getX() + (r.getWidth() - growth * r.getWidth()) / 2.0f
                                                   + 3.5f * std::sin (2.0f * (float) n + 8.16814f * phi),
                                               r.getY() + (r.getHeight() - growth * r.getHeight()) / 2.0f - 40.0f * phi,
                                               growth * r.getWidth(), growth * r.getHeight());
            // The opacity is 0 at both ends of the cycle, which hides the jump back down and the
            // break in the sideways swing. It peaks at phi = 0.2, where 1 x 0.8 x 1.2 gives 0.96
            // at full smoke.
            drawLayer (frame.g, smoke, puff, juce::jmin (phi / 0.2f, 1.0f) * (1.0f - phi) * face.smoke * 1.2f,
                       frame.ds);
        }
    }
}

void CharrelEditor::paintFlashes (const PaintFrame& frame)
{
    for (const auto& flash : face.flashes)
    {
        if (!flash.alive)
            continue;

        const auto centre = toScreen ({ flash.x, flash.y, 0.0f, 0.0f }).getPosition();
        const float radius = flash.size * 3.0f * frame.s;
        const float p = progressOf (flash);
        if (frameTarget != nullptr)
        {
            if (p < 0.6f)
                frameTarget->fillEllipse (discBounds (centre, (0.3f + 0.7f * p / 0.6f) * radius),
                                          atAlpha (flashColour, 0.85f));
            else
            {
                // The ring starts at the radius the disc ended with, so the change of shape has no
                // jump. The spatter's delay in the emitters is the same 0.6 of the flash's life,
                // so droplets leave as the ring opens.
                const float q = (p - 0.6f) / 0.4f;
                const float ring = (1.0f + 1.3f * q) * radius;
                frameTarget->drawCircle ({ centre.x - ring, centre.y - ring, 2.0f * ring, 2.0f * ring }, 0.6f * frame.s,
                                         atAlpha (flashColour, (1.0f - q) * 0.8f));
            }
            continue;
        }
        // The ring's widest radius is 2.3 R, and the extra `frame.s` leaves room for the outer
        // half of its stroke, 0.3 x `frame.s`.
        paintClipped (frame.g, discBounds (centre, 2.3f * radius + frame.s),
                      [&]
                      {
                          if (p < 0.6f)
                          {
                              // A disc swelling from 0.3 R to R...
                              frame.g.setColour (atAlpha (flashColour, 0.85f));
                              fillDisc (frame.g, centre, (0.3f + 0.7f * p / 0.6f) * radius);
                              return;
                          }

                          // ...then a ring spreading to 2.3 R as it fades.
                          const float q = (p - 0.6f) / 0.4f;
                          const float ring = (1.0f + 1.3f * q) * radius;
                          frame.g.setColour (atAlpha (flashColour, (1.0f - q) * 0.8f));
                          frame.g.drawEllipse (centre.x - ring, centre.y - ring, 2.0f * ring, 2.0f * ring,
                                               0.6f * frame.s);
                      });
    }
}

void CharrelEditor::paintSpatter (const PaintFrame& frame)
{
    for (const auto& droplet : face.spatter)
    {
        // Droplets are emitted with a negative age and wait out their flash; drawn sooner, they
        // would sit on it as still dots.
        if (!droplet.alive || droplet.age <= 0.0f)
            continue;

        const auto centre = toScreen ({ droplet.x, droplet.y, 0.0f, 0.0f }).getPosition();
        const float radius = droplet.size * 0.9f * frame.s;
        // The square root holds the brightness up until late: with a quarter of the life left,
        // alpha is still 0.45. The floor of 0 keeps an age past the life from giving the root of a
        // negative number.
        const auto colour = atAlpha (spatterColour, std::sqrt (juce::jmax (0.0f, 1.0f - progressOf (droplet))) * 0.9f);
        if (frameTarget != nullptr)
        {
            frameTarget->fillEllipse (discBounds (centre, radius), colour);
            continue;
        }
        paintClipped (frame.g, discBounds (centre, radius),
                      [&]
                      {
                          frame.g.setColour (colour);
                          fillDisc (frame.g, centre, radius);
                      });
    }
}

void CharrelEditor::paintSparks (const PaintFrame& frame)
{
    for (const auto& spark : face.sparks)
    {
        if (!spark.alive || spark.layer < 0)
            continue;

        const auto& name = layerName ("spark", noPage, spark.layer);
        auto* picture = findLayer (name);
        const auto size = designRect (name);
        if (picture == nullptr || size.getWidth() <= 0.0f || size.getHeight() <= 0.0f)
            continue;

        const auto centre = toScreen ({ spark.x, spark.y, 0.0f, 0.0f }).getPosition();
        // The picture's designed size in screen pixels, times the spark's own size. A 6 by 8 area
        // has a half diagonal of 5, the radius tested against the clip below, which holds for any
        // angle and saves the turned drawing of sparks out of sight.
        const auto area =
            juce::Rectangle<float> (size.getWidth() * frame.s * spark.size, size.getHeight() * frame.s * spark.size)
                .withCentre (centre);
        // Turned about its centre, it stays inside the circle through its corners.
        if (clippedAway (frame.g, discBounds (centre, 0.5f * std::hypot (area.getWidth(), area.getHeight()))))
            continue;

        // Opaque for the first half of its life, then fading out.
        drawTransformed (frame.g, *picture, area, juce::AffineTransform::rotation (spark.angle, centre.x, centre.y),
                         frame.ds, juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - progressOf (spark))));
    }
}
