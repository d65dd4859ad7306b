#pragma once

#include "engine/CharrelProcessor.h"
#include "face/LayerNames.h"
#include "tests/face/FaceEditorProbe.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace face::test
{
/** Sets a parameter of the processor to a plain value, as a host would. */
inline void setPlainValue (CharrelProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A processor and the real editor on it at the design size, 560 x 560 (editor scale 1). The
    parameters are set before the editor opens, so it starts on that page with its mouth at rest. */
struct FaceUnderTest
{
    explicit FaceUnderTest (int page = 0, float drivePercent = 50.0f)
    {
        setPlainValue (processor, "page", (float) page);
        setPlainValue (processor, "drive", drivePercent);
        editor = std::make_unique<FaceEditorProbe> (processor);
        editor->setSize (560, 560);
    }

    ~FaceUnderTest() { editor.reset(); }

    CharrelProcessor processor;
    std::unique_ptr<FaceEditorProbe> editor;
};

/** One particle slot made alive at a design point with an age, a life and a size. */
inline void spawn (FaceParticle& particle, float x, float y, float age, float life, float size, float angle = 0.0f,
                   int layer = 0)
{
    particle = {};
    particle.x = x;
    particle.y = y;
    particle.age = age;
    particle.life = life;
    particle.size = size;
    particle.angle = angle;
    particle.layer = layer;
    particle.alive = true;
}

/** Every particle of the five pools dead, as a page change leaves them. */
inline void endAllParticles (FaceState& face)
{
    const auto end = [] (auto& pool)
    {
        for (auto& particle : pool)
            particle.alive = false;
    };
    end (face.sparks);
    end (face.drops);
    end (face.flashes);
    end (face.spatter);
    end (face.embers);
}

/** The design point of a layout entry. */
inline juce::Point<float> layoutPoint (FaceEditorProbe& editor, const juce::String& name)
{
    return editor.designRect (name).getPosition();
}

/** The face at rest on `page`, as it is from the first tick on: eyes open, pupils at their centre,
    the mouth where the constructor put it, nothing moving. */
inline void sceneAtRest (FaceEditorProbe& editor, int page)
{
    auto& face = editor.face;
    face.shownPage = face.dissolveFromPage = page;
    face.dissolveProgress = 1.0f;
    face.gazeWeight = 1.0f;
}

/** Rare played hot: warm, glowing, shaking, with the mouth between two frames, pupils looking up
    and to the right and a dozen embers over the coals. */
inline void sceneHotRare (FaceEditorProbe& editor)
{
    sceneAtRest (editor, 0);
    auto& face = editor.face;
    face.faceClock = 3.21f;
    face.levelSlow = 0.9f;
    face.levelFast = 0.8f;
    face.glow = 0.7f;
    face.warm = 0.8f;
    face.hitDecay = 0.25f;
    face.pupilX = 0.45f;
    face.pupilY = -0.3f;
    face.mouthPos = 0.63f;
    for (int i = 0; i < 12; ++i)
    {
        const auto spot = layoutPoint (editor, layerName ("emberSpot", 0, i * 3));
        spawn (face.embers[(size_t) i], spot.x, spot.y - 4.0f * (float) (i % 4), 0.1f + 0.13f * (float) i, 1.9f,
               1.0f + 0.1f * (float) (i % 5), 0.7f * (float) i);
    }
}

/** Medium with the valve dipping after a hit, smoke rising and three drops: one forming, two falling. */
inline void sceneMediumValveAndDrops (FaceEditorProbe& editor)
{
    sceneAtRest (editor, 1);
    auto& face = editor.face;
    face.faceClock = 5.4f;
    face.levelSlow = 0.7f;
    face.levelFast = 0.5f;
    face.glow = 0.4f;
    face.valveDip = 0.75f;
    face.hitFlash = 0.4f;
    face.hitDecay = 0.5f;
    face.smoke = 0.6f;
    face.smokePhase = 0.3f;
    face.pupilX = -0.5f;
    face.pupilY = 0.4f;
    face.mouthPos = 0.3f;
    spawn (face.drops[0], 0.0f, 0.0f, 0.2f, 1.0f, 1.0f, 0.0f, 1);
    spawn (face.drops[1], 0.0f, 0.0f, 0.6f, 1.0f, 1.2f, 0.0f, 5);
    spawn (face.drops[2], 0.0f, 0.0f, 0.93f, 1.0f, 0.9f, 0.0f, 9);
    for (int i = 0; i < 4; ++i)
    {
        const auto spot = layoutPoint (editor, layerName ("crackleSpot", 1, i * 9));
        spawn (face.flashes[(size_t) i], spot.x, spot.y, 0.05f + 0.07f * (float) i, 0.2f, 1.0f);
    }
}

/** Well at full level and Drive: flames, smoke, sparks of all four pictures flying from the
    transformer, crackle flashes (discs and rings) and spatter. */
inline void sceneWellFlamesSparks (FaceEditorProbe& editor)
{
    sceneAtRest (editor, 2);
    auto& face = editor.face;
    face.faceClock = 7.77f;
    face.levelSlow = 1.0f;
    face.levelFast = 0.9f;
    face.glow = 0.9f;
    face.smoke = 1.0f;
    face.smokePhase = 0.61f;
    face.hitDecay = 0.6f;
    face.mouthPos = 0.85f;
    const auto from = editor.designRect ("sparkFrom");
    for (int i = 0; i < 8; ++i)
        spawn (face.sparks[(size_t) i], from.getX() - 12.0f * (float) i, from.getY() + 9.0f * (float) (i % 3),
               0.08f * (float) i, 0.8f, 1.0f + 0.15f * (float) (i % 3), 0.9f * (float) i, i % 4);
    for (int i = 0; i < 6; ++i)
    {
        const auto spot = layoutPoint (editor, layerName ("crackleSpot", 2, i * 6));
        spawn (face.flashes[(size_t) i], spot.x, spot.y, 0.04f * (float) i, 0.2f, 1.1f);
    }
    for (int i = 0; i < 10; ++i)
        spawn (face.spatter[(size_t) i], 140.0f + 25.0f * (float) i, 330.0f - 6.0f * (float) (i % 4),
               0.05f + 0.05f * (float) i, 0.7f, 1.0f + 0.2f * (float) (i % 3));
}

/** The heaviest frame there is: Well hot with every slot of all five pools alive. */
inline void sceneWellAllPoolsBusy (FaceEditorProbe& editor)
{
    sceneWellFlamesSparks (editor);
    auto& face = editor.face;
    face.warm = 0.0f;
    const auto from = editor.designRect ("sparkFrom");
    for (int i = 0; i < (int) face.sparks.size(); ++i)
        spawn (face.sparks[(size_t) i], from.getX() - 9.0f * (float) i, from.getY() + 7.0f * (float) (i % 5),
               0.03f * (float) i, 0.8f, 1.2f, 0.4f * (float) i, i % 4);
    for (int i = 0; i < (int) face.flashes.size(); ++i)
    {
        const auto spot = layoutPoint (editor, layerName ("crackleSpot", 2, i));
        spawn (face.flashes[(size_t) i], spot.x, spot.y, 0.2f * (float) (i % 8) / 8.0f, 0.2f, 1.0f);
    }
    for (int i = 0; i < (int) face.spatter.size(); ++i)
        spawn (face.spatter[(size_t) i], 60.0f + 9.0f * (float) i, 300.0f + 5.0f * (float) (i % 7),
               0.02f + 0.01f * (float) i, 0.7f, 1.1f);
    for (int i = 0; i < (int) face.embers.size(); ++i)
    {
        const auto spot = layoutPoint (editor, layerName ("emberSpot", 2, i % 36));
        spawn (face.embers[(size_t) i], spot.x, spot.y, 0.05f + 0.04f * (float) i, 1.9f, 1.0f, 0.5f * (float) i);
    }
    // Well has no hanging drips, so its drops have no picture; they are walked all the same.
    for (int i = 0; i < (int) face.drops.size(); ++i)
        spawn (face.drops[(size_t) i], 0.0f, 0.0f, 0.15f * (float) i, 1.0f, 1.0f, 0.0f, i);
}

/** The frame between two ticks of a page change at 60 Hz: `from` whole, `to` breaking through the
    noise at progress 1/60 / 0.03. */
inline void sceneDissolve (FaceEditorProbe& editor, int from, int to)
{
    sceneAtRest (editor, to);
    editor.face.dissolveFromPage = from;
    editor.face.dissolveProgress = (1.0f / 60.0f) / 0.03f;
}

/** Scenes that between them show every page at rest, played and dissolving: what a session paints. */
inline const std::vector<std::function<void (FaceEditorProbe&)>>& sessionScenes()
{
    static const std::vector<std::function<void (FaceEditorProbe&)>> scenes{
        [] (FaceEditorProbe& e) { sceneAtRest (e, 0); },
        [] (FaceEditorProbe& e) { sceneAtRest (e, 1); },
        sceneHotRare,
        sceneMediumValveAndDrops,
        sceneWellAllPoolsBusy,
        [] (FaceEditorProbe& e) { sceneDissolve (e, 0, 1); },
        [] (FaceEditorProbe& e) { sceneDissolve (e, 1, 2); },
    };
    return scenes;
}

/** The editor's own paint alone, without its children, at editor scale 1 and display scale 1. */
inline juce::Image paintEditor (CharrelEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

/** The editor painted into a fresh image of its size times `scale`, through a context scaled by
    `scale` (so the art sees that display scale), children included: what the window shows. */
inline juce::Image renderWindow (juce::Component& editor, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                       juce::roundToInt ((float) editor.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paintEntireComponent (g, false);
    return image;
}
} // namespace face::test
