#pragma once

#include "engine/CharrelProcessor.h"
#include "face/CharrelEditor.h"

#include <chrono>
#include <optional>
#include <thread>

namespace face::test
{
/** The real editor with its animation state, helpers and steps opened to the tests, a clock the
    test sets, and a pointer the test places (in screen coordinates; none until placed). */
class FaceEditorProbe : public CharrelEditor
{
public:
    explicit FaceEditorProbe (CharrelProcessor& processorToEdit) : CharrelEditor (processorToEdit) { usePointer(); }

    FaceEditorProbe (CharrelProcessor& processorToEdit, const rk::ArtSource& source)
        : CharrelEditor (processorToEdit, source)
    {
        usePointer();
    }

    double nowMs() const override { return clockMs; }

    /** The clock the next tick reads, in ms. */
    double clockMs = 1000.0;

    /** Waits (for at most 20 s) until the art the ticks asked for is decoded and handed over, as
        it is a moment after the window opens: a page change then shows at once. */
    void waitForArt()
    {
        for (int i = 0; i < 20000 && !artPreloader.adopt(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    /** Where the pointer is, in screen coordinates. */
    std::optional<juce::Point<float>> pointer;

    using CharrelEditor::animator;
    using CharrelEditor::artPreloader;
    using CharrelEditor::blendedPages;
    using CharrelEditor::blendKnob;
    using CharrelEditor::cachingStillLayers;
    using CharrelEditor::compositeInFrame;
    using CharrelEditor::compositeInWindow;
    using CharrelEditor::contentSquare;
    using CharrelEditor::currentDrive;
    using CharrelEditor::currentPage;
    using CharrelEditor::designRect;
    using CharrelEditor::dissolvedFaces;
    using CharrelEditor::dissolveFromFace;
    using CharrelEditor::drawLayer;
    using CharrelEditor::driveKnob;
    using CharrelEditor::face;
    using CharrelEditor::faceFrame;
    using CharrelEditor::findLayer;
    using CharrelEditor::findPageLayer;
    using CharrelEditor::forEachStillLayer;
    using CharrelEditor::fromFaceWhole;
    using CharrelEditor::hasDesignRect;
    using CharrelEditor::heatLight;
    using CharrelEditor::layerCache;
    using CharrelEditor::listPageArt;
    using CharrelEditor::pageAttachment;
    using CharrelEditor::pageDrawing;
    using CharrelEditor::pageSelector;
    using CharrelEditor::paintBackground;
    using CharrelEditor::paintFace;
    using CharrelEditor::PaintFrame;
    using CharrelEditor::paintMouth;
    using CharrelEditor::paintPageDrawing;
    using CharrelEditor::paintsOverLastFace;
    using CharrelEditor::paintsSoFar;
    using CharrelEditor::pointerSource;
    using CharrelEditor::prebuildStillLayers;
    using CharrelEditor::screenMask;
    using CharrelEditor::tick;
    using CharrelEditor::toFaceWhole;
    using CharrelEditor::toScreen;
    using CharrelEditor::updateParticles;
    using CharrelEditor::wordButtons;
    using rk::EditorBase::art;
    using rk::EditorBase::artCache;

private:
    /** Face mode only: the fallback leaves the pointer source empty. */
    void usePointer()
    {
        if (pointerSource)
            pointerSource = [this] { return pointer; };
    }
};
} // namespace face::test
