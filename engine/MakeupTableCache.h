#pragma once

#include "engine/CircuitVoicing.h"

/** The process-wide store of finished make-up tables. A table depends on nothing but what its
    calibration reads (the circuit's kind and voicing, the sample rate and the chunk size), so
    every further preparation with the same values takes a stored copy instead of calibrating
    again: the same bits, in microseconds.

    Filled only with tables whose calibration completed. Holds at most `capacity` tables, dropping
    the oldest when full; it allocates nothing after its first use. Thread-safe: instances prepare
    on whatever threads their hosts choose.
*/
namespace MakeupTableCache
{
constexpr int capacity = 48;
constexpr int tableSize = 48;

/** Everything a calibration's result depends on. */
struct Key
{
    int kind = 0;
    CircuitVoicing voicing{};
    double sampleRate = 0.0;
    int chunkSize = 0;
};

/** Copies the stored table for key into table (tableSize entries); false when there is none. */
bool find (const Key& key, float* table) noexcept;

/** Stores a completed calibration's table (tableSize entries) for key. */
void store (const Key& key, const float* table) noexcept;

/** Forgets every table, so that the next preparations calibrate again (tests, benchmarks). */
void clear() noexcept;
} // namespace MakeupTableCache
