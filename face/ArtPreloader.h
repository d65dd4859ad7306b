#pragma once

#include "rk/ArtImage.h"

#include <atomic>
#include <thread>
#include <vector>

/**
    Decodes pictures of the face's art on a thread of its own, so that the message thread finds
    them decoded instead of stalling on a PNG of its own. The thread only reads the compiled-in
    bytes; the pictures it makes are handed to their images on the message thread by adopt().

    start(), adopt(), finished() and the destructor: message thread. The images must outlive the
    preloader or its next start().
*/
class ArtPreloader
{
public:
    ArtPreloader() = default;
    /** Stops the thread, dropping what it has not handed over. */
    ~ArtPreloader();

    /** Decodes the resolution each image of `images` chooses for `displayScale`, where it has not
        decoded it yet, in that order; a run under way is stopped first. */
    void start (const std::vector<rk::ArtImage*>& images, float displayScale);

    /** Hands every picture decoded since the last call to its image (an image that decoded it
        meanwhile keeps its own); true once every picture is handed over. Allocates nothing. */
    bool adopt();

    /** True once the last run's pictures have all been handed over (also before any run). */
    bool finished() const { return adopted == jobs.size(); }

private:
    struct Job
    {
        rk::ArtImage* image;
        int scale;
        const void* data;
        int size;
        juce::Image decoded;
    };

    void stop();

    std::vector<Job> jobs;
    size_t adopted = 0;
    /** How many of `jobs` the thread has decoded: it writes a job's picture before counting it. */
    std::atomic<size_t> decodedCount{ 0 };
    std::atomic<bool> stopping{ false };
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtPreloader)
};
