/*
 * Steps editors by hand, tick by tick, and checks how the values a processor publishes show up in
 * the face's state. The first test runs two faces side by side, puts an infinity or a NaN among
 * one face's values for a single tick, and requires both to end up equal. The second plays audio
 * before an editor exists and requires a still face until new audio comes. The last compares how
 * far things move over 1200 ticks from two start clocks. Values are published or blocks processed
 * first, then clockMs advances, then tick() runs.
 */
#include "FaceTickDriver.h"

#include "face/Wobble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace face::test;

constexpr double tickMs = 1000.0 / 60.0;

FaceInputs hotInputs (int page)
{
    FaceInputs in;
    in.levelDb = -6.0f;
    in.thermalMemory = 0.5f;
    in.gridBlocking = 0.4f;
    in.slewBiteRate = 0.6f;
    in.heat = 0.7f;
    in.drive = 70.0f;
    in.page = page;
    return in;
}

/** The moving parts of a face, for comparing two faces value by value. */
std::vector<std::pair<const char*, double>> movingParts (const FaceState& f)
{
    // The order is fixed, so the same index names the same part in two lists; the flag and the
    // particle count become doubles so that one comparison serves them all.
    return { { "levelSlow", f.levelSlow },
             { "levelFast", f.levelFast },
             { "smoothedDb", f.smoothedDb },
             { "glow", f.glow },
             { "warm", f.warm },
             { "valveDip", f.valveDip },
             { "gridSmoothed", f.gridSmoothed },
             { "hitFlash", f.hitFlash },
             { "hitDecay", f.hitDecay },
             { "mouthPos", f.mouthPos },
             { "mouthVel", f.mouthVel },
             { "smoke", f.smoke },
             { "smokePhase", f.smokePhase },
             { "sparkAcc", f.sparkAcc },
             { "dropAcc", f.dropAcc },
             { "flashAcc", f.flashAcc },
             { "emberAcc", f.emberAcc },
             { "faceClock", f.faceClock },
             { "idleTicks", f.idleTicks },
             { "audioStopped", f.audioStopped ? 1.0 : 0.0 },
             { "particles alive", liveParticles (f) } };
}

/** Runs the same ticks on two faces of their own processors. */
struct TwoFaces
{
    void tick (const FaceInputs& in, const std::function<void (CharrelProcessor&)>& spoil = {})
    {
        // The tick is written out in steps here to leave a gap for spoil: run before
        // publishInputs, its bad value could be overwritten by the good one.
        publishInputs (spoiled.processor, *spoiled.editor, in);
        if (spoil)
            spoil (spoiled.processor);
        spoiled.editor->clockMs += tickMs;
        spoiled.editor->tick();
        reference.tick (in);
    }

    FaceUnderTest spoiled, reference;
};
} // namespace

TEST (FacePublishedValues, OneNonFiniteValueActsAsSilence)
{
    using Spoil = std::function<void (CharrelProcessor&, float)>;
    const std::pair<const char*, Spoil> values[] = {
        { "outputLevel", [] (CharrelProcessor& p, float v) { p.outputLevel = v; } },
        { "outputPeak", [] (CharrelProcessor& p, float v) { p.outputPeak.raise (v); } },
        { "outputLevel and outputPeak",
          [] (CharrelProcessor& p, float v)
          {
              p.outputLevel = v;
              p.outputPeak.raise (v);
          } },
        { "thermalMemory", [] (CharrelProcessor& p, float v) { p.thermalMemory = v; } },
        { "gridBlocking", [] (CharrelProcessor& p, float v) { p.gridBlocking = v; } },
        { "gridPeak", [] (CharrelProcessor& p, float v) { p.gridPeak.raise (v); } },
        { "slewBiteRate", [] (CharrelProcessor& p, float v) { p.slewBiteRate = v; } },
        { "heat", [] (CharrelProcessor& p, float v) { p.heat = v; } },
        { "blockSeconds", [] (CharrelProcessor& p, float v) { p.blockSeconds = v; } },
    };
    const float inf = std::numeric_limits<float>::infinity();
    // NaN needs its own turn: every ordered comparison with it is false, so a clamp that stops
    // both infinities can still let it through.
    const float badValues[] = { inf, -inf, std::numeric_limits<float>::quiet_NaN() };

    for (int page = 0; page < 3; ++page)
    {
        // One pair of faces per page: after each bad value the two must be alike again, so the
        // next bad value starts from equal faces.
        TwoFaces faces;
        // Drive and page match hotInputs, so neither changes during the silent tick.
        FaceInputs silence;
        silence.page = page;
        silence.drive = 70.0f;
        for (const auto& [name, spoil] : values)
            for (const float bad : badValues)
            {
                for (int i = 0; i < 30; ++i)
                    faces.tick (hotInputs (page));
                // Both faces get this silent tick, so a face that held its last good value instead
                // would stay hot and differ. The init capture is there because C++17 lambdas can't
                // capture a structured binding by name.
                faces.tick (silence, [&spoil = spoil, bad] (CharrelProcessor& p) { spoil (p, bad); });
                // A non-finite value that got into a smoothed state would feed back into itself
                // and still be there after these 90 ticks.
                for (int i = 0; i < 90; ++i)
                    faces.tick (hotInputs (page));

                const auto got = movingParts (faces.spoiled.editor->face);
                const auto expected = movingParts (faces.reference.editor->face);
                for (size_t k = 0; k < got.size(); ++k)
                {
                    // Checked before equality, because two equal infinities would pass the
                    // comparison below.
                    ASSERT_TRUE (std::isfinite (got[k].second))
                        << name << " = " << bad << ", page " << page << ": " << got[k].first;
                    // Exact equality is fair, as both faces run the same arithmetic on the same
                    // inputs. A failure ends the test, since later rounds need a pair that starts
                    // out equal.
                    ASSERT_EQ (got[k].second, expected[k].second)
                        << name << " = " << bad << ", page " << page << ": " << got[k].first;
                }
            }
        // Two faces that never moved would match as well; this shows that the hot inputs reached
        // them.
        EXPECT_GT (faces.spoiled.editor->face.levelSlow, 0.0f);
    }
}

TEST (FacePublishedValues, OpeningTheEditorShowsNothingFromBefore)
{
    constexpr int block = 512;
    const auto loud = [] (juce::AudioBuffer<float>& b, float amplitude)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, amplitude * (float) std::sin (0.13 * i));
    };

    for (const bool blocksKeepComing : { false, true })
    {
        CharrelProcessor processor;
        setParameter (processor, "page", 1.0f);
        processor.prepareToPlay (48000.0, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int i = 0; i < 20; ++i)
        {
            // processBlock works in place, so the buffer has to be filled again for each block.
            loud (buffer, 0.7f);
            processor.processBlock (buffer, midi);
        }
        // Either the host stops after the loud part, or silence follows it for minutes.
        for (int i = 0; blocksKeepComing && i < 3000; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        FaceEditorProbe editor (processor);
        // With the timer stopped, the face moves only through the tick() calls below, in step with
        // clockMs.
        editor.animator.stopTimer();
        for (int tick = 0; tick < 120; ++tick)
        {
            // Two blocks last 1024 / 48000 s, about 21.3 ms, longer than the 16.7 ms tick, so
            // silence never runs short between ticks.
            for (int i = 0; blocksKeepComing && i < 2; ++i)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
            }
            editor.clockMs += tickMs;
            editor.tick();
            ASSERT_EQ (editor.face.levelSlow, 0.0f)
                << "tick " << tick << (blocksKeepComing ? ", silence" : ", stopped");
            ASSERT_EQ (editor.face.hitDecay, 0.0f) << "tick " << tick;
            ASSERT_EQ (editor.face.gridSmoothed, 0.0f) << "tick " << tick;
        }

        // Audio after that shows at once.
        loud (buffer, 0.7f);
        processor.processBlock (buffer, midi);
        editor.clockMs += tickMs;
        editor.tick();
        EXPECT_GT (editor.face.levelSlow, 0.5f);
        EXPECT_GT (editor.face.hitDecay, 0.9f);
    }
}

TEST (FaceClock, WobblesMoveAtTheSameRateAfterTwoHundredHours)
{
    struct Motion
    {
        // At 720000 s neighbouring floats lie 0.0625 s apart, so adding 1/60 s to a float clock
        // would round back to the same value and the step error would be the whole 0.0167 s. A
        // double still resolves about 1e-10 s there.
        double clockSteps = 0.0; // the largest difference between a tick's clock step and its dt
        // Sums of the absolute change per tick. The two runs meet the wobbles at different phases,
        // so their values can't be compared directly, but the distance covered can.
        double mouthWobble = 0.0, fastWobble = 0.0, mouth = 0.0; // total variations
    };
    const auto play = [] (double startClock)
    {
        FaceUnderTest t;
        auto in = hotInputs (2);
        t.tick (in);
        // Set after the first tick, so the measured ticks start from exactly startClock.
        t.editor->face.faceClock = startClock;
        Motion m;
        for (int i = 0; i < 1200; ++i)
        {
            // A reference, so it shows the new state once t.tick has run; clock, the wobbles and
            // mouth below are copies from before the tick.
            const auto& face = t.editor->face;
            const double clock = face.faceClock;
            const float mouthWobble = wobble (clock, 3.3f, 9.0f), fastWobble = wobble (clock, 11.3f, 41.0f);
            const float mouth = face.mouthPos;
            // The level alternates between -6 and -9 dB, so the input keeps changing for the whole
            // run.
            in.levelDb = -6.0f - 3.0f * (float) (i % 2);
            t.tick (in);
            m.clockSteps = std::max (m.clockSteps, std::abs (face.faceClock - clock - 1.0 / 60.0));
            m.mouthWobble += std::abs (wobble (face.faceClock, 3.3f, 9.0f) - mouthWobble);
            m.fastWobble += std::abs (wobble (face.faceClock, 11.3f, 41.0f) - fastWobble);
            m.mouth += std::abs (face.mouthPos - mouth);
        }
        return m;
    };

    const auto atStart = play (0.0);
    const auto later = play (200.0 * 3600.0);
    EXPECT_LT (atStart.clockSteps, 1.0e-6);
    EXPECT_LT (later.clockSteps, 1.0e-6);
    EXPECT_NEAR (later.mouthWobble / atStart.mouthWobble, 1.0, 0.05);
    EXPECT_NEAR (later.fastWobble / atStart.fastWobble, 1.0, 0.05);
    EXPECT_NEAR (later.mouth / atStart.mouth, 1.0, 0.1);
}
