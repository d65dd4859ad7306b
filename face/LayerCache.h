#pragma once

#include "face/LayerBuild.h"
#include "rk/ArtImage.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <tuple>
#include <vector>

/**
    The face's still layers resampled once to the pixels they cover on the screen, so that a paint
    copies them instead of resampling the art again.

    A layer is resampled into its cache image at the same sub-pixel position as ArtImage::draw would
    draw it into the window, and the cache image is then blended in at whole pixels. The resampling
    gives pixman's pixels, as a frame composites a picture (made by LayerBuild, a band of rows at a
    time, so that pictures can also be made ahead of the paints that need them: see request() and
    prebuild()), or, for the reference painter, the renderer's own: each kind keeps entries of its
    own. That holds while the graphics context maps the editor to the screen by a scale and a
    whole-pixel offset, as a window's does; under any other transform the copy is resampled once
    more.

    Only layers that stay where they are from paint to paint belong here: every new place or size is
    a new entry. Each page keeps its entries, so that a page shown again finds them made; a change
    of the editor's scale, position or the screen's pixel scale drops every entry. Message thread.
*/
class LayerCache
{
public:
    /** How a missing entry is made: resampled by pixman, or drawn by juce::Graphics as the
        reference painter draws the layers. */
    enum class Resampling
    {
        pixman,
        renderer
    };

    /** Starts a paint: drops every entry when the editor scale, the design area's origin or the
        physical pixel scale differs from the previous paint's. The paint's pictures are made and
        found with `resampling`. */
    void beginPaint (float editorScale, juce::Point<int> origin, float physicalScale,
                     Resampling resampling = Resampling::pixman);

    /** Draws `image` of page `page` stretched into `area` (editor pixels) at the context's
        opacity, for display scale `displayScale`, through its cached copy. False, drawing nothing,
        for an empty area or an image without a picture for that scale. */
    bool draw (juce::Graphics& g, rk::ArtImage& image, juce::Rectangle<float> area, float displayScale, int page);

    /** A layer resampled to the screen pixels it covers. */
    struct ScreenPicture
    {
        juce::Image pixels;
        /** The picture's top-left corner in screen pixels. */
        juce::Point<int> corner;
    };

    /** The cached picture draw() would copy (made now when missing); null where draw() draws
        nothing. */
    const ScreenPicture* screenPicture (rk::ArtImage& image, juce::Rectangle<float> area, float displayScale, int page);

    /** Draws screen pixels with their top-left corner at `corner` (screen pixels) into a context
        that maps editor pixels to the screen by `physicalScale` and a whole-pixel offset. */
    static void drawAtScreenPixels (juce::Graphics& g, const juce::Image& pixels, juce::Point<int> corner,
                                    float physicalScale);

    /** The transform that puts screen pixels with their top-left corner at `corner` (screen
        pixels) at whole pixels of a context that maps editor pixels to the screen by
        `physicalScale` and a whole-pixel offset. */
    static juce::AffineTransform atScreenPixels (juce::Point<int> corner, float physicalScale);

    /** The physical pixel scale of the paint begun last. */
    float physicalScale() const { return physical; }

    /** Drops every entry, and every request not yet made. */
    void clear();

    /** Counts the times every entry was dropped: a new count asks for the pages to be made again. */
    int generation() const { return dropCount; }

    /** True when the paint begun last was the frame's painter's, for this editor scale and design
        area origin, with a pixel scale: requests are then made for what its paints ask for. */
    bool madeFor (float editorScale, juce::Point<int> origin) const;

    /** Asks for the picture of `image` of page `page` stretched into `area` (editor pixels) at
        `displayScale` to be made ahead of the paint that needs it, by prebuild(). Nothing when it
        is made already or was asked for before. */
    void request (rk::ArtImage& image, juce::Rectangle<float> area, float displayScale, int page);

    /** Makes requested pictures, in the order they were asked for, a band of rows at a time, until
        `budgetMs` of the thread's time has gone; a picture left half made is finished by the next
        call. True while requests are left. Allocates nothing when none are. */
    bool prebuild (double budgetMs);

    /** True while requested pictures are still to be made. */
    bool prebuilding() const { return nextRequest < requests.size(); }

    /** How many pictures the cache holds. */
    size_t size() const { return entries.size(); }

    /** Calls `use` with the page and the picture of every entry. */
    void forEachPicture (const std::function<void (int page, const ScreenPicture&)>& use) const;

    /** Bytes the cache images hold (width x height x their bytes a pixel each). */
    juce::int64 bytesHeld() const;

private:
    struct Key
    {
        int page;
        const rk::ArtImage* image;
        float x, y, width, height, displayScale;
        Resampling resampling;

        bool operator<(const Key& other) const
        {
            return std::tie (page, image, x, y, width, height, displayScale, resampling)
                   < std::tie (other.page, other.image, other.x, other.y, other.width, other.height, other.displayScale,
                               other.resampling);
        }
    };

    /** Cuts a picture down to its pixels that are not wholly transparent, and keeps it without
        alpha when those are all wholly opaque. */
    static void tighten (ScreenPicture& picture);

    struct Request
    {
        Key key;
        rk::ArtImage* image;
    };

    /** Starts `build` on the picture of a request; false when its image has none at that scale. */
    bool startBuild (const Request& request);
    /** Keeps the picture `build` made for `key`. */
    const ScreenPicture& keepBuilt (const Key& key);
    /** The entry of `key`, made now, all at once, when missing; null where there is none to make. */
    const ScreenPicture* makeNow (const Key& key, rk::ArtImage& image);

    std::map<Key, ScreenPicture> entries;
    std::vector<Request> requests;
    size_t nextRequest = 0;
    /** The picture of `requests[nextRequest]` while it is half made. */
    LayerBuild build;
    int dropCount = 0;
    float scale = 0.0f, physical = 0.0f;
    juce::Point<int> designOrigin;
    Resampling current = Resampling::pixman;
};
