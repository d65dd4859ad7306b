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
