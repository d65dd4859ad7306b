#pragma once

#include "rk/ArtImage.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

/**
    Decodes pictures of the face's art on a thread of its own, so that the message thread finds
    them decoded instead of stalling on a PNG of its own. The thread only reads the compiled-in
    bytes; the pictures it makes are handed to their images on the message thread by adopt().
    Each picture belongs to a page (or to every page); the pictures of a page asked for with
    prefer() are decoded before the others still waiting.

    start(), prefer(), adopt(), decoding(), finished() and the destructor: message thread. The
    images must outlive the preloader or its next start().
*/
class ArtPreloader
{
public:
    /** The page of a picture that every page draws. */
    static constexpr int everyPage = -1;

    ArtPreloader() = default;
    /** Stops the thread, dropping what it has not handed over. */
    ~ArtPreloader();

    /** Decodes the resolution each image of `images` chooses for `displayScale`, where it has not
        decoded it yet, in that order; `pages` holds the page of each image (everyPage for one
        that every page draws). A run under way is stopped first. */
    void start (const std::vector<rk::ArtImage*>& images, const std::vector<int>& pages, float displayScale);

    /** Decodes the pictures of `page` (and those of every page) before any other still waiting. */
    void prefer (int page) { preferred.store (page, std::memory_order_relaxed); }

    /** Hands every picture decoded since the last call to its image (an image that decoded it
        meanwhile keeps its own); true once every picture is handed over. Allocates nothing. */
    bool adopt();

    /** True while a picture that `page` draws has not been handed over yet. */
    bool decoding (int page) const;

    /** True once the last run's pictures have all been handed over (also before any run). */
    bool finished() const { return adopted == jobs.size(); }

private:
    struct Job
    {
        rk::ArtImage* image;
        int scale;
        const void* data;
        int size;
        int page;
        juce::Image decoded;
        bool handedOver = false;
    };
    enum JobState : int
    {
        waiting,
        taken,
        done
    };

    void stop();
    /** The worker's next job: the first waiting one of the preferred page, else the first waiting
        one; -1 when none waits. */
    int nextJob() const;

    std::vector<Job> jobs;
    /** Each job's JobState: the thread writes a job's picture before marking it done. */
    std::unique_ptr<std::atomic<int>[]> states;
    size_t adopted = 0;
    std::atomic<int> preferred{ everyPage };
    std::atomic<bool> stopping{ false };
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtPreloader)
};
