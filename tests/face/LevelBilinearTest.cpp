/*
 * Checks a bilinear resampler against pixman, which serves as the reference, and checks the row
 * widening on its own. Seeded pictures are built in two forms with the same colours, packed bytes
 * for `LevelBilinear` and 32-bit pixels for pixman. Both then draw through one frame-to-picture
 * transform into frames with the same filling, and the frames must agree in every pixel. The
 * register setting is static and so shared by the tests; a pass sets it before it resamples or
 * widens.
 */
#include "face/LevelBilinear.h"
#include "face/FramePlacement.h"

#include <gtest/gtest.h>

#include <pixman.h>

#include <random>
#include <vector>

namespace
{
/** A picture to resample: its bytes as the resampler reads them, and the 32-bit pixels pixman is
    given for the same picture. */
struct Picture
{
    int width = 0, height = 0, pixelStride = 4;
    // When set, `pixels` holds an alpha of 255 throughout and a fourth byte in `bytes` means
    // nothing.
    bool opaque = false;
    // Rows are packed without padding, each pixel lowest colour byte first: 0xff030201 is kept as
    // 1, 2, 3 and, at 4 bytes, a fourth byte.
    std::vector<juce::uint8> bytes;
    std::vector<juce::uint32> pixels;
};

/** Premultiplied ARGB with wholly clear, wholly opaque and partly clear runs, or opaque colours of
    3 or 4 bytes a pixel (the fourth byte left as noise, as it is not read). */
Picture makePicture (int width, int height, int pixelStride, bool opaque, unsigned seed)
{
    std::mt19937 random (seed);
    Picture p;
    p.width = width;
    p.height = height;
    p.pixelStride = pixelStride;
    p.opaque = opaque;
    p.bytes.resize ((size_t) (width * height * pixelStride));
    p.pixels.resize ((size_t) (width * height));
    for (int i = 0; i < width * height; ++i)
    {
        // One draw decides both things from separate bits: the low two choose the kind of pixel
        // (one value in four opaque, one clear, two partly clear), the top eight give the partly
        // clear alpha.
        const auto noise = (juce::uint32) random();
        juce::uint32 alpha = noise >> 24;
        if (opaque || (noise & 3u) == 0)
            alpha = 255;
        else if ((noise & 3u) == 1)
            alpha = 0;
        juce::uint32 pixel = alpha << 24;
        // Premultiplied colours may not exceed their alpha, hence the remainder by alpha + 1:
        // alpha 100 gives 0 to 100, alpha 0 gives only 0.
        for (int c = 0; c < 3; ++c)
            pixel |= (juce::uint32) (random() % (alpha + 1)) << (8 * c);
        p.pixels[(size_t) i] = pixel;
        for (int c = 0; c < pixelStride; ++c)
            p.bytes[(size_t) (i * pixelStride + c)] = c < 3    ? (juce::uint8) (pixel >> (8 * c))
                                                      : opaque ? (juce::uint8) random()
                                                               : (juce::uint8) alpha;
    }
    return p;
}

/** A placement of a picture on the frame, and the frame pixels asked for. */
struct Placement
{
    float scaleX, scaleY, moveX, moveY;
    // The area has to lie inside the test's 130 by 128 frame, since `throughOwn` turns it into a
    // bare pointer and does no clipping. The widest here ends at column 125.
    int left, top, columns, rows;
};

/** What pixman's bilinear composite of `p` writes over the frame area, into a frame of noise. */
std::vector<juce::uint32> throughPixman (Picture& p, const pixman_transform_t& fromFrame, const Placement& at,
                                         int frameWidth, int frameHeight)
{
    // Both frames start with the same filling, so a pixel written outside the asked area by one
    // side alone shows up as a difference.
    std::vector<juce::uint32> frame ((size_t) (frameWidth * frameHeight), 0x5a5a5a5au);
    auto* source = pixman_image_create_bits (PIXMAN_a8r8g8b8, p.width, p.height, p.pixels.data(), p.width * 4);
    auto* target = pixman_image_create_bits (PIXMAN_a8r8g8b8, frameWidth, frameHeight, frame.data(), frameWidth * 4);
    pixman_image_set_transform (source, &fromFrame);
    pixman_image_set_filter (source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples past the picture's border repeat its edge pixels, which settles what placements
    // reaching beyond the picture must give.
    pixman_image_set_repeat (source, PIXMAN_REPEAT_PAD);
    // The source origin equals the target origin, so the transform is applied to whole-frame
    // coordinates and not to ones counted from the area's corner.
    pixman_image_composite32 (PIXMAN_OP_SRC, source, nullptr, target, at.left, at.top, 0, 0, at.left, at.top,
                              at.columns, at.rows);
    // pixman only borrows the pixel memory here; releasing its images leaves `frame` and the
    // picture intact.
    pixman_image_unref (source);
    pixman_image_unref (target);
    return frame;
}

/** The same through LevelBilinear, the rows in bands of `band`. */
std::vector<juce::uint32> throughOwn (LevelBilinear& resampler, const Picture& p, const pixman_transform_t& fromFrame,
                                      const Placement& at, int frameWidth, int frameHeight, int band)
{
    std::vector<juce::uint32> frame ((size_t) (frameWidth * frameHeight), 0x5a5a5a5au);
    resampler.start (p.bytes.data(), p.width * p.pixelStride, p.pixelStride, p.width, p.height, p.opaque, fromFrame);
    // The last band takes what is left: 40 rows in bands of 7 are five bands of 7 and one of 5.
    for (int y = at.top; y < at.top + at.rows; y += band)
        resampler.resample (at.left, y, at.columns, juce::jmin (band, at.top + at.rows - y),
                            frame.data() + (size_t) (y * frameWidth + at.left), frameWidth);
    return frame;
}

/** Scaled up and down, moved by fractions of a pixel, the frame area reaching past the picture on
    every side or lying inside it. */
const std::vector<Placement> placements = {
    { 1.0f, 1.0f, 0.3f, 0.7f, 0, 0, 60, 40 },        { 1.5f, 1.5f, 2.25f, -3.6f, 0, 0, 90, 70 },
    { 2.0f, 2.0f, 0.0f, 0.0f, 3, 5, 80, 60 },        { 2.0f, 2.0f, 0.5f, 0.5f, 0, 0, 100, 80 },
    { 2.9f, 3.4f, -7.3f, 4.1f, 1, 2, 120, 110 },     { 0.5f, 0.5f, 1.1f, 0.4f, 0, 0, 40, 30 },
    { 0.37f, 0.61f, 3.7f, -0.2f, 0, 0, 30, 40 },     { 0.73f, 1.27f, -5.5f, 2.3f, 2, 1, 70, 60 },
    { 1.333f, 0.75f, 10.6f, 8.9f, 0, 0, 120, 50 },   { 3.0f, 3.0f, 1.0f / 3.0f, 2.0f / 3.0f, 0, 0, 125, 125 },
    { 1.0f, 2.5f, 0.0f, 0.125f, 7, 0, 33, 100 },     { 1.7f, 1.7f, 20.2f, 15.8f, 10, 10, 23, 17 },
    { 1.25f, 1.25f, -30.4f, -20.6f, 0, 0, 110, 90 },
};
} // namespace

TEST (LevelBilinear, GivesPixmansPixelsBitForBitOverATableOfPlacements)
{
    constexpr int frameWidth = 130, frameHeight = 128;
    struct Source
    {
        int width, height, pixelStride;
        bool opaque;
    };
    // Includes the narrowest width `handles` accepts, 2, and a picture one row high, which has no
    // second row to blend with.
    const Source sources[] = { { 41, 29, 4, false }, { 41, 29, 3, true }, { 40, 33, 4, true },
                               { 2, 9, 3, true },    { 17, 1, 4, false }, { 64, 48, 4, false } };
    // One resampler serves every picture and placement, so `start` must leave nothing of the
    // previous picture in effect.
    LevelBilinear resampler;
    for (const bool wide : { false, true })
    {
        // A refusal to switch the wide registers on skips the pass, as it would only repeat the
        // narrow one.
        if (wide && !LevelBilinear::allowWideRegisters (true))
            continue;
        if (!wide)
            LevelBilinear::allowWideRegisters (false);
        // Restarted for each pass, so the wide and narrow loops get the same pictures.
        unsigned seed = 1;
        for (const auto& s : sources)
        {
            auto picture = makePicture (s.width, s.height, s.pixelStride, s.opaque, seed++);
            for (size_t i = 0; i < placements.size(); ++i)
            {
                const auto& at = placements[i];
                SCOPED_TRACE (testing::Message() << "wide " << wide << ", picture " << s.width << "x" << s.height
                                                 << " (" << s.pixelStride << " bytes), placement " << i);
                const auto toFrame =
                    juce::AffineTransform::scale (at.scaleX, at.scaleY).translated (at.moveX, at.moveY);
                // pixman wants the way from frame to picture, hence the inverse. With scale 2 and
                // move 0.5, frame x 10.5 comes from picture x (10.5 - 0.5) / 2 = 5. Both sides get
                // this one converted transform, so its rounding cannot set them apart.
                const auto fromFrame = framePlacement::toPixman (toFrame.inverted());
                ASSERT_TRUE (LevelBilinear::handles (fromFrame, s.width));
                const auto expected = throughPixman (picture, fromFrame, at, frameWidth, frameHeight);
                // Once in a single call and once in bands of 7, as the pixels must not depend on
                // where the rows are split.
                for (const int band : { at.rows, 7 })
                {
                    const auto got = throughOwn (resampler, picture, fromFrame, at, frameWidth, frameHeight, band);
                    int differing = 0, firstX = -1, firstY = -1;
                    for (int y = 0; y < frameHeight; ++y)
                        for (int x = 0; x < frameWidth; ++x)
                            if (got[(size_t) (y * frameWidth + x)] != expected[(size_t) (y * frameWidth + x)])
                            {
                                if (differing++ == 0)
                                    firstX = x, firstY = y;
                            }
                    // The message is evaluated only on a failure, when `firstX` and `firstY` are
                    // set; at -1 they would index outside the frames.
                    EXPECT_EQ (differing, 0) << "band " << band << ", first at " << firstX << "," << firstY << ": "
                                             << std::hex << got[(size_t) (firstY * frameWidth + firstX)] << " not "
                                             << expected[(size_t) (firstY * frameWidth + firstX)];
                }
            }
        }
    }
    LevelBilinear::allowWideRegisters (true);
}

TEST (LevelBilinear, LeavesTurnedFlippedAndSinglePixelWidePicturesToPixman)
{
    const auto level = framePlacement::toPixman (juce::AffineTransform::scale (1.5f).inverted());
    EXPECT_TRUE (LevelBilinear::handles (level, 2));
    EXPECT_FALSE (LevelBilinear::handles (level, 1));
    EXPECT_FALSE (
        LevelBilinear::handles (framePlacement::toPixman (juce::AffineTransform::rotation (0.1f).inverted()), 10));
    // A mirrored picture has no turning terms; only the negative x scale tells it from a level
    // one.
    EXPECT_FALSE (
        LevelBilinear::handles (framePlacement::toPixman (juce::AffineTransform::scale (-1.0f, 1.0f).inverted()), 10));
    // Sheared along x, a frame row still reads level picture rows, but its starting x shifts from
    // row to row.
    EXPECT_FALSE (
        LevelBilinear::handles (framePlacement::toPixman (juce::AffineTransform::shear (0.2f, 0.0f).inverted()), 10));
}

TEST (LevelBilinear, WidensOpaqueRowsOfThreeAndFourBytes)
{
    const juce::uint8 bytes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    juce::uint32 out[4] = {};
    LevelBilinear::widenRow (bytes, 3, 4, false, out);
    EXPECT_EQ (out[0], 0xff030201u);
    EXPECT_EQ (out[3], 0xff0c0b0au);
    // At four bytes a pixel the fourth is dropped and the alpha is set whole: 9, 10, 11, 12
    // becomes 0xff0b0a09.
    LevelBilinear::widenRow (bytes, 4, 3, false, out);
    EXPECT_EQ (out[0], 0xff030201u);
    EXPECT_EQ (out[2], 0xff0b0a09u);

    // A long row, through the wide loops and without them, each length reading no further than the
    // row (or one byte past it where allowed).
    std::mt19937 random (7);
    // The extra byte is for the longest count: 67 pixels take 201 bytes, and reading one past them
    // must stay inside the vector.
    std::vector<juce::uint8> row (3 * 67 + 1);
    for (auto& b : row)
        b = (juce::uint8) random();
    for (const bool wide : { false, true })
    {
        LevelBilinear::allowWideRegisters (wide);
        // Running to 67 lets a loop over blocks of up to 32 pixels meet every possible remainder.
        for (int count = 1; count <= 67; ++count)
            for (const bool readPast : { false, true })
            {
                std::vector<juce::uint32> widened ((size_t) count);
                LevelBilinear::widenRow (row.data(), 3, count, readPast, widened.data());
                for (int x = 0; x < count; ++x)
                    ASSERT_EQ (widened[(size_t) x], 0xff000000u | (juce::uint32) row[(size_t) (3 * x + 2)] << 16
                                                        | (juce::uint32) row[(size_t) (3 * x + 1)] << 8
                                                        | row[(size_t) (3 * x)])
                        << "wide " << wide << ", count " << count << ", pixel " << x;
            }
    }
    LevelBilinear::allowWideRegisters (true);
}
