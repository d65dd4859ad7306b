/*
 * Places a copy of bytes flush against the end of an anonymous mapping whose last page allows no
 * access, and unmaps it on destruction.
 */
#include "GuardedBytes.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

GuardedBytes::GuardedBytes (const void* source, size_t size)
{
    const auto pageSize = (size_t)::sysconf (_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes take two, and the copy starts at
    // offset 3192.
    const auto dataPages = (size + pageSize - 1) / pageSize;
    mappingSize = (dataPages + 1) * pageSize;
    mapping = ::mmap (nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (mapping == MAP_FAILED)
    {
        mapping = nullptr;
        return;
    }

    auto* guard = static_cast<char*> (mapping) + dataPages * pageSize;
    ::mprotect (guard, pageSize, PROT_NONE);
    begin = guard - size;
    length = size;
    if (size > 0)
        std::memcpy (guard - size, source, size);
}

GuardedBytes::~GuardedBytes()
{
    if (mapping != nullptr)
        ::munmap (mapping, mappingSize);
}
