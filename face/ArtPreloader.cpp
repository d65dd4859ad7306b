/*
 * Decodes the chosen resolutions of a list of images on one worker thread while the message thread
 * collects the results. start() fills the job list before the thread exists, and the list keeps
 * its size until that thread has been joined. Each job's atomic state passes its picture across:
 * the worker writes the picture and marks the job done, and adopt() takes only jobs marked done.
 */
#include "face/ArtPreloader.h"

#include "rk/ImageDecoding.h"

#include <algorithm>

ArtPreloader::~ArtPreloader() { stop(); }

void ArtPreloader::stop()
{
    // The worker reads this flag between jobs, so the join waits for a decode already under way.
    // The flag goes back to false for the next run's loop.
    stopping = true;
    if (worker.joinable())
        worker.join();
    stopping = false;
}

void ArtPreloader::start (const std::vector<rk::ArtImage*>& images, const std::vector<int>& pages, float displayScale)
{
    stop();
    jobs.clear();
    adopted = 0;
    preferred = everyPage;
    for (size_t i = 0; i < images.size(); ++i)
    {
        auto* image = images[i];
        const int scale = image->chooseScale (displayScale);
        if (scale < 1 || scale > 3)
            continue;
        const auto& entry = image->entries[(size_t) (scale - 1)];
        // An image listed twice gets one job, with the page of its first accepted mention.
        const bool listed =
            std::any_of (jobs.begin(), jobs.end(), [image] (const Job& job) { return job.image == image; });
        if (!listed && entry.data != nullptr && entry.size > 0 && !entry.image.isValid())
            jobs.push_back ({ image, scale, entry.data, entry.size, i < pages.size() ? pages[i] : everyPage, {} });
    }
    states = std::make_unique<std::atomic<int>[]> (jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        states[i].store (waiting, std::memory_order_relaxed);
    if (jobs.empty())
        return;

    worker = std::thread (
        [this]
        {
            while (!stopping)
            {
                const int next = nextJob();
                if (next < 0)
                    break;
                auto& job = jobs[(size_t) next];
                states[(size_t) next].store (taken, std::memory_order_relaxed);
                job.decoded = rk::decodeImage (job.data, (size_t) job.size);
                states[(size_t) next].store (done, std::memory_order_release);
            }
        });
}

int ArtPreloader::nextJob() const
{
    const int page = preferred.load (std::memory_order_relaxed);
    int first = -1;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        if (states[i].load (std::memory_order_relaxed) != waiting)
            continue;
        // With page 1 preferred and waiting jobs of pages 0, 1 and everyPage, the second is taken
        // first, then the third, then the first.
        if (page == everyPage || jobs[i].page == page || jobs[i].page == everyPage)
            return (int) i;
        if (first < 0)
            first = (int) i;
    }
    return first;
}

bool ArtPreloader::adopt()
{
    for (size_t i = 0; i < jobs.size() && adopted < jobs.size(); ++i)
    {
        auto& job = jobs[i];
        if (job.handedOver || states[i].load (std::memory_order_acquire) != done)
            continue;
        job.image->adoptImage (job.scale, job.decoded);
        job.decoded = {};
        job.handedOver = true;
        ++adopted;
    }
    // Once all jobs are done the worker finds none waiting and leaves its loop, so this join is
    // short.
    if (adopted == jobs.size() && worker.joinable())
        worker.join();
    return finished();
}

bool ArtPreloader::decoding (int page) const
{
    if (finished())
        return false;
    return std::any_of (jobs.begin(), jobs.end(),
                        [page] (const Job& job)
                        { return !job.handedOver && (job.page == page || job.page == everyPage); });
}
