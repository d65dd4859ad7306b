#pragma once

#include "face/AnimationLayout.h"
#include "face/FaceState.h"
#include "face/FaceTickValues.h"

/** The animation tick's particle emitters. Each adds its rate times dt to its accumulator, caps it
    (so a stall cannot cause a burst), and spawns one particle for each whole unit, drawing the
    particle's values from `face.random` in a fixed order. The draws are made even when the pool is
    full and the particle is dropped, so a full pool never shifts the particles that follow. A closed
    gate leaves the accumulator as it is. Message thread, inside the tick.
*/
namespace particleEmitters
{
/** Sparks off the cable on Well while audio flows, at 90 per second of slew-limited share. */
void emitSparks (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick, float slewBiteRate);

/** Fat drops from the hanging drips on Rare and Medium while the face is active. */
void emitDrops (FaceState& face, const FaceTickValues& tick);

/** Crackle flashes at the crackle spots while the face is active, each with its spatter. */
void emitFlashes (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick);

/** Embers from the ember spots while the face is active. */
void emitEmbers (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick);

/** A splash flash and one or two droplets at the foot of each drop that ends in this tick's
    update. Not called while a page dissolve runs. */
void splashDripEnds (FaceState& face, const AnimationLayout& layout, const FaceTickValues& tick);
} // namespace particleEmitters
