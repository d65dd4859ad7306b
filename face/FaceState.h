#pragma once

#include "face/FaceParticle.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Everything of the face that moves, in one plain record held by the editor.

    Created with the values below; the editor's constructor then sets the page, drive, mouth and
    block-counter starting values, the art counts and the dissolve images. Afterwards only the
    animation tick writes it (and the painter redraws `dissolveMask` during a dissolve). Message
    thread only, so nothing here is locked.
*/
struct FaceState
{
    /** `blockCounter` as the previous tick saw it. */
    int lastBlockCounter = 0;
    /** Consecutive ticks without a new block, and the seconds they took. */
    int idleTicks = 0;
    float secondsWithoutBlock = 0.0f;
    /** The audio has stopped: more than 6 ticks, and more than twice the last block's length,
        without a block. Set from the editor's opening until the first block arrives. */
    bool audioStopped = false;
    /** The clock at the previous tick, in ms; 0 before the first tick. */
    double lastTickMs = 0.0;
    /** Animation clock in seconds; runs only while the face is active. A double, so that after
        weeks of playing a tick still moves it by its own length. */
    double faceClock = 0.0;
    /** Slow and fast peak followers of the output level, 0..1 over -48..0 dB. */
    float levelSlow = 0.0f;
    float levelFast = 0.0f;
    /** Smoothed output level in dB, for telling hits. */
    float smoothedDb = -100.0f;
    float glow = 0.0f;
    /** Rare's warmth, 0..1. */
    float warm = 0.0f;
    /** Medium's valve dimming, 0..1. */
    float valveDip = 0.0f;
    float gridSmoothed = 0.0f;
    /** 1 on a hit, decaying fast (the valve). */
    float hitFlash = 0.0f;
    /** How far the painter moves the pupils toward the pointer; 1 from the first tick on. */
    float gazeWeight = 0.0f;
    /** Pupil offset toward the pointer, inside the unit disc. */
    float pupilX = 0.0f, pupilY = 0.0f;
    /** The pupil offset and gaze weight of the last repaint that covered the eyes. */
    float paintedPupilX = 0.0f, paintedPupilY = 0.0f;
    float paintedGazeWeight = 0.0f;
    /** 1 on a hit, decaying slowly (the mouth and the pupils). */
    float hitDecay = 0.0f;
    /** Mouth spring: 0..1 spans the mouth frames. */
    float mouthPos = 0.0f;
    /** Per second. */
    float mouthVel = 0.0f;
    /** `mouthPos` at the last full repaint. */
    float paintedMouthPos = 0.0f;
    /** Number of mouth frames, one count for every page. */
    int mouthFrameCount = 0;
    float smoke = 0.0f;
    /** Smoke rise phase, 0..1000. */
    float smokePhase = 0.0f;
    /** Emitter accumulators, in particles. */
    float sparkAcc = 0.0f, dropAcc = 0.0f, flashAcc = 0.0f, emberAcc = 0.0f;
    /** Spot points and hanging drips, by page (Rare, Medium, Well). */
    std::array<int, 3> crackleSpotCount{}, emberSpotCount{}, dripCount{};
    /** Drive (0..1) as the previous tick saw it. */
    float lastDrive = 0.0f;
    /** `warm` at the last full repaint. */
    float paintedWarm = 0.0f;
    /** The previous tick's verdict on whether the face is animating. */
    bool lastAnimating = false;
    /** The page the face draws, and the page a running dissolve started from (0 Rare, 1 Medium,
        2 Well). */
    int shownPage = 0;
    int dissolveFromPage = 0;
    /** 1 when no dissolve runs. */
    float dissolveProgress = 1.0f;
    /** 140 x 140 single-channel images: the value noise, built once, and the mask a dissolve
        rewrites on every paint. Null without the face art. */
    juce::Image dissolveNoise, dissolveMask;
    std::array<FaceParticle, 24> sparks{};
    std::array<FaceParticle, 6> drops{};
    std::array<FaceParticle, 24> flashes{};
    std::array<FaceParticle, 48> spatter{};
    std::array<FaceParticle, 40> embers{};
    /** The emitters' generator; its first 1130 values build the dissolve noise. */
    juce::Random random{ 3342 };
};
