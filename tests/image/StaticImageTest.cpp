/*
 * Tests images that sit directly on memory supplied by the caller. Memory owns the bytes and can
 * decode them itself, so a write through an Image is verified in the buffer and a read is verified
 * against a Flat. The tests cover pastes and reads at several depths, clearing, upside-down and
 * columnar pastes, refused arguments, progress reports and transparent gray levels. The buffer and
 * the data model are declared ahead of the image that uses them, so they outlive it.
 */
#include "image/ImageFixture.h"
#include "image/ImageModel.h"
#include "support/Thrown.h"

#include <ovin/color/RgbGrayModel.h>
#include <ovin/image/Image.h>
#include <ovin/image/ImageExceptions.h>
#include <ovin/image/StaticImage.h>
#include <ovin/session/Internal.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <random>

using namespace Ovin;
using namespace Testing;

namespace {

using Bits = DataModelAttributes::BitsPerPixel;

DataModel plainModel(Bits bits)
{
    // Indexed by the enumerator itself, so the entries have to follow the numbering of
    // BitsPerPixel from 0.
    static constexpr int kUsed[] = {1, 8, 16, 32, 64, 128};
    return DataModel(DataModelAttributes::kDataUnsigned, bits, kUsed[bits]);
}

/// Caller memory with rows `stride` bytes apart, and the pixels it holds.
struct Memory {
    // Bytes start as 0xEE, which lets a test see whether the padding after a row was written.
    Memory(int width, int height, int stride, int bits)
        : width(width),
          height(height),
          stride(stride),
          bits(bits),
          bytes(static_cast<std::size_t>(stride) * height, 0xEE)
    {}
    Flat pixels() const
    {
        Flat flat(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                flat.at(x, y) = getPixel(bytes.data() + static_cast<std::size_t>(y) * stride, x, bits);
        return flat;
    }
    void fill(const Flat& flat)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                putPixel(bytes.data() + static_cast<std::size_t>(y) * stride, x, bits, flat.at(x, y));
    }
    int width, height, stride, bits;
    std::vector<unsigned char> bytes;
};

// Gives -1 when no such exception was thrown, so a missing refusal fails the comparison with the
// expected type.
template <class Exception, class Action> int typeThrown(Action&& action)
{
    auto exception = thrownBy<Exception>(action);
    return exception ? exception->getExceptionType() : -1;
}

// Every depth with strides that are no multiple of the pixel or of 8: reads in every orientation of odd regions,
// and pastes partly outside, against flat arrays.
TEST_F(ImageSession, CallerMemoryMatchesFlatArrays)
{
    struct Case {
        Bits bits;
        int stride;
    };
    // A row of 73 pixels takes 10, 73, 146, 292 or 584 bytes at these depths, so the strides leave
    // 1, 4, 5, 11 and 16 bytes of padding.
    for (Case c : {Case{DataModelAttributes::kBits1, 11}, Case{DataModelAttributes::kBits8, 77},
                   Case{DataModelAttributes::kBits16, 151}, Case{DataModelAttributes::kBits32, 303},
                   Case{DataModelAttributes::kBits64, 600}}) {
        const DataModel model = plainModel(c.bits);
        const int bits = bitsOf(model), width = 73, height = 41;
        Memory memory(width, height, c.stride, bits);
        std::mt19937 random(static_cast<unsigned>(c.bits));
        Flat flat = randomFlat(random, width, height, bits);
        memory.fill(flat);
        Image image(memory.bytes.data(), static_cast<int>(memory.bytes.size()), c.stride, {width, height}, &model);
        auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        for (int step = 0; step < 30; ++step) {
            const int w = pick(1, 90), h = pick(1, 50);
            // Starting no further left than -w / 2 keeps at least one column inside. With w = 90
            // the start is -45 at the least, and 45 columns remain.
            const Offset at(pick(-w / 2, width - 1), pick(-h / 2, height - 1));
            const Flat rows = randomFlat(random, w, h, bits);
            image.paste(new FlatRows(rows, model), at);
            // Repeats the clipping that the paste is expected to do: pixels outside the image are
            // dropped, not moved.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (at.x + x >= 0 && at.x + x < width && at.y + y >= 0 && at.y + y < height)
                        flat.at(at.x + x, at.y + y) = rows.at(x, y);
            ASSERT_EQ(memory.pixels(), flat) << c.bits << " step " << step;
            const int orientation = pick(0, 7);
            const int rw = pick(1, width), rh = pick(1, height);
            const Offset from(pick(0, width - rw), pick(0, height - rh));
            ASSERT_EQ(pixelsOf(image.read({rw, rh}, from, static_cast<Orientation>(orientation))),
                      flat.crop(from.x, from.y, rw, rh).oriented(orientation))
                << c.bits << " orientation " << orientation;
        }
        // Nothing beyond the pixels of a row is touched.
        const int rowBytes = (width * bits + 7) / 8;
        for (int y = 0; y < height; ++y)
            for (int i = rowBytes; i < c.stride; ++i)
                ASSERT_EQ(memory.bytes[static_cast<std::size_t>(y) * c.stride + i], 0xEE) << c.bits;
    }
}

TEST_F(ImageSession, CallerMemoryClearsPastesUpsideDownAndByColumns)
{
    const DataModel model = plainModel(DataModelAttributes::kBits32);
    Memory memory(20, 12, 84, 32);
    Image image(memory.bytes.data(), static_cast<int>(memory.bytes.size()), 84, {20, 12}, &model);
    image.setClearColor(ImagePixel::plain(DataModelAttributes::kPixel32, 0x04030201));
    image.clear();
    EXPECT_EQ(memory.pixels(), Flat(20, 12, 0x04030201));
    // Twenty pixels of 4 bytes fill bytes 0 to 79 of an 84-byte row, so byte 80 is the first that
    // clearing must leave alone.
    EXPECT_EQ(memory.bytes[80], 0xEE);

    auto& rep = dynamic_cast<StaticImage&>(*Internal::getRep(&image));
    std::mt19937 random(4);
    const Flat rows = randomFlat(random, 20, 12, 32);
    rep.bottomUpPaste(new FlatRows(rows, model), {0, 0}, false);
    // The first row delivered ends up lowest, which is what code 2 describes.
    EXPECT_EQ(memory.pixels(), rows.oriented(2));

    image.clear();
    const Flat columns = randomFlat(random, 8, 25, 32); // 25 columns of 8 pixels; 20 fit
    // At this level the first number of the offset counts down the image: the 3 shows up as y in
    // the expected array.
    rep.columnarPaste(new FlatRows(columns, model), {3, 0});
    Flat expected(20, 12, 0x04030201);
    for (int c = 0; c < 20; ++c)
        for (int k = 0; k < 8; ++k)
            expected.at(c, 3 + 7 - k) = columns.at(k, c);
    // Each delivered row has become a column written upwards: pixel 0 lies at y = 10 and pixel 7
    // at y = 3.
    EXPECT_EQ(memory.pixels(), expected);
}

TEST_F(ImageSession, CallerMemoryRefusals)
{
    const DataModel model = plainModel(DataModelAttributes::kBits32);
    std::vector<unsigned char> bytes(4000);
    auto make = [&](void* data, int count, int stride, Size size) {
        return typeThrown<ImageConstructionException>([&] { Image(data, count, stride, size, &model); });
    };
    // Both the pointer and the size are bad here, so this also fixes that the null check comes
    // first.
    EXPECT_EQ(make(nullptr, 4000, 400, {0, 0}), ImageConstructionException::kNullMemory);
    EXPECT_EQ(make(bytes.data(), 4000, 400, {0, 10}), ImageConstructionException::kBadSize);
    // A row of 100 pixels needs 400 bytes, one more than the stride.
    EXPECT_EQ(make(bytes.data(), 4000, 399, {100, 10}), ImageConstructionException::kStrideTooSmall);
    // Ten rows of 400 bytes need 4000, one more than the count.
    EXPECT_EQ(make(bytes.data(), 3999, 400, {100, 10}), ImageConstructionException::kNoPagingGroup);
    // Four rows of 0x40000000 bytes make 2^32, which is 0 in 32 bits. The product has to be formed
    // wider, or the memory would seem large enough.
    EXPECT_EQ(make(bytes.data(), 0x7FFFFFFF, 0x40000000, {1, 4}), ImageConstructionException::kNoPagingGroup);
    // The same trap in the width: 0x40000000 pixels of 4 bytes wrap to 0 in 32 bits and would then
    // fit any stride.
    EXPECT_EQ(make(bytes.data(), 4000, 400, {0x40000000, 1}), ImageConstructionException::kStrideTooSmall);
    const DataModel one = plainModel(DataModelAttributes::kBits1);
    // Ten bits need two bytes, so a stride of one is refused and the stride of two below is
    // accepted.
    EXPECT_EQ(typeThrown<ImageConstructionException>([&] {
                  Image(bytes.data(), 2, 1, {10, 1}, &one);
              }),
              ImageConstructionException::kStrideTooSmall);
    Image bits(bytes.data(), 2, 2, {10, 1}, &one);
    EXPECT_TRUE(bits.usesUserBuffer());

    Image image(bytes.data(), 4000, 512, {100, 7}, &model);
    // The whole buffer acts as one tile, whose width comes from the stride: 512 / 4 = 128 pixels,
    // although the image is 100 wide.
    EXPECT_EQ(image.tileSize(), Size(128, 7));
    int rows = 0, columns = 0;
    EXPECT_EQ(image.numTiles(rows, columns), 1);
    EXPECT_EQ(typeThrown<ImageConstructionException>([&] { Image copy(image); }),
              ImageConstructionException::kNotCopyable);
    Image other;
    // The refused assignment must also leave its target as it was, an image that is not valid.
    EXPECT_EQ(typeThrown<ImageConstructionException>([&] { other = image; }), ImageConstructionException::kNotCopyable);
    EXPECT_FALSE(other.isValid());
    EXPECT_TRUE(image == image);
    EXPECT_EQ(typeThrown<ImageException>([&] { image.addReactor(nullptr); }), ImageException::kReactorsUnsupported);
    FlatRows gray(Flat(3, 3), model);
    EXPECT_EQ(typeThrown<ImageException>([&] { image.blend(&gray, {0, 0}, 5); }), ImageException::kBlendNeedsRgb);
    EXPECT_EQ(typeThrown<ImageException>([&] {
                  delete image.read({100, 8}, {0, 0});
              }),
              ImageException::kRegionOutOfBounds);
    EXPECT_EQ(typeThrown<ImageException>([&] {
                  delete image.read({0, 1}, {0, 0});
              }),
              ImageException::kRegionOutOfBounds);

    const DataModel wide = plainModel(DataModelAttributes::kBits128);
    // A depth of 128 bits can be constructed, but reading it yields a provider that is not valid
    // and has no rows, rather than an exception or null.
    Image deep(bytes.data(), 4000, 160, {10, 10}, &wide);
    std::unique_ptr<RowProviderInterface> none(deep.read({10, 10}, {0, 0}));
    EXPECT_FALSE(none->isValid());
    EXPECT_EQ(none->rowsRemaining(), 0);
}

class Recorder final : public ProgressCallbackInterface {
public:
    bool reportProgress(int done, int total) override
    {
        calls.emplace_back(done, total);
        // True lets the paste go on.
        return true;
    }
    std::vector<std::pair<int, int>> calls;
};

TEST_F(ImageSession, CallerMemoryReportsProgress)
{
    const DataModel model = plainModel(DataModelAttributes::kBits8);
    std::vector<unsigned char> bytes(8 * 1000);
    Image image(bytes.data(), 8000, 8, {8, 1000}, &model);
    Recorder recorder;
    session->registerProgressCallback(&recorder);
    image.paste(new FlatRows(Flat(8, 1000, 3), model), {0, 0});
    // The session must forget the recorder before the recorder goes out of scope.
    session->registerProgressCallback(nullptr);
    ASSERT_GE(recorder.calls.size(), 3U);
    // With 1000 rows the reports come about one percent apart, and the last one states completion.
    EXPECT_EQ(recorder.calls[0], std::make_pair(10, 1000));
    EXPECT_EQ(recorder.calls[1], std::make_pair(21, 1000));
    EXPECT_EQ(recorder.calls.back(), std::make_pair(1000, 1000));
}

} // namespace

namespace {

TEST_F(ImageSession, CallerMemorySkipsTransparentLevels)
{
    RgbGrayModel gray;
    gray.setTransparent(7);
    std::vector<unsigned char> bytes(16 * 4, 9);
    Image image(bytes.data(), 64, 16, {16, 4}, &gray);
    Flat rows(10, 2, 200);
    rows.at(1, 0) = 7;
    image.paste(new FlatRows(rows, gray), {3, 1}, true);
    EXPECT_EQ(bytes[16 + 3], 200);
    // The paste starts at byte 16 + 3, so the transparent level 7 at row pixel 1 belongs to byte
    // 16 + 4, which keeps its old 9. Its neighbours on both sides are written.
    EXPECT_EQ(bytes[16 + 4], 9);
    EXPECT_EQ(bytes[16 + 5], 200);
}

} // namespace
