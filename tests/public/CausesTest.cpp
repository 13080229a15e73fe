// The mistakes a newcomer makes, each through the public headers alone, and the cause the library gives with its
// refusal: it names the file, the system's error, the region and the size, or what is known.

#include <ovin/ovin.h>

#include <mur/MurException.h>

#include <gdal.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace Ovin;
namespace fs = std::filesystem;

namespace {

// A buffer that holds nothing may give a null pointer, from which a std::string must not be built,
// so it reads as empty text.
std::string text(const StringBuffer& buffer)
{
    return buffer.data() ? reinterpret_cast<const char*>(buffer.data()) : "";
}

FileSpecifier pathOf(const std::string& path)
{
    return FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath);
}

/// The cause of what `action` throws; "nothing thrown" when it throws nothing.
std::string thrownCause(const std::function<void()>& action)
{
    // The library throws pointers, so the handler owns the exception and deletes it, after copying
    // the cause out. An exception of another type passes through and fails the test.
    try {
        action();
    } catch (OVINException* exception) {
        std::string cause = text(exception->getCause());
        delete exception;
        return cause;
    }
    return "nothing thrown";
}

// Gives each test an empty folder of its own, removed afterwards with whatever the test left in
// it. The session is started once for the suite, before a test asks it for a codec or an image.
class Causes : public testing::Test {
protected:
    static void SetUpTestSuite() { MurOvinSession::InitializeOvinSession(); }

    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ovin-causes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // Errors go into a variable that nobody reads, so a failed cleanup neither throws nor
        // hides the result of the test.
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
};

// The build supplies this path. The image is shared, so tests open it for reading and make a copy
// wherever a file is to be deleted or locked.
const std::string kDemo = OVIN_EXAMPLE_IMAGE;

std::string readAll(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, which the size checks of the callers catch.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

/// The first `bytes` of `whole` as the file `path`.
void writeCut(const std::string& path, const std::string& whole, std::size_t bytes)
{
    // The unnamed stream is closed at the end of the statement, so the file is complete when the
    // next line opens it. A count beyond the end of the data writes all of it.
    std::ofstream(path, std::ios::binary) << whole.substr(0, bytes);
}

/// A TIFF of one sample a pixel that libtiff writes scanline by scanline, every byte `value`; libtiff puts its
/// directory after the strips.
void writeScanlines(const std::string& path, std::uint32_t width, std::uint32_t height, int bits, int photometric,
                    int compression, unsigned char value)
{
    TIFF* file = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT leaves this helper only; the calling test goes on with no file written.
    ASSERT_NE(file, nullptr);
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(file, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, 8u);
    // The bits of a row are rounded up to whole bytes: 8388481 pixels of 1 bit need 1048561 bytes.
    std::vector<unsigned char> row((std::size_t(width) * std::size_t(bits) + 7) / 8, value);
    for (std::uint32_t y = 0; y < height; ++y)
        EXPECT_EQ(TIFFWriteScanline(file, row.data(), y, 0), 1);
    // Closing writes out the directory, so the file is no valid TIFF before this call.
    TIFFClose(file);
}

/// A 64 x 64 gray TIFF in strips of 8 rows, written by libtiff, directory last.
std::string directoryLast(const std::string& path)
{
    writeScanlines(path, 64, 64, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 90);
    return readAll(path);
}

/// The same picture written by GDAL, which puts its directory before the strips.
std::string directoryFirst(const std::string& path)
{
    GDALAllRegister();
    // Strips of 8 rows match those of the libtiff file. The list ends with a null pointer, which
    // is how GDAL finds its end.
    const char* options[] = {"BLOCKYSIZE=8", nullptr};
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 64, 64, 1, GDT_Byte, const_cast<char**>(options));
    EXPECT_NE(dataset, nullptr);
    std::vector<unsigned char> samples(64 * 64, 90);
    EXPECT_EQ(
        GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, 64, 64, samples.data(), 64, 64, GDT_Byte, 0, 0),
        CE_None);
    // GDAL may hold samples back until the dataset is closed, so reading the file before this
    // could return an incomplete one.
    GDALClose(dataset);
    return readAll(path);
}

/// An 8 x 8 TIFF of zeros, a strip a plane, that libtiff writes.
void writeZeros(const std::string& path, int bits, int samples, int photometric, int planar, int compression)
{
    TIFF* file = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, 8u);
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, 8u);
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(file, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(file, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, 8u);
    // The strip size follows from the fields set above, so it can be asked for only now. For 8 x 8
    // samples of 16 bits in separate planes it is 128 bytes, and three planes make three strips.
    std::vector<unsigned char> zeros(TIFFStripSize(file));
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(file); ++strip)
        EXPECT_GT(TIFFWriteEncodedStrip(file, strip, zeros.data(), tmsize_t(zeros.size())), 0);
    TIFFClose(file);
}

/// A classic little-endian TIFF header and one directory of 8-bit gray, of `width` by `height`, by hand, since
/// libtiff writes no empty picture.
std::string sizedTiff(std::uint16_t width, std::uint16_t height)
{
    // The length is passed because the header contains zero bytes, at the first of which a plain C
    // string would end. Its last four bytes place the directory at offset 8, right behind the
    // header.
    std::string out("II\x2a\0\x08\0\0\0", 8);
    // Appends the low `bytes` bytes of the value, least significant first, as the II byte order
    // demands: put(258, 2) appends 0x02 and then 0x01.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    // Pairs of tag and value, in the ascending order of tags that TIFF requires. The count written
    // below has to match the number of rows here.
    const std::uint16_t entries[][2] = {{256, width}, {257, height}, {258, 8}, {259, 1}, {262, 1},
                                        {273, 126},   {277, 1},      {278, 1}, {279, 1}};
    put(9, 2);
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(3, 2); // SHORT
        put(1, 4);
        // The value field is four bytes wide and a SHORT lies at its start. Written little-endian
        // in four bytes, the number lands there with two zero bytes after it.
        put(entry[1], 4);
    }
    // An offset of 0 says that no further directory follows.
    put(0, 4);
    return out + std::string(1, '\0');
}

// One row of the table. `make` is stored when the table is built and called later, in the loop at
// the end of the test, so whatever it refers to has to live until then.
struct Mistake {
    const char* what;
    std::function<std::string()> make; // the cause given
    std::vector<std::string> named;    // what the cause names, each found in it
};

// First prepares the damaged and odd files, then collects the mistakes, and runs them all in one
// loop at the end. The library refuses in two ways, and the helpers cover both: thrownCause takes
// the cause from an exception, while afterFalse and named ask the object after a call that
// returned false or null.
TEST_F(Causes, EachMistakeIsRefusedWithACauseThatNamesWhatToMend)
{
    const std::string missing = (dir_ / "nothere.tif").string();
    const std::string text5 = (dir_ / "five.tif").string();
    std::ofstream(text5) << "hello";
    Size demoSize;
    {
        FileReadDescriptor demo(pathOf(kDemo));
        demo.getOrientedSize(demoSize);
    }
    const std::string demoExtent = std::to_string(demoSize.width) + " x " + std::to_string(demoSize.height);
    // The codec is chosen by the name alone; no file called out.tif has to exist.
    const ImageFormatCodec* tiff = MurOvinSession::GetFormatCodec(L"out.tif");
    ASSERT_NE(tiff, nullptr);
    const std::string existing = (dir_ / "kept.tif").string();
    fs::copy_file(kDemo, existing);
    const std::string noFolder = (dir_ / "no-such-folder" / "out.tif").string();
    const std::string last = directoryLast((dir_ / "last.tif").string());
    // Bytes 4 to 7 of the header hold the offset of the directory, lowest byte first. Each goes
    // through uint8_t because a plain char of 0x80 or more may be negative and would spoil the
    // bits above it.
    const std::size_t directoryOffset = std::uint8_t(last[4]) | std::uint8_t(last[5]) << 8 |
                                        std::uint8_t(last[6]) << 16 | std::size_t(std::uint8_t(last[7])) << 24;
    ASSERT_GT(directoryOffset, 64u * 64u); // after the strips
    const std::string cutBeforeDirectory = (dir_ / "no-directory.tif").string();
    // Ending 10 bytes short leaves the header pointing past the end of the file, at the very
    // offset that the cause has to name.
    writeCut(cutBeforeDirectory, last, directoryOffset - 10);
    const std::string first = directoryFirst((dir_ / "first.tif").string());
    ASSERT_GT(first.size(), 64u * 64u);
    const std::string cutInStrips = (dir_ / "cut-strips.tif").string();
    // Drops the last 1280 bytes, which are 20 rows of 64 or two and a half strips. The directory
    // lies in front and survives, so the damage shows only when strip positions are held against
    // the file size.
    writeCut(cutInStrips, first, first.size() - 64 * 20);

    // Construction alone has to fail. If it succeeds, the result is "nothing thrown", which
    // contains none of the expected words.
    auto opened = [](const std::string& path) {
        return thrownCause([&] { FileReadDescriptor descriptor(pathOf(path)); });
    };
    // The cause of a descriptor of the file as a stream, read by the codec of `name`.
    auto streamed = [](const std::string& path, const wchar_t* name) {
        // The stream is declared outside the action so that it outlives the descriptor that reads
        // from it.
        FormatStreamIo stream(pathOf(path));
        return thrownCause([&] { FileReadDescriptor descriptor(&stream, MurOvinSession::GetFormatCodec(name)); });
    };
    // Has to be called straight after the refusal, since a later success on the same descriptor
    // clears the cause.
    auto afterFalse = [](FileReadDescriptor& descriptor) {
        StringBuffer cause;
        descriptor.getFailureCause(cause);
        return text(cause);
    };
    auto named = [&](const std::string& path) {
        FileWriteDescriptor writer(tiff);
        EXPECT_FALSE(writer.setFileSpecifier(pathOf(path)));
        StringBuffer cause;
        writer.getFailureCause(cause);
        return text(cause);
    };
    // Three 16-bit samples in planes, which no codec reads; libtiff reads the file whole.
    const std::string deep = (dir_ / "deep.tif").string();
    writeZeros(deep, 16, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_LZW);
    const std::string deepLayout = "a 16-bit RGB TIFF (separate planes, LZW) that no codec reads";
    // A PNG header of interlace method 2, and a JPEG of the demo whose frame header claims 65535 columns.
    const std::string undefinedPng = (dir_ / "interlace.png").string();
    {
        // The chunk's type and its 13 bytes of data: width 8, height 8, bit depth 8, then colour
        // type, compression and filter at 0, and interlace method 2. PNG defines only methods 0
        // and 1.
        std::string header("IHDR\0\0\0\x08\0\0\0\x08\x08\0\0\0\x02", 17);
        // The checksum covers the type and the data but not the length in front. It is made
        // correct so that the interlace method is the only thing wrong with the header.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()), uInt(header.size()));
        std::string file = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12) + header;
        // PNG stores numbers with the highest byte first, so the shift runs from 24 down to 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            file += char((crc >> shift) & 0xFF);
        std::ofstream(undefinedPng, std::ios::binary) << file;
    }
    const std::string wideJpeg = (dir_ / "wide.jpg").string();
    {
        GDALAllRegister();
        GDALDatasetH demo = GDALOpen(kDemo.c_str(), GA_ReadOnly);
        ASSERT_NE(demo, nullptr);
        // The copy is finished only when its dataset is closed, so the handle returned is closed
        // at once, before the file is read back and altered.
        GDALClose(
            GDALCreateCopy(GDALGetDriverByName("JPEG"), wideJpeg.c_str(), demo, false, nullptr, nullptr, nullptr));
        GDALClose(demo);
        std::ifstream in(wideJpeg, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // FF C0 marks the baseline frame header. After the marker come two bytes of length, one of
        // precision and two of height, so the width lies at offsets 7 and 8; two bytes of FF make
        // it 65535.
        const std::size_t frame = bytes.find("\xff\xc0");
        ASSERT_NE(frame, std::string::npos);
        bytes[frame + 7] = bytes[frame + 8] = '\xff';
        std::ofstream(wideJpeg, std::ios::binary) << bytes;
    }
    std::vector<Mistake> mistakes = {
        {"a missing file", [&] { return opened(missing); }, {missing, std::strerror(ENOENT)}},
        {"a folder", [&] { return opened(dir_.string()); }, {dir_.string(), "folder"}},
        {"five bytes of text named .tif",
         [&] { return opened(text5); },
         {text5, "not an image in any format that is read", "TIFF", "PNG", "JPEG"}},
        {"a TIFF cut before its directory",
         [&] { return opened(cutBeforeDirectory); },
         {cutBeforeDirectory, "damaged TIFF", "offset " + std::to_string(directoryOffset)}},
        {"a TIFF cut inside its strips",
         [&] { return opened(cutInStrips); },
         {cutInStrips, "damaged TIFF", "strip ", "past the end of the file"}},
        {"a TIFF of a layout that no codec reads",
         [&] {
             // Opening succeeds, since the file itself is sound. Both setFrame and read refuse,
             // and the cause has to be there after the second refusal too.
             FileReadDescriptor descriptor(pathOf(deep));
             EXPECT_FALSE(descriptor.setFrame(0));
             EXPECT_EQ(descriptor.read(), nullptr);
             return afterFalse(descriptor);
         },
         {deep + ": " + deepLayout}},
        {"a TIFF stream of a layout that no codec reads",
         [&] {
             // A stream brings no path to the cause, so the text starts with "the stream" where
             // the case above has the file name.
             FormatStreamIo stream(pathOf(deep));
             FileReadDescriptor descriptor(&stream, tiff);
             EXPECT_FALSE(descriptor.setFrame(0));
             return afterFalse(descriptor);
         },
         {"the stream: " + deepLayout}},
        {"a PNG stream of an interlace method that is not defined",
         [&] { return streamed(undefinedPng, L"x.png"); },
         {"the stream: a PNG of interlace method 2 that no codec reads"}},
        {"a JPEG stream wider than libjpeg decodes",
         [&] { return streamed(wideJpeg, L"x.jpg"); },
         {"the stream: a JPEG of 65535 x ", "65500 pixels a side"}},
        {"a TIFF stream given to the PNG codec",
         [&] { return streamed(kDemo, L"x.png"); },
         {"the stream: not a PNG file that is read"}},
        {"a frame the file lacks",
         [&] {
             FileReadDescriptor demo(pathOf(kDemo));
             EXPECT_FALSE(demo.setFrame(3));
             return afterFalse(demo);
         },
         {kDemo, "no frame 3", "only frame 0"}},
        {"a region outside the picture",
         [&] {
             FileReadDescriptor demo(pathOf(kDemo));
             Image image(demo);
             // The region has the full width of the picture but starts at column 10, so it runs 10
             // columns past the right edge. The delete frees the rows should the read succeed
             // after all.
             return thrownCause([&] { delete image.read(Size(demoSize.width, 8), Offset(10, 10)); });
         },
         {"the region 10,10," + std::to_string(demoSize.width) + ",8", demoExtent}},
        {"scaling by 0",
         [&] {
             FileReadDescriptor demo(pathOf(kDemo));
             EXPECT_EQ(demo.scaledRead(0.0, Resample::kLanczos3), nullptr);
             return afterFalse(demo);
         },
         {"scale 0 ", "above 0"}},
        {"scaling by -1",
         [&] {
             FileReadDescriptor demo(pathOf(kDemo));
             EXPECT_EQ(demo.scaledRead(-1.0, Resample::kTriangle), nullptr);
             return afterFalse(demo);
         },
         {"scale -1 ", "above 0"}},
        {"an unknown kernel when scaling",
         [&] {
             FileReadDescriptor demo(pathOf(kDemo));
             // 12 lies above the known kernels and the -1 of the next case below them, so both
             // ends of the range check are tried.
             EXPECT_EQ(demo.scaledRead(0.5, static_cast<Resample::FilterTypes>(12)), nullptr);
             return afterFalse(demo);
         },
         {"no kernel 12", "kNearest", "kLanczos3", "kMitchell"}},
        {"an unknown kernel when resampling",
         [&] {
             FileReadDescriptor demo(pathOf(kDemo));
             // Declared after the descriptor, the rows are destroyed before it. They stay owned
             // here when the filter is refused.
             std::unique_ptr<RowProviderInterface> rows(demo.read());
             return thrownCause([&] {
                 newResampleFilter(rows.get(), Size(4, 4), static_cast<Resample::FilterTypes>(-1), true, false, false,
                                   nullptr);
             });
         },
         {"no kernel -1", "kTriangle"}},
        {"a missing output folder",
         [&] { return named(noFolder); },
         {noFolder, (dir_ / "no-such-folder").string(), std::strerror(ENOENT)}},
        {"an existing TIFF", [&] { return named(existing); }, {existing, "exists", "TIFF"}},
        {"an output of the SID codec, which writes nothing",
         [&] {
             // The codec is found by its name even though it cannot write, so the refusal comes
             // only when the writer is given its output.
             const ImageFormatCodec* sid = MurOvinSession::GetFormatCodec(L"out.sid");
             EXPECT_NE(sid, nullptr);
             FileWriteDescriptor writer(sid);
             EXPECT_FALSE(writer.setFileSpecifier(pathOf((dir_ / "out.sid").string())));
             StringBuffer cause;
             writer.getFailureCause(cause);
             return text(cause);
         },
         {"out.sid", "the SID codec writes no files"}},
        {"the properties of an LZW source",
         [&] {
             const std::string lzw = (dir_ / "lzw.tif").string();
             writeZeros(lzw, 8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_LZW);
             FileReadDescriptor source(pathOf(lzw));
             FileWriteDescriptor writer(tiff);
             // The order counts: the output is named, then its frame created, and only then are
             // properties copied. The first two have to succeed for the refusal to be that of
             // setProperties.
             EXPECT_TRUE(writer.setFileSpecifier(pathOf((dir_ / "copy.tif").string())));
             EXPECT_TRUE(writer.createImageFrame(*source.dataModel(), Size(8, 8)));
             // The session's TIFF writer writes no LZW.
             EXPECT_FALSE(writer.setProperties(&source));
             StringBuffer cause;
             writer.getFailureCause(cause);
             return text(cause);
         },
         {"TIFF writer refuses the source's property 2", "default"}},
        {"a layout the writer cannot hold",
         [&] {
             FileWriteDescriptor writer(tiff);
             EXPECT_TRUE(writer.setFileSpecifier(pathOf((dir_ / "new.tif").string())));
             // Naming the file works, so the refusal belongs to the sample layout, 64-bit signed
             // data.
             EXPECT_FALSE(
                 writer.createImageFrame(DataModel(DataModel::kDataSigned, DataModel::kBits64, 64), Size(4, 4)));
             StringBuffer cause;
             writer.getFailureCause(cause);
             return text(cause);
         },
         {"TIFF", "4 x 4"}},
    };
    // Samples that no kernel but the nearest scales, at a fifth of a picture large enough that the scaled read
    // resamples rather than picks samples.
    const std::string signedData = (dir_ / "signed.tif").string();
    // The header is all this case needs, so the dataset is closed without a sample written. The
    // driver is available because GDALAllRegister ran earlier in this test.
    GDALClose(GDALCreate(GDALGetDriverByName("GTiff"), signedData.c_str(), 400, 400, 1, GDT_Int32, nullptr));
    mistakes.push_back({"scaling signed 32-bit samples",
                        [=] {
                            FileReadDescriptor descriptor(pathOf(signedData));
                            EXPECT_EQ(descriptor.scaledRead(0.2, Resample::kTriangle), nullptr);
                            return afterFalse(descriptor);
                        },
                        {"signed data (32 bits a pixel)"}});
    // Pictures of no pixels.
    for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{0, 8}, {8, 0}}) {
        // This name and the sizes belong to one turn of the loop, while the action runs after the
        // loop has ended, so it captures its own copy of the path.
        const std::string empty = (dir_ / ("empty" + std::to_string(width) + ".tif")).string();
        std::ofstream(empty, std::ios::binary) << sizedTiff(width, height);
        mistakes.push_back({"a TIFF of no pixels",
                            [=] { return opened(empty); },
                            {empty, std::to_string(width) + " x " + std::to_string(height) + " pixels"}});
    }
    // Rows that fail as they are written: those of a JPEG file cut inside its data, and of a TIFF whose strips
    // are cut away after it was opened.
    const std::string jpeg = (dir_ / "whole.jpg").string();
    {
        GDALDatasetH from = GDALOpen(kDemo.c_str(), GA_ReadOnly);
        ASSERT_NE(from, nullptr);
        GDALClose(GDALCreateCopy(GDALGetDriverByName("JPEG"), jpeg.c_str(), from, FALSE, nullptr, nullptr, nullptr));
        GDALClose(from);
    }
    const std::string cutJpeg = (dir_ / "cut.jpg").string();
    const std::string jpegBytes = readAll(jpeg);
    // Two thirds of the bytes keep the JPEG header whole, so the file opens and the damage appears
    // only once rows are decoded.
    writeCut(cutJpeg, jpegBytes, jpegBytes.size() * 2 / 3);
    // Copies the picture at `path` into a new TIFF and returns the cause of the failure on the
    // way. `between` runs when the source is open and the output frame exists but no row has been
    // read, which is the moment to damage the source.
    const auto written = [&](const std::string& path, const std::function<void()>& between) {
        std::string thrown;
        const std::string opening = thrownCause([&] {
            FileReadDescriptor source(pathOf(path));
            FileWriteDescriptor writer(tiff);
            const std::string out = (dir_ / (fs::path(path).stem().string() + "-copy.tif")).string();
            Size size;
            source.getDataSize(size);
            EXPECT_TRUE(writer.setFileSpecifier(pathOf(out)));
            EXPECT_TRUE(writer.createImageFrame(*source.dataModel(), size));
            between();
            // The rows fail as they are made or as they are written; in the writer, it says why as it throws.
            RowProviderInterface* rows = nullptr;
            thrown = thrownCause([&] { rows = source.read(); });
            // The read itself failed, so its cause is already in `thrown` and there are no rows to
            // hand to the writer.
            if (rows == nullptr)
                return;
            thrown = thrownCause([&] { writer.writeImageFrame(rows); });
            StringBuffer cause;
            writer.getFailureCause(cause);
            EXPECT_EQ(text(cause), thrown);
        });
        // Opening the source and preparing the output must not throw, or the cause returned would
        // be that of the wrong step.
        EXPECT_EQ(opening, "nothing thrown");
        return thrown;
    };
    mistakes.push_back(
        {"the rows of a JPEG cut inside its data", [=] { return written(cutJpeg, [] {}); }, {cutJpeg, "damaged JPEG"}});
    const std::string shrunk = (dir_ / "shrunk.tif").string();
    // The variant with its directory in front is used here, and 400 bytes cannot hold the 4096
    // bytes of samples, so strips are missing by the time the rows are read.
    std::ofstream(shrunk, std::ios::binary) << first;
    mistakes.push_back({"the rows of a TIFF cut after it was opened",
                        [=] { return written(shrunk, [&] { fs::resize_file(shrunk, 400); }); },
                        {shrunk, "damaged TIFF"}});
    // A file that goes between its descriptor and the pool's image of it.
    const std::string gone = (dir_ / "gone.tif").string();
    fs::copy_file(kDemo, gone);
    mistakes.push_back({"a file deleted before the pool reads it",
                        [=] {
                            FileReadDescriptor descriptor(pathOf(gone));
                            fs::remove(gone);
                            try {
                                // Should the pool return an image after all, it is released at
                                // once.
                                MurOvinSession::ReleaseImage(MurOvinSession::GetImage(&descriptor), true);
                            } catch (MurException* exception) {
                                std::string words;
                                // The message is in wide characters and is narrowed one by one,
                                // which suits the plain ASCII of these paths. This exception is
                                // freed through Release(), not delete, so thrownCause cannot serve
                                // here.
                                for (const wchar_t* c = exception->GetMessage(); c && *c; ++c)
                                    words += char(*c);
                                exception->Release();
                                return words;
                            }
                            return std::string("nothing thrown");
                        },
                        {"The image is not readable.", gone, std::strerror(ENOENT)}});
    // Images past the sides that an image may have, of a file and in memory.
    const std::string wide = (dir_ / "wide.tif").string();
    // One column more than the widest side allowed, 8388480. One bit a pixel and fax compression
    // of a blank row keep the file small.
    writeScanlines(wide, 8388481, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0);
    mistakes.push_back({"a file too wide for an image",
                        [=] {
                            // The descriptor is made outside thrownCause because opening is
                            // expected to work; it is the Image that refuses the width.
                            FileReadDescriptor descriptor(pathOf(wide));
                            return thrownCause([&] { Image image(descriptor); });
                        },
                        {"8388481 x 1 pixels", "8388480"}});
    mistakes.push_back({"an image too wide for its tiles",
                        [] {
                            RgbModel rgb;
                            return thrownCause(
                                [&] { Image image(Size(2000000000, 1), &rgb, ImagePixel::rgba(0, 0, 0)); });
                        },
                        {"2000000000 x 1 pixels", " tiles of "}});
    // The superuser reads and writes what it likes.
    if (::geteuid() != 0) {
        const std::string locked = (dir_ / "locked.tif").string();
        fs::copy_file(kDemo, locked);
        // Neither mode hinders the cleanup: removing a file needs write permission on its folder,
        // not on the file, and the shut folder stays empty.
        fs::permissions(locked, fs::perms::none);
        const fs::path shut = dir_ / "shut";
        fs::create_directory(shut);
        fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec);
        mistakes.push_back({"an unreadable file", [=] { return opened(locked); }, {locked, std::strerror(EACCES)}});
        mistakes.push_back({"an unwritable output folder",
                            [=] { return named((shut / "out.tif").string()); },
                            {(shut / "out.tif").string(), "cannot be written", std::strerror(EACCES)}});
    }
    for (const Mistake& mistake : mistakes) {
        SCOPED_TRACE(mistake.what);
        const std::string cause = mistake.make();
        // The words may stand anywhere in the cause and in any order. EXPECT lets the loop go on,
        // so one run reports every word that is missing.
        for (const std::string& word : mistake.named)
            EXPECT_NE(cause.find(word), std::string::npos) << "\"" << word << "\" is not in \"" << cause << "\"";
    }
}

// The message is a fixed text that callers may compare, so the details of a failure go into the
// cause and leave the message unchanged.
TEST_F(Causes, TheMessagesCallersCompareStayAsTheyWere)
{
    try {
        FileReadDescriptor descriptor(pathOf((dir_ / "nothere.tif").string()));
        // Reached only if nothing was thrown; without it the test would pass with its checks
        // skipped.
        ADD_FAILURE() << "a missing file opened";
    } catch (FileDescriptorException* exception) {
        EXPECT_EQ(text(exception->getMessage()), "FileReadDescriptorImp::construct");
        EXPECT_EQ(exception->getExceptionType(), FileDescriptorException::kInvalidRequest);
        // A copy carries the cause with the message.
        const FileDescriptorException copy(*exception);
        // Compared before the original is deleted, as its cause is still read here.
        EXPECT_EQ(text(copy.getCause()), text(exception->getCause()));
        delete exception;
    }
    FileReadDescriptor demo(pathOf(kDemo));
    Image image(demo);
    try {
        // A column of -1 puts the region outside on the left, though its size of 1 x 1 would fit.
        delete image.read(Size(1, 1), Offset(-1, 0));
        ADD_FAILURE() << "a region outside was read";
    } catch (ImageException* exception) {
        EXPECT_EQ(text(exception->getMessage()), "Image::read: Region Out Of Bounds");
        delete exception;
    }
    // A success clears the cause of the refusal before it.
    EXPECT_FALSE(demo.setFrame(5));
    EXPECT_TRUE(demo.setFrame(0));
    StringBuffer cause;
    demo.getFailureCause(cause);
    EXPECT_EQ(text(cause), "");
}

} // namespace
