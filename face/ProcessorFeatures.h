#pragma once

/** Whether the processor has AVX2, asked once, the first time (the processor's features are looked
    up first, as this may run before other static initialisers). Any thread. */
inline bool processorHasAvx2()
{
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return has;
}

/** Whether the processor has AVX-512's foundation and its byte and word instructions, asked once
    as processorHasAvx2 is. Any thread. */
inline bool processorHasAvx512()
{
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512bw") != 0;
    }();
    return has;
}

/** How many pixels at a time the face's pixel loops run: four with SSE2, eight with AVX2, sixteen
    with AVX-512 (every path gives the same pixels). */
enum class PixelLanes
{
    four,
    eight,
    sixteen
};

/** The most the processor takes, no more than `allowed`. */
inline PixelLanes lanesFor (PixelLanes allowed)
{
    if (allowed == PixelLanes::sixteen && processorHasAvx512())
        return PixelLanes::sixteen;
    return allowed != PixelLanes::four && processorHasAvx2() ? PixelLanes::eight : PixelLanes::four;
}
