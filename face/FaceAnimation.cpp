#include "face/CharrelEditor.h"

#include "engine/CharrelProcessor.h"
#include "face/FaceTickValues.h"
#include "face/ParticleEmitters.h"
#include "face/ParticlePool.h"
#include "face/Wobble.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The face's followers are one-pole smoothers that move by 1 - exp(-dt / tau) per tick and snap
// small values to exactly 0, so that a face at rest stops repainting.

namespace
{
constexpr float firstTickSeconds = 1.0f / 60.0f;
constexpr double shortestTickSeconds = 0.001, longestTickSeconds = 0.1;
// Page dissolves run on tick time: two ticks at 60 Hz.
constexpr float dissolveSeconds = 0.03f;
// More ticks than this without a new audio block: the audio has stopped.
constexpr int idleAfterTicks = 6;
constexpr float silenceDb = -100.0f;
// The levels 0..1 span -48..0 dB.
constexpr float levelFloorDb = -48.0f;

/** The share of the way a follower with time constant `tau` seconds moves in `dt`. */
float follow (float dt, float tau) { return 1.0f - std::exp (-dt / tau); }

void snapToZeroBelow (float& value, float threshold)
{
    if (value < threshold)
        value = 0.0f;
}

//==============================================================================
float timeStep (FaceState& face, double nowMs)
{
    float dt = firstTickSeconds;
    if (face.lastTickMs > 0.0)
        dt = (float) juce::jlimit (shortestTickSeconds, longestTickSeconds, (nowMs - face.lastTickMs) * 0.001);
    face.lastTickMs = nowMs;
    return dt;
}

void advanceDissolve (FaceState& face, FaceTickValues& tick)
{
    if (tick.page != face.shownPage)
    {
        face.dissolveFromPage = face.shownPage;
        face.shownPage = tick.page;
        face.dissolveProgress = 0.0f;
    }
    tick.dissolving = face.dissolveProgress < 1.0f;
    if (tick.dissolving)
        face.dissolveProgress = std::min (1.0f, face.dissolveProgress + tick.dt / dissolveSeconds);
}

/** A published value that is not a finite number reads as silence (0). */
float finiteOrZero (float value) { return std::isfinite (value) ? value : 0.0f; }

/** Whether the audio has stopped: more than `idleAfterTicks` ticks, and more than twice the last
    block's length, without a new block (a long block can outlast several ticks). */
void judgeStopped (FaceState& face, const FaceTickValues& tick, bool newBlock, float lastBlockSeconds)
{
    if (newBlock)
    {
        face.idleTicks = 0;
        face.secondsWithoutBlock = 0.0f;
        face.audioStopped = false;
    }
    else if (!face.audioStopped) // once stopped, nothing counts on until the next block
    {
        if (face.idleTicks < INT_MAX)
            ++face.idleTicks;
        face.secondsWithoutBlock += tick.dt;
        face.audioStopped = face.idleTicks > idleAfterTicks && face.secondsWithoutBlock > 2.0f * lastBlockSeconds;
    }
}

void readAudio (FaceState& face, FaceTickValues& tick, CharrelProcessor& processor)
{
    // The peaks of every block since the previous tick, however short the blocks; a peak above 0
    // also proves a block came, should its count not be visible yet.
    const float peak = finiteOrZero (processor.outputPeak.take());
    const float gridPeak = finiteOrZero (processor.gridPeak.take());
    const int counter = processor.blockCounter.load (std::memory_order_relaxed);
    const bool newBlock = counter != face.lastBlockCounter || peak > 0.0f || gridPeak > 0.0f;
    face.lastBlockCounter = counter;

    judgeStopped (face, tick, newBlock, finiteOrZero (processor.blockSeconds.load (std::memory_order_relaxed)));
    tick.idle = face.audioStopped;
    tick.levelDb = silenceDb;
    tick.gridBlocking = 0.0f;
    if (tick.idle)
        return;

    // Between the blocks of a long buffer, the last block's values hold.
    const float level = std::max (peak, finiteOrZero (processor.outputLevel.load (std::memory_order_relaxed)));
    if (level > 0.0f)
        tick.levelDb = std::max (20.0f * std::log10 (level), silenceDb);
    tick.gridBlocking = std::max (gridPeak, finiteOrZero (processor.gridBlocking.load (std::memory_order_relaxed)));
}

void followLevel (FaceState& face, FaceTickValues& tick)
{
    tick.level01 = juce::jlimit (0.0f, 1.0f, (tick.levelDb - levelFloorDb) / -levelFloorDb);
    face.levelSlow = std::max (face.levelSlow * std::exp (-4.0f * tick.dt), tick.level01);
    face.levelFast = std::max (face.levelFast * std::exp (-tick.dt / 0.07f), tick.level01);
    snapToZeroBelow (face.levelSlow, 0.004f);
    snapToZeroBelow (face.levelFast, 0.004f);
}

void detectHit (FaceState& face, FaceTickValues& tick)
{
    tick.hit = tick.levelDb > -24.0f && tick.levelDb > face.smoothedDb + 6.0f;

    // Rises with 0.35 s, falls at most 30 dB/s and never below the level.
    if (tick.levelDb > face.smoothedDb)
        face.smoothedDb += follow (tick.dt, 0.35f) * (tick.levelDb - face.smoothedDb);
    else
        face.smoothedDb = std::max (face.smoothedDb - 30.0f * tick.dt, tick.levelDb);
}

void runClock (FaceState& face, FaceTickValues& tick)
{
    tick.active = face.levelSlow > 0.0f;
    if (tick.active)
        face.faceClock += tick.dt;
}

void followGlow (FaceState& face, const FaceTickValues& tick, float heat)
{
    const float target = std::sqrt (juce::jlimit (0.0f, 1.0f, heat)) * face.levelSlow;
    face.glow += follow (tick.dt, 0.06f) * (target - face.glow);
    if (face.glow < 0.004f && target == 0.0f)
        face.glow = 0.0f;
}

void followWarmth (FaceState& face, const FaceTickValues& tick, float thermalMemory)
{
    // Idle, Rare cools off over 4 s; playing, it shows the circuit's thermal state as it is.
    if (tick.idle)
        face.warm *= std::exp (-0.25f * tick.dt);
    else
        face.warm = thermalMemory;
    if (tick.page != facePage::rare)
        face.warm = 0.0f;
    snapToZeroBelow (face.warm, 0.01f);
}

/** 1 on a hit, then in the same tick a decay with time constant `tau` seconds. */
void pulseOnHit (float& pulse, const FaceTickValues& tick, float tau)
{
    if (tick.hit)
        pulse = 1.0f;
    pulse *= std::exp (-tick.dt / tau);
    snapToZeroBelow (pulse, 0.01f);
}

void followGrid (FaceState& face, const FaceTickValues& tick)
{
    const float grid = tick.gridBlocking;
    const float tau = grid > face.gridSmoothed ? 0.15f : 0.4f;
    face.gridSmoothed += follow (tick.dt, tau) * (grid - face.gridSmoothed);
    if (face.gridSmoothed < 0.001f && grid == 0.0f)
        face.gridSmoothed = 0.0f;

    // The valve on Medium dims when the grid blocks faster than its smoothed level follows.
    const float valveTarget = tick.page == facePage::medium && !tick.idle
                                  ? juce::jlimit (0.0f, 1.0f, 3.0f * (grid - face.gridSmoothed))
                                  : 0.0f;
    face.valveDip = std::max (face.valveDip * std::exp (-tick.dt / 0.07f), valveTarget);
    snapToZeroBelow (face.valveDip, 0.01f);
}

void springMouth (FaceState& face, const FaceTickValues& tick)
{
    const float hitOpening = tick.page == facePage::well ? 0.5f : 1.0f;
    const float target = wobble (face.faceClock, 3.3f, 9.0f) * face.levelSlow * 0.035f
                         + hitOpening * 0.35f * face.hitDecay + 0.8f * tick.drive01;

    // Sub-steps of at most 1/240 s keep the stiff spring stable; 24 at most, since dt <= 0.1 s.
    const int steps = std::max (1, (int) std::ceil (240.0f * tick.dt));
    const float h = tick.dt / (float) steps;
    for (int i = 0; i < steps; ++i)
    {
        face.mouthVel += ((target - face.mouthPos) * 260.0f - face.mouthVel * 22.0f) * h;
        face.mouthPos += face.mouthVel * h;
    }

    if (std::abs (target - face.mouthPos) < 0.0001f && std::abs (face.mouthVel) < 0.001f)
    {
        face.mouthPos = target;
        face.mouthVel = 0.0f;
    }
}

void followSmoke (FaceState& face, const FaceTickValues& tick)
{
    const float target = (tick.page == facePage::medium || tick.page == facePage::well) && tick.active ? 1.0f : 0.0f;
    face.smoke += (1.0f - std::exp (-2.0f * tick.dt)) * (target - face.smoke);
    if (target == 0.0f && face.smoke < 0.003f)
        face.smoke = 0.0f;
    face.smokePhase = std::fmod (face.smokePhase + (0.8f * tick.drive01 + 0.6f) * face.smoke * tick.dt / 3.2f, 1000.0f);
}
} // namespace

//==============================================================================
void CharrelEditor::tick()
{
    FaceTickValues tick;
    tick.dt = timeStep (face, nowMs());
    tick.page = currentPage();
    if (tick.page == face.shownPage)
        artWaitStartMs = -1.0;
    else if (!pageArtReady (tick.page))
        tick.page = face.shownPage;
    advanceDissolve (face, tick);
    readAudio (face, tick, processor);
    followLevel (face, tick);
    detectHit (face, tick);
    tick.drive01 = currentDrive();
    runClock (face, tick);
    followGlow (face, tick, finiteOrZero (processor.heat.load (std::memory_order_relaxed)));
    followWarmth (face, tick, finiteOrZero (processor.thermalMemory.load (std::memory_order_relaxed)));
    pulseOnHit (face.hitFlash, tick, 0.12f); // the valve's flash
    followGrid (face, tick);
    face.gazeWeight = 1.0f;
    followPointer (tick);
    pulseOnHit (face.hitDecay, tick, 0.3f); // slower, for the mouth and the pupils
    springMouth (face, tick);
    particleEmitters::emitSparks (face, animationLayout, tick,
                                  finiteOrZero (processor.slewBiteRate.load (std::memory_order_relaxed)));
    followSmoke (face, tick);
    particleEmitters::emitDrops (face, tick);
    particleEmitters::emitFlashes (face, animationLayout, tick);
    particleEmitters::emitEmbers (face, animationLayout, tick);
    if (!tick.dissolving)
        particleEmitters::splashDripEnds (face, animationLayout, tick);
    tick.anyAlive = updatePools (tick);
    const bool repainted = repaintChanges (tick); // and keeps this tick's verdict and drive for the next
    prebuildStillLayers();
    PixelBlock::letOldSparesGo();
    if (repainted)
        paintRepaintsNow();
}

void CharrelEditor::paintRepaintsNow()
{
    // The window paints a repaint at its next refresh, from a timer of its own. On a screen of
    // 60 Hz that timer and the tick's fall due in the same message and take turns going first:
    // each refresh that came first would find nothing to paint, the next one two ticks' worth,
    // and the face would show 30 frames a second. Painted here, each tick's repaint shows at
    // once; while the window still copies the last frame, the peer keeps it for its refresh.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

void CharrelEditor::followPointer (const FaceTickValues& tick)
{
    if (!pointerSource)
        return;

    const auto pointer = pointerSource();
    if (!pointer.has_value())
        return;

    // Aim at the midpoint of the two eyes (a missing eye counts as the design origin).
    const auto& eyes = animationLayout.eyes[(size_t) face.shownPage];
    const auto centre = (toScreen (eyes[0]).getCentre() + toScreen (eyes[1]).getCentre()) / 2.0f;
    const auto offset = getLocalPoint (nullptr, *pointer) - centre;

    // The pupils saturate over about 140 design pixels of pointer travel, and stay in the unit disc.
    const float reach = 140.0f * editorScale();
    float tx = std::tanh (offset.x / reach);
    float ty = std::tanh (offset.y / reach);
    const float length = std::hypot (tx, ty);
    if (length > 1.0f)
    {
        tx /= length;
        ty /= length;
    }

    const float share = follow (tick.dt, 0.05f);
    const float pupilX = face.pupilX + share * (tx - face.pupilX);
    const float pupilY = face.pupilY + share * (ty - face.pupilY);
    // The pupils hold while the editor is not showing. isShowing asks the X server whether the
    // window is minimised, a round trip each call, so it is asked only when they would move: once
    // they have settled on a still pointer, holding and following give the same values.
    if ((pupilX == face.pupilX && pupilY == face.pupilY) || !isShowing())
        return;
    face.pupilX = pupilX;
    face.pupilY = pupilY;
}

bool CharrelEditor::updatePools (const FaceTickValues& tick)
{
    const ParticleStep step{ tick.dt, tick.dissolving };
    const auto update = [this, &step] (auto& pool, PoolMotion motion)
    { return updateParticles (step, pool.data(), (int) pool.size(), motion.gravity, motion.drag); };

    // Every pool is updated, whatever the ones before it returned.
    bool anyAlive = update (face.sparks, poolMotion::sparks);
    anyAlive |= update (face.drops, poolMotion::drops);
    anyAlive |= update (face.flashes, poolMotion::flashes);
    anyAlive |= update (face.spatter, poolMotion::spatter);
    anyAlive |= update (face.embers, poolMotion::embers);
    return anyAlive;
}

bool CharrelEditor::updateParticles (const ParticleStep& step, FaceParticle* pool, int slotCount, float gravity,
                                     float drag)
{
    bool anyAlive = false;
    for (int i = 0; i < slotCount; ++i)
    {
        auto& p = pool[i];
        if (!p.alive)
            continue;

        p.age += step.dt;
        // A delayed particle waits where it is until its age reaches 0.
        if (p.age > 0.0f)
        {
            p.vy += gravity * step.dt;
            const float keep = std::exp (-drag * step.dt);
            p.vx *= keep;
            p.vy *= keep;
            p.x += p.vx * step.dt;
            p.y += p.vy * step.dt;
            p.angle += p.spin * step.dt;
        }
        p.alive = p.life > p.age && !step.dissolving;
        anyAlive = anyAlive || p.alive;
    }
    return anyAlive;
}

bool CharrelEditor::repaintChanges (const FaceTickValues& tick)
{
    const bool eyesMoved = std::hypot (face.pupilX - face.paintedPupilX, face.pupilY - face.paintedPupilY) > 0.0005f
                           || std::abs (face.gazeWeight - face.paintedGazeWeight) > 0.003f
                           || (face.gazeWeight == 0.0f && face.paintedGazeWeight > 0.0f);
    const bool mouthMoved = std::abs (face.mouthPos - face.paintedMouthPos) > 0.0005f;
    const bool animating = tick.active || face.glow > 0.0f || face.hitFlash > 0.0f || face.valveDip > 0.0f
                           || face.smoke > 0.0f || face.hitDecay > 0.0f || tick.anyAlive || tick.dissolving;
    const bool warmChanged =
        std::abs (face.warm - face.paintedWarm) > 0.006f || (face.warm == 0.0f && face.paintedWarm > 0.0f);
    const bool driveChanged = tick.drive01 != face.lastDrive;

    // One more full repaint follows the tick on which the face comes to rest.
    const bool repaintFace = animating || animating != face.lastAnimating || driveChanged || warmChanged || mouthMoved;
    if (repaintFace)
    {
        repaint (contentSquare());
        face.paintedWarm = face.warm;
        face.paintedPupilX = face.pupilX;
        face.paintedPupilY = face.pupilY;
        face.paintedGazeWeight = face.gazeWeight;
        face.paintedMouthPos = face.mouthPos;
    }
    else if (eyesMoved)
    {
        repaint (eyeRepaintArea());
        face.paintedPupilX = face.pupilX;
        face.paintedPupilY = face.pupilY;
        face.paintedGazeWeight = face.gazeWeight;
    }

    face.lastAnimating = animating;
    face.lastDrive = tick.drive01;
    return repaintFace || eyesMoved;
}

juce::Rectangle<int> CharrelEditor::eyeRepaintArea() const
{
    const auto& eyes = animationLayout.eyes[(size_t) face.shownPage];
    const auto first = toScreen (eyes[0]);
    const auto second = toScreen (eyes[1]);

    // An empty eye is left out.
    const auto isEmpty = [] (juce::Rectangle<float> r) { return r.getWidth() <= 0.0f || r.getHeight() <= 0.0f; };
    const auto box = isEmpty (second) ? first : isEmpty (first) ? second : first.getUnion (second);

    return box.expanded (2.0f).getSmallestIntegerContainer();
}
