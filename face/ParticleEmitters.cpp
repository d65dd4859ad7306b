#include "face/ParticleEmitters.h"

#include "face/ParticlePool.h"

#include <algorithm>

namespace particleEmitters
{
namespace
{
// A drop ends this many design pixels times its size below its drip, where the painter's fall ends.
constexpr float dropFallPerSize = 58.0f;
// A spatter droplet leaves when its flash is this far through its life.
constexpr float spatterDelayOfFlashLife = 0.6f;

template <size_t slots>
void insertInto (std::array<FaceParticle, slots>& pool, const FaceParticle& particle)
{
    insertParticle (pool.data(), (int) slots, particle);
}

/** Adds rate x dt to an accumulator capped at `cap`; returns how many particles are due. */
int dueParticles (float& accumulator, float increment, float cap)
{
    accumulator = std::min (accumulator + increment, cap);
    int due = 0;
    while (accumulator >= 1.0f)
    {
        accumulator -= 1.0f;
        ++due;
    }
    return due;
}

/** `count` spatter droplets from (x, y), waiting for their flash to be 60% through `flashLife`. The
    ranges differ between a crackle and a drip-end splash. */
struct SpatterShape
{
    float vxSpan, vyRange, vyMin, lifeMin, lifeRange, sizeMin, sizeRange;
};

void emitSpatter (FaceState& face, int count, float x, float y, float flashLife, const SpatterShape& shape)
{
    auto& random = face.random;
    for (int i = 0; i < count; ++i)
    {
        FaceParticle droplet;
        droplet.vx = shape.vxSpan * (2.0f * random.nextFloat() - 1.0f);
        droplet.vy = -(shape.vyRange * random.nextFloat() + shape.vyMin);
        droplet.life = shape.lifeMin + shape.lifeRange * random.nextFloat();
        droplet.size = shape.sizeMin + shape.sizeRange * random.nextFloat();
        droplet.x = x;
        droplet.y = y;
        droplet.age = -spatterDelayOfFlashLife * flashLife;
        insertInto (face.spatter, droplet);
    }
}

constexpr SpatterShape crackleSpatter{ 35.0f, 60.0f, 30.0f, 0.3f, 0.25f, 0.5f, 0.6f };
constexpr SpatterShape splashSpatter{ 30.0f, 40.0f, 25.0f, 0.25f, 0.2f, 0.5f, 0.4f };
} // namespace

void emitSparks (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick, float slewBiteRate)
{
    const auto from = layout.sparkFrom;
    if (tick.page != facePage::well || tick.idle || from.getWidth() <= 0.0f || from.getHeight() <= 0.0f)
        return;

    auto& random = face.random;
    for (int due = dueParticles (face.sparkAcc, slewBiteRate * 90.0f * tick.dt, 4.0f); due > 0; --due)
    {
        FaceParticle spark;
        // One draw for both coordinates: sparks start on the diagonal from top-left to bottom-right.
        const float along = random.nextFloat();
        spark.x = from.getX() + along * from.getWidth();
        spark.y = from.getY() + along * from.getHeight();
        spark.vx = 75.0f * random.nextFloat() - 20.0f;
        spark.vy = -(70.0f * random.nextFloat() + 40.0f);
        spark.life = 0.35f + 0.45f * random.nextFloat();
        spark.size = 0.6f + 0.6f * random.nextFloat();
        spark.angle = 6.28f * random.nextFloat();
        spark.spin = 9.0f * (2.0f * random.nextFloat() - 1.0f);
        spark.layer = random.nextInt (4);
        insertInto (face.sparks, spark);
    }
}

void emitDrops (FaceState& face, const FaceTickValues& tick)
{
    const int drips = face.dripCount[(size_t) tick.page];
    if ((tick.page != facePage::rare && tick.page != facePage::medium) || !tick.active || drips <= 0)
        return;

    auto& random = face.random;
    const float increment = tick.dt * face.levelSlow * (1.25f * tick.drive01 + 0.35f);
    for (int due = dueParticles (face.dropAcc, increment, 2.0f); due > 0; --due)
    {
        // Position and velocity stay 0: the painter hangs the drop under its drip.
        FaceParticle drop;
        drop.layer = random.nextInt (drips);
        drop.life = 0.55f + 0.25f * random.nextFloat();
        drop.size = 0.8f + 0.4f * random.nextFloat();
        insertInto (face.drops, drop);
    }
}

void emitFlashes (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick)
{
    const int spots = face.crackleSpotCount[(size_t) tick.page];
    if (!tick.active || spots <= 0)
        return;

    auto& random = face.random;
    const float pageRate = tick.page == facePage::well ? 0.5f : 1.0f;
    const float increment = tick.dt * face.levelSlow * (12.0f * tick.drive01 + 4.0f) * pageRate;
    for (int due = dueParticles (face.flashAcc, increment, 3.0f); due > 0; --due)
    {
        const auto spot = layout.crackleSpot (tick.page, random.nextInt (spots));
        FaceParticle flash;
        // The y jitter is drawn before the x jitter.
        flash.y = spot.y + 6.0f * random.nextFloat() - 3.0f;
        flash.x = spot.x + 6.0f * random.nextFloat() - 3.0f;
        flash.life = 0.18f + 0.2f * random.nextFloat();
        flash.size = 0.7f + 0.6f * random.nextFloat();
        insertInto (face.flashes, flash);

        // Driven hard, every crackle throws at least one droplet.
        const int droplets = random.nextInt (3) + (tick.drive01 > 0.6f ? 1 : 0);
        emitSpatter (face, droplets, flash.x, flash.y, flash.life, crackleSpatter);
    }
}

void emitEmbers (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick)
{
    const int spots = face.emberSpotCount[(size_t) tick.page];
    if (!tick.active || spots <= 0)
        return;

    auto& random = face.random;
    const float increment = tick.dt * face.levelSlow * (11.0f * tick.drive01 + 3.0f);
    for (int due = dueParticles (face.emberAcc, increment, 3.0f); due > 0; --due)
    {
        const auto spot = layout.emberSpot (tick.page, random.nextInt (spots));
        FaceParticle ember;
        ember.x = spot.x;
        ember.y = spot.y;
        ember.vx = 6.0f * (2.0f * random.nextFloat() - 1.0f);
        ember.vy = -(18.0f * random.nextFloat() + 10.0f);
        ember.life = 0.8f + 0.8f * random.nextFloat();
        ember.size = 0.6f + 0.7f * random.nextFloat();
        ember.angle = 6.28f * random.nextFloat();
        insertInto (face.embers, ember);
    }
}

void splashDripEnds (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick)
{
    auto& random = face.random;
    for (const auto& drop : face.drops)
    {
        // Ends in this tick's update exactly when the update's age passes its life.
        if (!drop.alive || !(drop.age < drop.life && drop.life <= drop.age + tick.dt))
            continue;

        const auto drip = layout.drip (tick.page, drop.layer);
        FaceParticle splash;
        splash.x = drip.getX() + drip.getWidth() / 2.0f;
        splash.y = drip.getY() + drip.getHeight() + dropFallPerSize * drop.size;
        splash.life = 0.16f + 0.1f * random.nextFloat();
        splash.size = 0.6f + 0.4f * random.nextFloat();
        insertInto (face.flashes, splash);

        emitSpatter (face, random.nextInt (2) + 1, splash.x, splash.y, splash.life, splashSpatter);
    }
}
} // namespace particleEmitters
