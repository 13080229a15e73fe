// Decodes one PNG with libpng, or one JPEG 2000 file with OpenJPEG, into eight-bit interleaved rows, and writes
// them as they are to OUT when it is named: what any copy of the file costs at least.
//
// Usage: bare-decode png|jp2 FILE [OUT]

#include <openjpeg.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

/// A running sum of the rows, so that no step can be left out.
unsigned long long checksum = 0;
// Null unless OUT is named on the command line; main opens and closes it, and drop writes to it
// when it is set.
std::FILE* output = nullptr;

void drop(const unsigned char* row, std::size_t bytes)
{
    // Takes the first, middle and last byte, so a row of 12 bytes adds bytes 0, 6 and 11. The row
    // must hold at least one byte.
    checksum += row[0] + row[bytes / 2] + row[bytes - 1];
    // A short write ends the whole program from here, in the middle of decoding, so the decoders
    // have no write error to pass on.
    if (output && std::fwrite(row, 1, bytes, output) != bytes) {
        std::fprintf(stderr, "bare-decode: the output cannot be written\n");
        std::exit(1);
    }
}

bool decodePng(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, from whichever later call met it. The
    // handles and the file are set before the jump point and not reassigned after it, so they can
    // still be released here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Samples of 16 bits are cut to 8, then palettes, grays of fewer than 8 bits and transparency
    // chunks are expanded, which leaves one byte a channel.
    png_set_strip_16(png);
    png_set_expand(png);
    const int passes = png_set_interlace_handling(png);
    // The row size must be asked for after this call, which applies the transformations to it: 100
    // palette pixels of 8 bits take 100 bytes in the file but 300 as RGB.
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const std::size_t bytes = png_get_rowbytes(png, info);
    if (passes == 1) {
        std::vector<unsigned char> row(bytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            drop(row.data(), bytes);
        }
    } else {
        // An interlaced file fills its rows over several passes, so no row is complete before the
        // last pass. The whole image is kept and handed on afterwards, top to bottom, in the same
        // order as the other branch.
        std::vector<unsigned char> image(bytes * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = image.data() + bytes * y;
        png_read_image(png, rows.data());
        for (png_uint_32 y = 0; y < height; ++y)
            drop(rows[y], bytes);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

bool decodeJp2(const char* path)
{
    opj_stream_t* stream = opj_stream_create_default_file_stream(path, OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    // The chain stops at the first failure, so no decoding step runs on a null stream or codec, or
    // after a failed header. The image stays null until the header has been read.
    bool done = stream && codec && opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
                opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    if (done) {
        const OPJ_UINT32 width = image->comps[0].w;
        const OPJ_UINT32 height = image->comps[0].h;
        const OPJ_UINT32 bands = image->numcomps;
        std::vector<unsigned char> row(std::size_t(width) * bands);
        for (OPJ_UINT32 y = 0; y < height; ++y) {
            for (OPJ_UINT32 b = 0; b < bands; ++b) {
                // OpenJPEG keeps each component in a plane of its own, as 32-bit integers. With
                // three bands, sample x = 2 of band 1 goes to byte 2 * 3 + 1 = 7 of the row; a
                // value of -5 becomes 0 and 300 becomes 255.
                const OPJ_INT32* samples = image->comps[b].data + std::size_t(y) * width;
                for (OPJ_UINT32 x = 0; x < width; ++x)
                    row[std::size_t(x) * bands + b] = static_cast<unsigned char>(samples[x] < 0     ? 0
                                                                                 : samples[x] > 255 ? 255
                                                                                                    : samples[x]);
            }
            drop(row.data(), row.size());
        }
    }
    // Success and failure both pass through here, and each handle is released only if it was made.
    if (image)
        opj_image_destroy(image);
    if (codec)
        opj_destroy_codec(codec);
    if (stream)
        opj_stream_destroy(stream);
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (std::strcmp(argv[1], "png") != 0 && std::strcmp(argv[1], "jp2") != 0)) {
        std::fprintf(stderr, "usage: bare-decode png|jp2 FILE [OUT]\n");
        return 2;
    }
    // Opened before any decoding, so a name that cannot be written fails at once.
    if (argc == 4 && !(output = std::fopen(argv[3], "wb"))) {
        std::fprintf(stderr, "bare-decode: %s cannot be made\n", argv[3]);
        return 1;
    }
    const bool done = std::strcmp(argv[1], "png") == 0 ? decodePng(argv[2]) : decodeJp2(argv[2]);
    if (!done) {
        std::fprintf(stderr, "bare-decode: %s cannot be decoded\n", argv[2]);
        return 1;
    }
    // Closing flushes what is still buffered, so a full disk may show up only here.
    if (output && std::fclose(output) != 0) {
        std::fprintf(stderr, "bare-decode: the output cannot be written\n");
        return 1;
    }
    std::printf("%llu\n", checksum);
    return 0;
}
