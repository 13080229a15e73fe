/*
 * Runs the TIFF codec over folders of sample files. For the ordinary folders each frame that reads
 * completely is compared, pixel by pixel, with libtiff's own RGBA rendering of the same directory,
 * as far as its colour model allows. For the damaged folder the outcome of a read is left open:
 * the calls only have to return, and a codec exception must be of the corrupt-file kind. Both
 * tests skip themselves when they find no TIFF files.
 */
#include "formats/tiff/TiffFixtures.h"
#include "formats/tiff/TiffReadFileFrame.h"

#include "support/Files.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/OVINException.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/formats/tiff/TiffFormatCodec.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <ovin/codec/FormatCodecPropertySets.h>

#include <memory>

using Ovin::DataModelAttributes;
using Ovin::ReadImageFileFrameInterface;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The match is case sensitive and covers just these three spellings; a file ending in ".TIFF" is
// passed over.
bool isTiff(const std::filesystem::path& path)
{
    const auto extension = path.extension().string();
    return extension == ".tif" || extension == ".tiff" || extension == ".TIF";
}

// The codec returns a raw pointer, and the caller owns the file through the unique_ptr.
std::unique_ptr<Ovin::ReadImageFileInterface> openPath(const TiffFormatCodec& codec, const std::string& path)
{
    const Ovin::FileSpecifier spec(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath);
    return std::unique_ptr<Ovin::ReadImageFileInterface>(codec.openImage(&spec));
}

/// Rows of the frame, at most `maxRows`; false when reading threw. Only "Corrupt image file" may be thrown.
bool readAll(ReadImageFileFrameInterface& frame, Bytes& all, int maxRows)
{
    std::unique_ptr<Ovin::RowIteratorInterface> rows(frame.getRowIterator());
    if (!rows)
        return false;
    int height = 0, width = 0;
    frame.dimensions(height, width);
    const int bytes = Ovin::DataModel::bytesPerRow(width, frame.bitsPerPixel());
    Ovin::DataBuffer row(bytes);
    try {
        rows->beginReadingRows();
        // Each row is fetched first and the pointer advanced afterwards, following a single
        // beginReadingRows(). Rows gathered before an exception stay in `all`, so callers must
        // look at the result before using them.
        for (int y = 0; y < std::min(height, maxRows); ++y) {
            rows->getRow(&row);
            all.insert(all.end(), row.dataPtr(), row.dataPtr() + bytes);
            rows->incrementRowPointer();
        }
    } catch (Ovin::FormatCodecException* failure) {
        EXPECT_EQ(failure->getExceptionType(), Ovin::FormatCodecException::kCorruptImageFile);
        delete failure;
        return false;
    }
    return true;
}

/// Compares the frame's rows with libtiff's RGBA reader where the frame's model has an RGBA meaning.
void compareWithLibtiff(TiffReadFileFrame& frame, const Bytes& rows, const std::string& path, int& compared)
{
    const TiffFrameLayout& layout = frame.layout();
    // These frames are left out of the comparison and are not counted: other orientations, more
    // than four samples per pixel, and gray with additional samples.
    if (layout.info.orientation != ORIENTATION_TOPLEFT || layout.info.samplesPerPixel > 4 ||
        (layout.info.gray() && layout.info.samplesPerPixel > 1))
        return;
    const bool rgb = layout.model == DataModelAttributes::kModelRgb;
    const bool gray8 =
        layout.model == DataModelAttributes::kModelGray && layout.info.photometric != PHOTOMETRIC_PALETTE;
    const bool palette = layout.model == DataModelAttributes::kModelPalette;
    const bool bitonal = layout.model == DataModelAttributes::kModelBitonal;
    if (!rgb && !gray8 && !palette && !bitonal)
        return;
    int width = 0, height = 0;
    const Bytes reference = TiffTesting::libtiffRgba(path, frame.directory(), width, height);
    if (reference.empty())
        return;
    int rowsHigh = 0, columns = 0;
    // dimensions() fills the height first, while libtiffRgba() above fills the width first.
    frame.dimensions(rowsHigh, columns);
    ASSERT_EQ(width, columns);
    const int rowBytes = Ovin::DataModel::bytesPerRow(columns, layout.bitsPerPixel);
    if (rows.size() < std::size_t(rowBytes) * height)
        return;
    // Room for 256 entries of three bytes, so any 8-bit index stays inside the table even when the
    // frame has fewer entries; the unfilled ones are black.
    Bytes palettes(256 * 3, 0);
    if (palette)
        frame.getPaletteEntries(frame.numPaletteEntries(), palettes.data());
    // libtiff's RGBA reader takes a first extra sample of unspecified meaning for associated alpha and keeps the
    // colours as stored; GDAL and PIL read the colours opaque, and so does the frame.
    const auto& extra = layout.info.extraSamples;
    const bool unspecified = !extra.empty() && extra.front() == EXTRASAMPLE_UNSPECIFIED;
    // Both loops end after five mismatches, which keeps one bad frame from flooding the log.
    int mismatches = 0;
    for (int y = 0; y < height && mismatches < 5; ++y)
        for (int x = 0; x < width && mismatches < 5; ++x) {
            const std::uint8_t* want = &reference[(std::size_t(y) * width + x) * 4];
            const std::uint8_t* row = &rows[std::size_t(y) * rowBytes];
            bool same = true;
            if (rgb && unspecified) {
                const std::uint8_t* got = row + 4 * x;
                same = got[3] == 255 && std::equal(got, got + 3, want);
            } else if (rgb) {
                const std::uint8_t* got = row + 4 * x;
                // Colours are compared only where the pixel is opaque, since libtiff's reader
                // delivers them multiplied by alpha. With an alpha of 128, just the alpha values
                // have to agree.
                same = got[3] == want[3] && (want[3] != 255 || std::equal(got, got + 3, want));
            } else if (gray8) {
                same = row[x] == want[0];
            } else if (palette) {
                const std::uint8_t* colour = &palettes[std::size_t(row[x]) * 3];
                same = colour[0] == want[0] && colour[1] == want[1] && colour[2] == want[2];
            } else {
                // Pixels are packed from the high bit down, and a set bit is black. For x = 10
                // this tests byte 1 with the mask 0x80 >> 2 = 0x20.
                const bool black = row[x / 8] & (0x80 >> (x % 8));
                // A two-colour palette is read as bitonal whatever its colours; compare only black and white maps.
                if (layout.info.photometric == PHOTOMETRIC_PALETTE)
                    continue;
                same = black == (want[0] == 0);
            }
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << path << " directory " << frame.directory() << " differs at " << x << "," << y;
            }
        }
    // Counts frames that got as far as the pixel loop, whether or not they matched.
    ++compared;
}

TEST(TiffCorpus, FilesAreRefusedOrEqualLibtiff)
{
    TiffFormatCodec codec(1);
    int files = 0, compared = 0, refused = 0;
    for (const char* folder : {"tiff", "geotiff"}) {
        for (const auto& path : Testing::corpusFiles(folder)) {
            if (!isTiff(path))
                continue;
            ++files;
            auto file = openPath(codec, path.string());
            // A refused file still yields a file object, only one without frames.
            if (file->numFrames() == 0)
                ++refused;
            for (int f = 0; f < file->numFrames(); ++f) {
                std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(f));
                ASSERT_TRUE(frame) << path;
                int height = 0, width = 0;
                frame->dimensions(height, width);
                // Skips very large frames to bound memory. The product is formed in 64 bits,
                // because 50,000 by 50,000 pixels would already overflow an int.
                if (std::int64_t(width) * height > 50'000'000)
                    continue;
                Bytes rows;
                const bool read = readAll(*frame, rows, height);
                // The layout and directory number needed for the comparison belong to the concrete
                // frame class, not to the interface.
                auto* tiff = dynamic_cast<TiffReadFileFrame*>(frame.get());
                if (read)
                    compareWithLibtiff(*tiff, rows, path.string(), compared);
            }
        }
    }
    if (files == 0)
        GTEST_SKIP() << "no corpus";
    // Keeps the test from passing when nearly everything was skipped: at least 21 frames must
    // really have been compared.
    EXPECT_GT(compared, 20);
    RecordProperty("compared", compared);
    RecordProperty("refused", refused);
}

TEST(TiffCorpus, DamagedFilesFailCleanly)
{
    TiffFormatCodec codec(1);
    int files = 0;
    for (const auto& path : Testing::corpusFiles("damaged")) {
        if (!isTiff(path))
            continue;
        ++files;
        // The answer is ignored, as a damaged file may be judged either way; the call merely has
        // to come back.
        codec.isDecodableFile(Ovin::FileSpecifier(Ovin::AsciiStringBuffer(path.c_str()), Ovin::FileSpecifier::kPath),
                              nullptr);
        auto file = openPath(codec, path.string());
        // At most eight frames are tried per file, so a damaged directory chain cannot stretch the
        // run. A null frame is acceptable here, unlike in the test above.
        for (int f = 0; f < std::min(file->numFrames(), 8); ++f) {
            std::unique_ptr<ReadImageFileFrameInterface> frame(file->getFrame(f));
            if (!frame)
                continue;
            int height = 0, width = 0;
            frame->dimensions(height, width);
            // A damaged header can claim an enormous width, and readAll() allocates a whole row up
            // front. Rows above 64 MiB are therefore skipped.
            if (std::int64_t(Ovin::DataModel::bytesPerRow(width, frame->bitsPerPixel())) > (64 << 20))
                continue;
            Bytes rows;
            // The result is dropped because both outcomes are allowed; readAll() itself checks the
            // kind of exception. The cap of 2048 rows bounds the work when the claimed height is
            // absurd.
            readAll(*frame, rows, 2048);
            // Built and destroyed without being read, so that collecting the properties is
            // exercised on damaged tags too.
            std::unique_ptr<Ovin::FormatCodecPropertySetIterator> properties(frame->newPropertySetIterator());
            auto* tiff = dynamic_cast<TiffReadFileFrame*>(frame.get());
            if (tiff->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessDirectTiles)) {
                const int edge = tiff->getTileSize(0);
                // getTileData() gets a bare pointer without a length, so the buffer must hold a
                // full square tile: `edge` rows at the frame's own bit depth.
                Bytes tile(std::size_t(Ovin::DataModel::bytesPerRow(edge, frame->bitsPerPixel())) * edge);
                tiff->getTileData(0, 0, tile.data());
            }
        }
    }
    if (files == 0)
        GTEST_SKIP() << "no corpus";
}

} // namespace
