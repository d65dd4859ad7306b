#pragma once

/** The page indices the animation tells apart. */
namespace facePage
{
constexpr int rare = 0, medium = 1, well = 2;
} // namespace facePage

/** What one animation tick works out from its inputs and does not keep. Each step of the tick fills
    its own values; the steps after it read them.
*/
struct FaceTickValues
{
    /** The time step, seconds (0.001..0.1; 1/60 on the first tick). */
    float dt = 1.0f / 60.0f;
    /** The page shown from this tick on (0 Rare, 1 Medium, 2 Well). */
    int page = 0;
    /** A page dissolve was running when the tick began; every particle dies in this tick. */
    bool dissolving = false;
    /** The audio has stopped (FaceState::audioStopped). */
    bool idle = false;
    /** The output level in dB, -100 when idle or silent: the largest block peak since the
        previous tick, or the last block's while a long block still plays. */
    float levelDb = -100.0f;
    /** The grid's blocking, taken the same way; 0 when idle. */
    float gridBlocking = 0.0f;
    /** levelDb over -48..0 dB as 0..1. */
    float level01 = 0.0f;
    /** This tick saw a loud hit. */
    bool hit = false;
    /** The raw Drive as 0..1. */
    float drive01 = 0.0f;
    /** The slow level follower is above 0 after this tick's update. */
    bool active = false;
    /** Some particle of some pool is still alive after this tick's update. */
    bool anyAlive = false;
};
