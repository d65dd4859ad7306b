#pragma once

#include <atomic>

namespace aax
{
/** How many instances and editors the host holds: the library may be unloaded at 0. */
inline std::atomic<int> liveObjects{ 0 };
} // namespace aax
