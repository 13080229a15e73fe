#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <openjpeg.h>

namespace Jpeg2000 {

enum class Container : int { None = 0, JP2 = 1, CodeStream = 2 };

/// The kind of file that `bytes` (at least 12 of them) start; a raw code stream begins FF 4F FF 51.
Container containerOf(const unsigned char* bytes, std::size_t count);

/// What a decoder reads: a JP2 file, or a code stream of `bytes` bytes from `start` (0 for the rest of the file).
struct Source {
    Container container = Container::None;
    std::uint64_t start = 0, bytes = 0;
    /// The components as the code stream holds them, without the JP2 header's palette and channel definitions.
    bool plain = false;
};

/// The one door to OpenJPEG: a decoder over a file, its stream and its image, released together. Errors that
/// the library reports are gathered in `errors`.
class Decoder {
public:
    /// Reads the header at `reduction` (resolution levels dropped); null when the file or its header fails.
    static std::unique_ptr<Decoder> open(const std::string& path, const Source& source, int reduction,
                                         std::string& errors);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    opj_image_t* image() const { return image_; }
    /// Decodes the full-resolution reference-grid area [x0, x1) × [y0, y1) into `image()`.
    bool decode(unsigned x0, unsigned y0, unsigned x1, unsigned y1);
    /// Decodes the whole image, which the library does faster than the same area set explicitly.
    bool decodeWhole();
    /// Resolution levels of the first component, tiles across and down and the tile height; null header gives 0.
    struct Layout {
        int resolutions = 0;
        int tilesAcross = 0;
        int tilesDown = 0;
        unsigned tileOriginY = 0;
        unsigned tileWidth = 0;
        unsigned tileHeight = 0;
    };
    Layout layout() const;
    const std::string& errors() const { return errors_; }

private:
    Decoder() = default;

    opj_codec_t* codec_ = nullptr;
    opj_stream_t* stream_ = nullptr;
    opj_image_t* image_ = nullptr;
    std::FILE* file_ = nullptr;
    std::uint64_t start_ = 0, end_ = 0, position_ = 0;
    std::uint64_t filePosition_ = ~std::uint64_t(0); ///< where the file stands, when known
    std::string errors_;

    friend struct DecoderStream;
};

/// An encoder over a file, released with its stream and image.
class Encoder {
public:
    struct Setup {
        int width = 0;
        int height = 0;
        int bands = 1;  ///< 1 gray, 3 RGB or 4 RGB with opacity
        float rate = 1; ///< compression ratio; 1 with the reversible wavelet is lossless
        int tileSize = 1024;
    };
    /// Writes to `file`, which it takes over (null fails); null when the encoder cannot start. `opened` tells
    /// whether the file was taken.
    static std::unique_ptr<Encoder> create(std::FILE* file, const Setup& setup, std::string& errors, bool& opened);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    /// Band planes of one tile, one byte a sample.
    bool writeTile(int index, const unsigned char* planes, std::size_t bytes);
    /// Ends the code stream and closes the file; true only when every byte reached it.
    bool finish();

private:
    Encoder() = default;

    opj_codec_t* codec_ = nullptr;
    opj_stream_t* stream_ = nullptr;
    opj_image_t* image_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string errors_;
    bool started_ = false;
};

} // namespace Jpeg2000
