#pragma once

// The processor's vector intrinsics, SSE2 to AVX-512. GCC 12's AVX-512 header fills the lanes a
// result leaves undefined from a variable initialised from itself, which -Wmaybe-uninitialized
// reports wherever such an intrinsic is inlined; the header is read with that warning off (the
// diagnostic's place is the header's line), our own code keeps it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
