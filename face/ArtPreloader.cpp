#include "face/ArtPreloader.h"

#include "rk/ImageDecoding.h"

#include <algorithm>

ArtPreloader::~ArtPreloader() { stop(); }

void ArtPreloader::stop()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    stopping = false;
}

void ArtPreloader::start (const std::vector<rk::ArtImage*>& images, float displayScale)
{
    stop();
    jobs.clear();
    adopted = 0;
    decodedCount = 0;
    for (auto* image : images)
    {
        const int scale = image->chooseScale (displayScale);
        if (scale < 1 || scale > 3)
            continue;
        const auto& entry = image->entries[(size_t) (scale - 1)];
        const bool listed =
            std::any_of (jobs.begin(), jobs.end(), [image] (const Job& job) { return job.image == image; });
        if (!listed && entry.data != nullptr && entry.size > 0 && !entry.image.isValid())
            jobs.push_back ({ image, scale, entry.data, entry.size, {} });
    }
    if (jobs.empty())
        return;

    worker = std::thread (
        [this]
        {
            for (size_t i = 0; i < jobs.size() && !stopping; ++i)
            {
                jobs[i].decoded = rk::decodeImage (jobs[i].data, (size_t) jobs[i].size);
                decodedCount.store (i + 1, std::memory_order_release);
            }
        });
}

bool ArtPreloader::adopt()
{
    const auto decoded = decodedCount.load (std::memory_order_acquire);
    for (; adopted < decoded; ++adopted)
    {
        jobs[adopted].image->adoptImage (jobs[adopted].scale, jobs[adopted].decoded);
        jobs[adopted].decoded = {};
    }
    if (adopted == jobs.size() && worker.joinable())
        worker.join();
    return finished();
}
