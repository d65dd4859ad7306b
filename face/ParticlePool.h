#pragma once

#include "face/FaceParticle.h"

/** Puts a copy of `particle` into the first slot of `pool`, in index order, that is not alive, and
    marks that slot alive. When every slot is alive the newcomer is dropped: a live particle is never
    replaced. Message thread.
*/
inline void insertParticle (FaceParticle* pool, int slotCount, const FaceParticle& particle) noexcept
{
    for (int i = 0; i < slotCount; ++i)
    {
        if (!pool[i].alive)
        {
            pool[i] = particle;
            pool[i].alive = true;
            return;
        }
    }
}

/** How one pool's particles move: gravity in design px/s^2 (negative rises) and a drag in 1/s. */
struct PoolMotion
{
    float gravity = 0.0f;
    float drag = 0.0f;
};

namespace poolMotion
{
constexpr PoolMotion sparks{ 140.0f, 1.2f };
constexpr PoolMotion drops{ 0.0f, 0.0f };
constexpr PoolMotion flashes{ 0.0f, 0.0f };
constexpr PoolMotion spatter{ 260.0f, 0.5f };
// Embers rise: against their drag they settle near -8 / 0.3 = -27 px/s.
constexpr PoolMotion embers{ -8.0f, 0.3f };
} // namespace poolMotion
