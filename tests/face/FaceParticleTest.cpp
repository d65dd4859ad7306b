/*
 * Drives the face tick by tick and checks its particle pools against particles worked out in the
 * test. Most tests copy the seed of the face's random generator, tick once, take the same draws
 * from the copy in the same order, and move the result by one update. Equal seeds at the end then
 * show that no draw was added or left out. The emitters share one random stream, so changing the
 * number or order of draws in one of them shifts whatever is drawn after it. The last test replays
 * a scripted session on two faces.
 */
#include "FaceTickDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using namespace face::test;

// Has to match the length of a tick() called without a duration, because the expected movements
// are computed from it.
constexpr float frameSeconds = 1.0f / 60.0f;
constexpr int wellPage = 2;

template <typename Pool>
int liveCount (const Pool& pool)
{
    // Counts by the alive flag alone, so droplets still waiting with a negative age are included.
    int n = 0;
    for (const auto& p : pool)
        n += p.alive ? 1 : 0;
    return n;
}

template <typename Pool>
void freeAll (Pool& pool)
{
    for (auto& p : pool)
        p = FaceParticle();
}

void freeAllPools (FaceState& face)
{
    freeAll (face.sparks);
    freeAll (face.drops);
    freeAll (face.flashes);
    freeAll (face.spatter);
    freeAll (face.embers);
}

// Exact equality on the fields, meant for two runs of the same code. Values recomputed in the test
// go through expectSameParticle, which allows for rounding.
bool sameParticle (const FaceParticle& a, const FaceParticle& b)
{
    return a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy && a.age == b.age && a.life == b.life
           && a.size == b.size && a.spin == b.spin && a.angle == b.angle && a.layer == b.layer && a.alive == b.alive;
}

template <typename Pool>
bool samePool (const Pool& a, const Pool& b)
{
    // Compares slot by slot, so the same particles in other slots count as a difference.
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameParticle (a[i], b[i]))
            return false;
    return true;
}

/** Audio flows on Well, silent (so only the spark emitter runs), with sparks due at `slew`. */
FaceInputs sparksOnly (float slew)
{
    FaceInputs in;
    in.page = wellPage;
    in.slewBiteRate = slew;
    return in;
}

/** Brings a fresh face to Well and lets the page dissolve finish. */
void onWell (FaceUnderTest& t)
{
    // With a slew of 0 no spark comes due during these ticks, so the tests start with an empty
    // spark pool.
    for (int i = 0; i < 3; ++i)
        t.tick (sparksOnly (0.0f));
}

/** The spark that the next 8 values of `random` make, before its first update. */
FaceParticle expectedSpark (juce::Random& random, juce::Rectangle<float> from)
{
    FaceParticle s;
    // One draw sets both coordinates, so a spark starts on the rectangle's diagonal from top left
    // to bottom right.
    const float along = random.nextFloat();
    s.x = from.getX() + along * from.getWidth();
    s.y = from.getY() + along * from.getHeight();
    // Ranges from -20 to 55 pixels a second, so most sparks drift to the right.
    s.vx = 75.0f * random.nextFloat() - 20.0f;
    // y grows downward, so the minus sign sends the spark up, at 40 to 110 pixels a second.
    s.vy = -(70.0f * random.nextFloat() + 40.0f);
    s.life = 0.35f + 0.45f * random.nextFloat();
    s.size = 0.6f + 0.6f * random.nextFloat();
    s.angle = 6.28f * random.nextFloat();
    s.spin = 9.0f * (2.0f * random.nextFloat() - 1.0f);
    // The eighth and last draw. One statement per draw, with a single draw in it, keeps the order
    // certain; C++ leaves the order of draws inside one call's arguments open.
    s.layer = random.nextInt (4);
    return s;
}

/** One update of a fresh particle under gravity g and drag k over dt, worked out by hand. */
FaceParticle movedOnce (FaceParticle p, float dt, float g, float k)
{
    p.age += dt;
    // Gravity is added before the drag is applied, and the position then moves with the new
    // velocity; another order gives other numbers. For a spark at 1/60 s the drag factor is
    // exp(-1.2 / 60), about 0.98, and gravity adds 140 / 60, about 2.33.
    const float d = std::exp (-k * dt);
    p.vx *= d;
    p.vy = (p.vy + g * dt) * d;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.angle += p.spin * dt;
    // The functions that build an expected particle may leave this flag unset; a particle that has
    // been updated must have it.
    p.alive = true;
    return p;
}

// EXPECT_FLOAT_EQ accepts a difference of a few units in the last place, enough for the same
// formula evaluated in another function.
void expectSameParticle (const FaceParticle& actual, const FaceParticle& expected)
{
    EXPECT_FLOAT_EQ (actual.x, expected.x);
    EXPECT_FLOAT_EQ (actual.y, expected.y);
    EXPECT_FLOAT_EQ (actual.vx, expected.vx);
    EXPECT_FLOAT_EQ (actual.vy, expected.vy);
    EXPECT_FLOAT_EQ (actual.age, expected.age);
    EXPECT_FLOAT_EQ (actual.life, expected.life);
    EXPECT_FLOAT_EQ (actual.size, expected.size);
    EXPECT_FLOAT_EQ (actual.spin, expected.spin);
    EXPECT_FLOAT_EQ (actual.angle, expected.angle);
    EXPECT_EQ (actual.layer, expected.layer);
    EXPECT_EQ (actual.alive, expected.alive);
}

/** Ranges of a spatter droplet: vx = vxSpan (2r - 1), vy = -(vyRange r + vyMin), life and size
    each min + range r. */
struct DropletRanges
{
    float vxSpan, vyRange, vyMin, lifeMin, lifeRange, sizeMin, sizeRange;
};

/** The pool holds exactly the `count` droplets the next draws of `reference` make, waiting at their
    flash after one update of `dt`. */
void expectSpatter (const FaceState& face, juce::Random& reference, int count, const FaceParticle& flash, float dt,
                    const DropletRanges& r)
{
    // Checked first, because a wrong count would put all later draws out of step. A failure here
    // leaves only this helper, not the test that called it.
    ASSERT_EQ (liveCount (face.spatter), count);
    for (int i = 0; i < count; ++i)
    {
        FaceParticle d;
        d.vx = r.vxSpan * (2.0f * reference.nextFloat() - 1.0f);
        d.vy = -(r.vyRange * reference.nextFloat() + r.vyMin);
        d.life = r.lifeMin + r.lifeRange * reference.nextFloat();
        d.size = r.sizeMin + r.sizeRange * reference.nextFloat();
        // A waiting droplet keeps its flash's exact position, which is why movedOnce is not used
        // here.
        d.x = flash.x;
        d.y = flash.y;
        // The droplet is released once the flash is 60% through. A flash with a life of 0.3 gives
        // a start age of -0.18, and one 1/60 s update brings that to about -0.163.
        d.age = -0.6f * flash.life + dt; // still waiting after its first update
        d.alive = true;
        // Slot i holds droplet i only because the pool was empty before, so callers must start
        // with no spatter.
        expectSameParticle (face.spatter[(size_t) i], d);
    }
}

//==============================================================================
TEST (FaceParticles, ASparkTakesItsEightDrawsInOrder)
{
    FaceUnderTest t;
    auto& face = t.editor->face;
    onWell (t);
    ASSERT_EQ (face.shownPage, wellPage);
    ASSERT_EQ (face.dissolveProgress, 1.0f);

    // The seed is the whole state of a juce::Random, so this copy continues the same stream. It
    // has to be taken after the warm-up and before the tick under test.
    juce::Random reference (face.random.getSeed());
    // 0.7 x 90 / 60 = 1.05 sparks due: exactly one.
    t.tick (sparksOnly (0.7f));
    ASSERT_EQ (liveCount (face.sparks), 1);

    const auto from = t.editor->designRect ("sparkFrom");
    const auto spark = expectedSpark (reference, from);
    // A new spark is already moved in the tick that makes it, so the expected one gets one update
    // as well.
    expectSameParticle (face.sparks[0], movedOnce (spark, frameSeconds, 140.0f, 1.2f));
    EXPECT_EQ (face.random.getSeed(), reference.getSeed());
}

TEST (FaceParticles, ADropAFlashAndAnEmberDrawInTheirOrder)
{
    FaceUnderTest t;
    auto& face = t.editor->face;
    // Each accumulator one tick short of its next particle, at -40 dBFS on Rare.
    face.dropAcc = 0.9995f;
    face.flashAcc = 0.99f;
    face.emberAcc = 0.995f;
    // From here on the test must draw in the face's order: the drop, the flash, the flash's
    // droplets, then the ember.
    juce::Random reference (face.random.getSeed());
    FaceInputs in;
    in.levelDb = -40.0f;
    t.tick (in);
    ASSERT_EQ (liveCount (face.drops), 1);
    ASSERT_EQ (liveCount (face.flashes), 1);
    ASSERT_EQ (liveCount (face.embers), 1);

    FaceParticle drop;
    drop.layer = reference.nextInt (face.dripCount[0]);
    drop.life = 0.55f + 0.25f * reference.nextFloat();
    drop.size = 0.8f + 0.4f * reference.nextFloat();
    // Position and velocity stay 0 in a drop, and with no gravity or drag the update changes only
    // its age.
    expectSameParticle (face.drops[0], movedOnce (drop, frameSeconds, 0.0f, 0.0f));

    const auto crackle = t.editor->designRect ("crackleSpotRare" + juce::String (reference.nextInt (40)));
    FaceParticle flash;
    // The first of the two draws goes to y and the second to x. Each moves the flash by up to 3
    // pixels from its spot.
    flash.y = crackle.getY() + 6.0f * reference.nextFloat() - 3.0f;
    flash.x = crackle.getX() + 6.0f * reference.nextFloat() - 3.0f;
    flash.life = 0.18f + 0.2f * reference.nextFloat();
    flash.size = 0.7f + 0.6f * reference.nextFloat();
    expectSameParticle (face.flashes[0], movedOnce (flash, frameSeconds, 0.0f, 0.0f));

    // Gives 0, 1 or 2 droplets. With 0 the helper draws nothing and just checks that the pool is
    // empty.
    const int droplets = reference.nextInt (3);
    // These ranges mean vx within 35 either way, vy from -30 to -90, life 0.3 to 0.55 and size 0.5
    // to 1.1.
    expectSpatter (face, reference, droplets, flash, frameSeconds, { 35.0f, 60.0f, 30.0f, 0.3f, 0.25f, 0.5f, 0.6f });

    const auto spot = t.editor->designRect ("emberSpotRare" + juce::String (reference.nextInt (36)));
    FaceParticle ember;
    ember.x = spot.getX();
    ember.y = spot.getY();
    ember.vx = 6.0f * (2.0f * reference.nextFloat() - 1.0f);
    ember.vy = -(18.0f * reference.nextFloat() + 10.0f);
    ember.life = 0.8f + 0.8f * reference.nextFloat();
    ember.size = 0.6f + 0.7f * reference.nextFloat();
    ember.angle = 6.28f * reference.nextFloat();
    // The negative gravity pulls the ember upward.
    expectSameParticle (face.embers[0], movedOnce (ember, frameSeconds, -8.0f, 0.3f));
    EXPECT_EQ (face.random.getSeed(), reference.getSeed());
}

TEST (FaceParticles, AFullSparkPoolDropsTheNewcomerButMakesItsDraws)
{
    FaceUnderTest roomy, full;
    for (auto* t : { &roomy, &full })
        onWell (*t);

    // 24 live sparks that end in the second tick's update.
    for (auto& slot : full.editor->face.sparks)
    {
        slot = FaceParticle();
        // After the first tick their age is one frame, still under 1.5; the second tick brings it
        // to two frames and ends them. New sparks are made before that update, so the second
        // newcomer also finds the pool full.
        slot.life = 1.5f * frameSeconds;
        slot.alive = true;
    }

    const auto seedBefore = roomy.editor->face.random.getSeed();
    ASSERT_EQ (full.editor->face.random.getSeed(), seedBefore);

    // 1.05 sparks come due per tick, and the remainder grows only to 0.05 and then 0.10, so both
    // ticks make exactly one.
    for (int i = 0; i < 2; ++i)
    {
        roomy.tick (sparksOnly (0.7f));
        full.tick (sparksOnly (0.7f));
        // A face that skipped the draws for a dropped spark would fall behind here, and its later
        // particles would depend on how full its pools were.
        EXPECT_EQ (full.editor->face.random.getSeed(), roomy.editor->face.random.getSeed());
    }
    EXPECT_EQ (liveCount (roomy.editor->face.sparks), 2);
    // The 24 fillers have ended and neither newcomer was kept for later.
    EXPECT_EQ (liveCount (full.editor->face.sparks), 0);

    // The third spark finds room in both, and is the same spark.
    roomy.tick (sparksOnly (0.7f));
    full.tick (sparksOnly (0.7f));
    ASSERT_EQ (liveCount (full.editor->face.sparks), 1);
    // The same spark sits in slot 0 of the emptied pool and in slot 2 of the other, behind the two
    // sparks made before.
    EXPECT_TRUE (sameParticle (full.editor->face.sparks[0], roomy.editor->face.sparks[2]));

    juce::Random reference (seedBefore);
    // Uses up the 16 draws of the first two sparks. Their values are not needed, so an empty
    // rectangle will do.
    for (int i = 0; i < 2; ++i)
        expectedSpark (reference, {});
    const auto third = expectedSpark (reference, full.editor->designRect ("sparkFrom"));
    expectSameParticle (full.editor->face.sparks[0], movedOnce (third, frameSeconds, 140.0f, 1.2f));
}

TEST (FaceParticles, AStallEmitsAtMostFourSparks)
{
    FaceUnderTest t;
    onWell (t);
    // At full slew a tenth of a second would bring 90 x 0.1 = 9 sparks due, more than the limit of
    // 4.
    t.tick (sparksOnly (1.0f), 100.0);
    EXPECT_EQ (liveCount (t.editor->face.sparks), 4);
    // What is due beyond the limit is thrown away; keeping it would make the following ticks burst
    // as well.
    EXPECT_EQ (t.editor->face.sparkAcc, 0.0f);

    // A stopped face emits no sparks; its accumulator waits.
    FaceUnderTest idle;
    onWell (idle);
    auto in = sparksOnly (1.0f);
    in.blocks = false;
    // Six ticks without blocks pass before the accumulator is read, and sparks made in them are
    // freed below so that they can't count as new ones.
    for (int i = 0; i < 6; ++i)
        idle.tick (in);
    const float waiting = idle.editor->face.sparkAcc;
    for (auto& spark : idle.editor->face.sparks)
        spark.alive = false;
    for (int i = 0; i < 10; ++i)
        idle.tick (in);
    EXPECT_EQ (liveCount (idle.editor->face.sparks), 0);
    // Exact equality: while stopped, the accumulator must neither grow nor go back to 0.
    EXPECT_EQ (idle.editor->face.sparkAcc, waiting);
}

TEST (FaceParticles, HardDriveGivesEveryCrackleADroplet)
{
    struct Case
    {
        float drive;
        std::set<int> counts;
    };
    // The limit itself is tested: at 60 a crackle still has 0 to 2 droplets, and above it the
    // whole range moves up by one.
    const Case cases[] = { { 60.0f, { 0, 1, 2 } }, { 61.0f, { 1, 2, 3 } } };

    for (const auto& c : cases)
    {
        FaceUnderTest t;
        FaceInputs in;
        in.levelDb = 0.0f;
        in.drive = c.drive;
        auto& face = t.editor->face;

        std::set<int> seen;
        int flashes = 0;
        for (int i = 0; i < 1500; ++i)
        {
            // Emptying the pools before each tick means a live flash was made in this tick and
            // that no pool runs full. It also removes drops before they can end and splash, which
            // would add flashes with other droplet counts.
            freeAllPools (face);
            t.tick (in);
            // A droplet waits at its flash's spot until the flash is 60% through.
            for (const auto& flash : face.flashes)
            {
                if (!flash.alive)
                    continue;
                ++flashes;
                int droplets = 0;
                // Matching by exact position works because droplets made this tick are still
                // waiting at the coordinates they took from their flash.
                for (const auto& d : face.spatter)
                    droplets += d.alive && d.x == flash.x && d.y == flash.y ? 1 : 0;
                seen.insert (droplets);
            }
        }
        // Enough flashes for the possible counts to turn up, since the comparison below also fails
        // on a count that never occurred.
        EXPECT_GT (flashes, 200);
        EXPECT_EQ (seen, c.counts) << "drive " << c.drive;
    }
}

TEST (FaceParticles, AnEmberRisesTowardMinusTwentySevenPixelsASecond)
{
    FaceUnderTest t;
    const float g = -8.0f, k = 0.3f, dt = frameSeconds;
    // The update's fixed point: v = (v + g dt) exp(-k dt).
    const float d = std::exp (-k * dt);
    // Solving v = (v + g dt) d for v gives this. With d = exp(-0.005), about 0.99501, it comes to
    // about -26.60, against -26.67 for the continuous g / k.
    const float terminal = g * dt * d / (1.0f - d);
    EXPECT_NEAR (terminal, g / k, 0.1f);

    // A start from rest, one at the fastest launch an ember can draw (18 + 10), and one faster
    // than the final speed, so the approach is tested from both sides.
    for (const float startVy : { 0.0f, -28.0f, -60.0f })
    {
        std::array<FaceParticle, 40> embers{};
        embers[0].vy = startVy;
        // Long enough that the ember can't end during the run.
        embers[0].life = 1.0e6f;
        embers[0].alive = true;
        // Thirty seconds shrink the starting error by exp(-0.3 x 30), about 0.00012. The largest
        // error, about 33, drops to roughly 0.004, inside the 0.02 allowed.
        for (int i = 0; i < 1800; ++i)
            ASSERT_TRUE (t.editor->updateParticles ({ dt, false }, embers.data(), 40, g, k));
        EXPECT_NEAR (embers[0].vy, terminal, 0.02f) << startVy;
        EXPECT_NEAR (embers[0].vy, -27.0f, 0.5f);
    }
}

TEST (FaceParticles, ADelayedDropletWaitsThenFalls)
{
    FaceUnderTest t;
    std::array<FaceParticle, 48> spatter{};
    spatter[0].x = 10.0f;
    spatter[0].y = 20.0f;
    spatter[0].vy = -30.0f;
    spatter[0].age = -0.1f;
    spatter[0].life = 0.5f;
    spatter[0].alive = true;

    // Five steps of just under 0.02 add up to 0.099995, so the age is still slightly below 0
    // afterwards.
    for (int i = 0; i < 5; ++i)
        t.editor->updateParticles ({ 0.02f - 1.0e-6f, false }, spatter.data(), 48, 260.0f, 0.5f);
    EXPECT_EQ (spatter[0].y, 20.0f);
    EXPECT_EQ (spatter[0].vy, -30.0f);

    // This step takes the age past 0 and applies gravity and drag for its full length, not just
    // for the part after 0: (-30 + 5.2) x exp(-0.01), about -24.55.
    t.editor->updateParticles ({ 0.02f, false }, spatter.data(), 48, 260.0f, 0.5f);
    EXPECT_NEAR (spatter[0].vy, (-30.0f + 260.0f * 0.02f) * std::exp (-0.5f * 0.02f), 1.0e-4f);
    EXPECT_NEAR (spatter[0].y, 20.0f + spatter[0].vy * 0.02f, 1.0e-4f);

    // A running dissolve frees it at once.
    EXPECT_FALSE (t.editor->updateParticles ({ 0.02f, true }, spatter.data(), 48, 260.0f, 0.5f));
    // It was the only live particle, so the update above also returned false to say that none is
    // left.
    EXPECT_FALSE (spatter[0].alive);
}

TEST (FaceParticles, ADropEndingWithinATickSplashesAtItsFoot)
{
    struct Case
    {
        bool endsThisTick;
        int flashes;
    };
    const Case cases[] = { { true, 1 }, { false, 0 } };

    for (const auto& c : cases)
    {
        FaceUnderTest t;
        auto& face = t.editor->face;
        FaceInputs silent; // blocks flow, nothing active: no emitter draws
        t.tick (silent);

        // A 20 ms tick on whole milliseconds, so that dt is exactly the float 0.02.
        const float dt = 0.02f;
        // Both times are set together, or the next tick would measure the jump of the clock as its
        // length.
        face.lastTickMs = t.editor->clockMs = 5000.0;
        const float age = 0.25f;
        // Adds the same two floats as the particle update does, so the drop's age can equal this
        // value exactly.
        const float endAge = age + dt;
        auto& drop = face.drops[3];
        drop.layer = 2;
        drop.size = 1.1f;
        drop.age = age;
        // Reaching the life exactly ends the drop. The next larger float is the shortest life that
        // survives the tick, so the two cases pin down the comparison.
        drop.life = c.endsThisTick ? endAge : std::nextafter (endAge, 1.0f);
        drop.alive = true;

        // Taken after the first tick and before the splash, so the splash's draws come first in
        // this stream.
        juce::Random reference (face.random.getSeed());
        t.tick (silent, 20.0);
        EXPECT_EQ (liveCount (face.flashes), c.flashes);
        EXPECT_EQ (face.drops[3].alive, !c.endsThisTick);
        if (!c.endsThisTick)
        {
            EXPECT_EQ (liveCount (face.spatter), 0);
            continue;
        }

        // The drip picture is picked by the drop's layer, which was set to 2 above.
        const auto drip = t.editor->designRect ("dripRare2");
        const float x = drip.getX() + drip.getWidth() * 0.5f;
        // The foot lies below the drip's bottom edge by 58 times the drop's size, here 58 x 1.1 =
        // 63.8 pixels.
        const float y = drip.getY() + drip.getHeight() + 58.0f * 1.1f;
        FaceParticle splash;
        // Unlike a crackle flash, a splash draws no offset for its position, so its first draw is
        // its life.
        splash.x = x;
        splash.y = y;
        splash.life = 0.16f + 0.1f * reference.nextFloat();
        splash.size = 0.6f + 0.4f * reference.nextFloat();
        // The splash has already aged by one tick, so drops are handled before flashes within a
        // tick. In the other order its age would still be 0.
        expectSameParticle (face.flashes[0], movedOnce (splash, dt, 0.0f, 0.0f));

        // A splash throws 1 or 2 droplets, never none.
        const int droplets = reference.nextInt (2) + 1;
        expectSpatter (face, reference, droplets, splash, dt, { 30.0f, 40.0f, 25.0f, 0.25f, 0.2f, 0.5f, 0.4f });
        EXPECT_EQ (face.random.getSeed(), reference.getSeed());
    }
}

//==============================================================================
// Five seconds of a session: from each row's start time on, the face sees that row's inputs.
struct ScriptRow
{
    double fromSeconds;
    double tickMs; // the timer's period in this stretch
    FaceInputs in;
};

FaceInputs row (float levelDb, int page, float drive, float thermal, float grid, float slew, float heat,
                bool blocks = true)
{
    // Inputs that are not among the parameters keep their default values.
    FaceInputs in;
    in.levelDb = levelDb;
    in.page = page;
    in.drive = drive;
    in.thermalMemory = thermal;
    in.gridBlocking = grid;
    in.slewBiteRate = slew;
    in.heat = heat;
    in.blocks = blocks;
    return in;
}

// The rows must be in ascending order of time, because playScript only moves forward. Between them
// they visit the three pages, switch while a page is busy, slow the timer to 40 ms for a stretch
// and end with the blocks stopped.
const ScriptRow script[] = {
    { 0.0, 16.7, row (-200.0f, 0, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f) },
    { 0.3, 16.7, row (-6.0f, 0, 40.0f, 0.4f, 0.0f, 0.0f, 0.3f) },
    { 1.0, 15.0, row (-1.0f, 0, 85.0f, 0.9f, 0.0f, 0.0f, 0.8f) },
    { 1.6, 16.7, row (-8.0f, 1, 85.0f, 0.0f, 0.6f, 0.0f, 0.6f) },
    { 2.3, 40.0, row (-3.0f, 1, 55.0f, 0.0f, 0.9f, 0.0f, 0.5f) },
    { 2.8, 16.7, row (-2.0f, 2, 70.0f, 0.0f, 0.0f, 0.8f, 0.7f) },
    { 3.6, 16.7, row (-30.0f, 2, 70.0f, 0.0f, 0.0f, 0.2f, 0.2f) },
    { 4.2, 16.7, row (-30.0f, 0, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, false) },
};

void playScript (FaceUnderTest& t)
{
    double now = 0.0;
    size_t current = 0;
    while (now < 5.0)
    {
        // A loop, so that a long tick could pass more than one row's start. The bound on current +
        // 1 keeps the last row in force until the end.
        while (current + 1 < std::size (script) && now >= script[current + 1].fromSeconds)
            ++current;
        t.tick (script[current].in, script[current].tickMs);
        // Time advances by the period of the row just played, so a row may start up to one tick
        // late, by the same amount in each run.
        now += script[current].tickMs * 0.001;
    }
}

TEST (FaceParticles, SameInputsMakeTheSameParticles)
{
    // Both are fresh and start from the same seed, so after the same script any difference would
    // come from something outside the inputs.
    FaceUnderTest a, b;
    playScript (a);
    playScript (b);

    const auto& fa = a.editor->face;
    const auto& fb = b.editor->face;
    EXPECT_TRUE (samePool (fa.sparks, fb.sparks));
    EXPECT_TRUE (samePool (fa.drops, fb.drops));
    EXPECT_TRUE (samePool (fa.flashes, fb.flashes));
    EXPECT_TRUE (samePool (fa.spatter, fb.spatter));
    EXPECT_TRUE (samePool (fa.embers, fb.embers));
    EXPECT_EQ (fa.random.getSeed(), fb.random.getSeed());
    // Two faces with empty pools would also compare equal, so at least one particle has to be left
    // at the end.
    EXPECT_GT (liveCount (fa.embers) + liveCount (fa.spatter) + liveCount (fa.flashes), 0);

    // The first live ember, field by field, in the test's record.
    for (size_t i = 0; i < fa.embers.size(); ++i)
    {
        const auto& e = fa.embers[i];
        const auto& other = fb.embers[i];
        if (!e.alive)
            continue;
        expectSameParticle (other, e);
        // Nine significant digits are enough to restore a float exactly from its text.
        const auto text =
            juce::String::formatted ("slot %d x %.9g y %.9g vx %.9g vy %.9g age %.9g life %.9g size %.9g "
                                     "spin %.9g angle %.9g layer %d",
                                     (int) i, e.x, e.y, e.vx, e.vy, e.age, e.life, e.size, e.spin, e.angle, e.layer);
        ::testing::Test::RecordProperty ("ember", text.toStdString());
        // One ember is recorded at most; if none is alive the record has no such entry.
        break;
    }
}
} // namespace
