#pragma once

/** One short-lived bit of the face: a spark, a falling drop, a crackle flash, a spatter droplet or
    an ember. Positions are in design pixels with y pointing down, velocities in design pixels per
    second, times in seconds.

    A free slot holds `life` 1, `size` 1 and zeros elsewhere, with `alive` false. Message thread.
*/
struct FaceParticle
{
    float x = 0.0f, y = 0.0f;
    /** Negative vy rises. */
    float vx = 0.0f, vy = 0.0f;
    /** Seconds since the start; negative while a delayed particle waits for its start. */
    float age = 0.0f;
    float life = 1.0f;
    /** Size factor for the painter; for a drop also its fall length (58 x size design pixels). */
    float size = 1.0f;
    /** Radians per second. */
    float spin = 0.0f;
    /** Radians. */
    float angle = 0.0f;
    /** The art variant: "spark0".."spark3" for a spark, the hanging drip's index for a drop. */
    int layer = 0;
    bool alive = false;
};
