#pragma once

#include <cstddef>

/** A copy of some bytes that ends where readable memory ends: the page after its last byte is
    mapped without access, so that a read even one byte past the end faults at once. A copy of no
    bytes starts on that page. */
class GuardedBytes
{
public:
    GuardedBytes (const void* source, size_t size);
    ~GuardedBytes();

    GuardedBytes (const GuardedBytes&) = delete;
    GuardedBytes& operator= (const GuardedBytes&) = delete;

    /** The copy; null only when the pages could not be mapped. */
    const void* data() const { return begin; }
    size_t size() const { return length; }

private:
    void* mapping = nullptr;
    size_t mappingSize = 0;
    const char* begin = nullptr;
    size_t length = 0;
};
