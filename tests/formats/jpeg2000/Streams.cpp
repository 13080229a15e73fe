/*
 * Makes JPEG 2000 test files with OpenJPEG, decodes them back with the same library, and finds
 * marker segments and tile-parts in raw bytes. Encoding and decoding share nothing but the file at
 * the given path. The byte-level functions build on one another: the end of the main header is
 * found first, and the tile-part walk and the segment search both start from it. They expect a
 * bare code stream whose first marker segment after the opening marker is at byte 2.
 */
#include "Streams.h"

namespace Testing {
namespace {

// Reads two bytes, high byte first, so 0xFF, 0x90 gives 0xFF90. The caller keeps at + 1 inside the
// vector.
std::size_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::size_t(bytes[at]) << 8 | bytes[at + 1];
}

} // namespace

bool encodeStream(const std::string& path, const StreamShape& shape)
{
    const auto u = [](int v) { return static_cast<OPJ_UINT32>(v); };
    // Rounds up, for a not negative and b positive: ceilDiv(5, 2) is (5 + 1) / 2 = 3.
    const auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
    std::vector<opj_image_cmptparm_t> parameters(shape.sampling.size());
    for (std::size_t c = 0; c < parameters.size(); ++c) {
        const auto [dx, dy] = shape.sampling[c];
        opj_image_cmptparm_t& p = parameters[c];
        p = {};
        p.dx = u(dx);
        p.dy = u(dy);
        p.x0 = u(ceilDiv(shape.x0, dx));
        p.y0 = u(ceilDiv(shape.y0, dy));
        // The size is the distance between two rounded ends, not the rounded width. With x0 = 1,
        // width = 3 and dx = 2 it is ceil(4 / 2) - ceil(1 / 2) = 1, whereas rounding the width
        // alone would give 2.
        p.w = u(ceilDiv(shape.x0 + shape.width, dx)) - p.x0;
        p.h = u(ceilDiv(shape.y0 + shape.height, dy)) - p.y0;
        p.prec = 8;
    }
    const auto space = parameters.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    opj_image_t* image = opj_image_create(u(int(parameters.size())), parameters.data(), space);
    if (!image)
        return false;
    image->x0 = u(shape.x0);
    image->y0 = u(shape.y0);
    image->x1 = u(shape.x0 + shape.width);
    image->y1 = u(shape.y0 + shape.height);
    for (std::size_t c = 0; c < parameters.size(); ++c)
        for (OPJ_UINT32 y = 0; y < parameters[c].h; ++y)
            for (OPJ_UINT32 x = 0; x < parameters[c].w; ++x)
                image->comps[c].data[y * parameters[c].w + x] = shape.value(int(c), int(x), int(y));
    opj_cparameters_t setup;
    opj_set_default_encoder_parameters(&setup);
    setup.numresolution = shape.resolutions;
    setup.image_offset_x0 = shape.x0;
    setup.image_offset_y0 = shape.y0;
    if (shape.tile > 0) {
        setup.tile_size_on = OPJ_TRUE;
        setup.cp_tdx = setup.cp_tdy = shape.tile;
    }
    if (shape.rate > 0) {
        setup.irreversible = 1;
        setup.tcp_numlayers = 1;
        setup.tcp_rates[0] = shape.rate;
        setup.cp_disto_alloc = 1;
    }
    // Colours of three components equally sampled go through the component transform, as a writer would.
    setup.tcp_mct =
        parameters.size() >= 3 && shape.sampling[0] == shape.sampling[1] && shape.sampling[1] == shape.sampling[2] ? 1
                                                                                                                   : 0;
    opj_codec_t* codec = opj_create_compress(shape.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The chain stops at the first step that fails, and the three objects are released below in
    // either case.
    const bool made = opj_setup_encoder(codec, &setup, image) && opj_start_compress(codec, image, stream) &&
                      opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return made;
}

std::optional<std::vector<DecodedComponent>> decodeStream(const std::string& path, int reduction,
                                                          OPJ_COLOR_SPACE* space)
{
    // The name decides the format here, while encodeStream goes by shape.jp2, so a JP2 file needs
    // a path that ends in .jp2.
    const bool jp2 = path.ends_with(".jp2");
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_reduce = static_cast<OPJ_UINT32>(reduction);
    opj_image_t* image = nullptr;
    std::optional<std::vector<DecodedComponent>> decoded;
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
        opj_decode(codec, stream, image)) {
        decoded.emplace();
        if (space)
            *space = image->color_space;
        for (unsigned c = 0; c < image->numcomps; ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            // The samples are copied because the image that owns them is destroyed before the
            // return. The product is taken in size_t so that it cannot wrap at 32 bits.
            decoded->push_back({comp.x0, comp.y0, comp.w, comp.h, comp.dx, comp.dy, comp.prec, comp.sgnd != 0,
                                std::vector<int>(comp.data, comp.data + std::size_t(comp.w) * comp.h)});
        }
    }
    // The header may have made an image even when the decode after it failed.
    if (image)
        opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return decoded;
}

std::size_t mainHeaderEnd(const std::vector<std::uint8_t>& bytes)
{
    // Skips the two-byte opening marker and the SIZ segment. A segment's length counts its own two
    // bytes but not the marker: a SIZ length of 41 puts the next marker at 45.
    std::size_t at = 4 + word(bytes, 4);
    while (at + 4 <= bytes.size() && word(bytes, at) != 0xFF90)
        at += 2 + word(bytes, at + 2);
    return at;
}

std::vector<TilePartAt> tilePartsOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<TilePartAt> parts;
    // An SOT segment takes 12 bytes with its marker: the tile index is at 4 and the four-byte
    // tile-part length at 6, counted from the marker itself.
    for (std::size_t at = mainHeaderEnd(bytes); at + 12 <= bytes.size() && word(bytes, at) == 0xFF90;) {
        const std::size_t length = word(bytes, at + 6) << 16 | word(bytes, at + 8);
        // A zero length means that the part runs to the end of the stream. The step would then be
        // zero, so the walk ends without listing that part.
        if (length == 0)
            break;
        parts.push_back({at, length, unsigned(word(bytes, at + 4))});
        at += length;
    }
    return parts;
}

std::vector<std::uint8_t> mainHeaderSegment(const std::vector<std::uint8_t>& bytes, std::uint16_t marker)
{
    const std::size_t end = mainHeaderEnd(bytes);
    // The search starts after SIZ, so SIZ itself is not found. The first match is returned with
    // its marker and length bytes in front.
    for (std::size_t at = 4 + word(bytes, 4); at + 4 <= end; at += 2 + word(bytes, at + 2))
        if (word(bytes, at) == marker)
            return {bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 2 + word(bytes, at + 2))};
    return {};
}

} // namespace Testing
