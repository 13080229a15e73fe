/*
 * Wraps OpenJPEG's C interface in two owning classes that feed it through stdio callbacks. A
 * decoder is opened with its header already read and then decodes an area or the whole image; its
 * stream sees only the byte range chosen at opening. An encoder is created with its header
 * started, takes the tiles one by one and must be finished for the file to be complete. Both
 * gather the library's error messages, and both can be dropped half-built because their
 * destructors release whatever exists.
 */
#include "formats/jpeg2000/OpenJpeg.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace Jpeg2000 {
namespace {

// The limit is tested before appending, so the last message is kept whole and the text may end
// somewhat above 4096 characters.
void gather(const char* message, void* data)
{
    auto* errors = static_cast<std::string*>(data);
    if (errors->size() < 4096)
        *errors += message;
}

void ignore(const char*, void*) {}

// `errors` must live as long as the codec; both callers pass a member of the object that owns the
// codec.
void listen(opj_codec_t* codec, std::string* errors)
{
    opj_set_error_handler(codec, gather, errors);
    opj_set_warning_handler(codec, ignore, nullptr);
    opj_set_info_handler(codec, ignore, nullptr);
}

// An output stream over a file of our own, so that a failed write or close is seen.
OPJ_SIZE_T writeOut(void* buffer, OPJ_SIZE_T bytes, void* file)
{
    // OpenJPEG takes a size of -1 as failure, so a short write is reported as that and not as
    // partial progress.
    const std::size_t put = std::fwrite(buffer, 1, bytes, static_cast<std::FILE*>(file));
    return put == bytes ? put : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T skipOut(OPJ_OFF_T bytes, void* file)
{
    return fseeko(static_cast<std::FILE*>(file), bytes, SEEK_CUR) == 0 ? bytes : -1;
}

OPJ_BOOL seekOut(OPJ_OFF_T position, void* file)
{
    return fseeko(static_cast<std::FILE*>(file), position, SEEK_SET) == 0;
}

} // namespace

/// An input stream over the decoder's own file, bounded to the code stream or the file that it reads.
struct DecoderStream {
    static Decoder& of(void* data) { return *static_cast<Decoder*>(data); }

    // `position_` is where the library believes it is, `filePosition_` where the file really
    // stands; skips and seeks change only the first, and the next read catches up.
    static OPJ_SIZE_T read(void* buffer, OPJ_SIZE_T bytes, void* data)
    {
        Decoder& d = of(data);
        // Cannot wrap: reads and skips stop at `end_`, and seeks beyond it are refused.
        const std::uint64_t room = d.end_ - d.position_;
        const std::size_t want = std::size_t(std::min<std::uint64_t>(bytes, room));
        // The file is moved only where a skip or a seek has left it behind, so that its buffer serves.
        if (want == 0 ||
            (d.filePosition_ != d.position_ && fseeko(d.file_, static_cast<off_t>(d.position_), SEEK_SET) != 0))
            return static_cast<OPJ_SIZE_T>(-1);
        const std::size_t got = std::fread(buffer, 1, want, d.file_);
        d.position_ += got;
        // After a short read the file's place counts as unknown, which forces a seek before the
        // next read.
        d.filePosition_ = got == want ? d.position_ : ~std::uint64_t(0);
        return got > 0 ? got : static_cast<OPJ_SIZE_T>(-1);
    }

    // A skip past the end stops at the end but reports the full distance. With a range of 100 to
    // 1100 and the position at 1000, skipping 500 leaves 1100 and returns 500; the next read then
    // fails for want of room.
    static OPJ_OFF_T skip(OPJ_OFF_T bytes, void* data)
    {
        Decoder& d = of(data);
        const auto target = static_cast<std::int64_t>(d.position_ - d.start_) + bytes;
        if (target < 0)
            return -1;
        d.position_ = std::min(d.end_, d.start_ + static_cast<std::uint64_t>(target));
        return bytes;
    }

    // Positions count from `start_`, not from the beginning of the file, so an embedded code
    // stream looks like a whole one. The end itself is a valid target.
    static OPJ_BOOL seek(OPJ_OFF_T position, void* data)
    {
        Decoder& d = of(data);
        if (position < 0 || static_cast<std::uint64_t>(position) > d.end_ - d.start_)
            return OPJ_FALSE;
        d.position_ = d.start_ + static_cast<std::uint64_t>(position);
        return OPJ_TRUE;
    }
};

Container containerOf(const unsigned char* bytes, std::size_t count)
{
    static constexpr unsigned char kSignature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    static constexpr unsigned char kCodeStream[] = {0xFF, 0x4F, 0xFF, 0x51};
    if (count >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0)
        return Container::JP2;
    if (count >= sizeof kCodeStream && std::memcmp(bytes, kCodeStream, sizeof kCodeStream) == 0)
        return Container::CodeStream;
    return Container::None;
}

// `errors` is filled only when the decoder setup or the header fails; the earlier failures return
// null and leave it as it was.
std::unique_ptr<Decoder> Decoder::open(const std::string& path, const Source& source, int reduction,
                                       std::string& errors)
{
    if (source.container == Container::None || reduction < 0)
        return nullptr;
    std::unique_ptr<Decoder> decoder(new Decoder);
    decoder->file_ = std::fopen(path.c_str(), "rb");
    struct stat status {};
    // Refusing a start beyond the file also keeps `size - source.start` below from wrapping.
    if (!decoder->file_ || fstat(fileno(decoder->file_), &status) != 0 || status.st_size < 0 ||
        source.start > static_cast<std::uint64_t>(status.st_size))
        return nullptr;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    decoder->start_ = decoder->position_ = source.start;
    // A length of 0, or one larger than what remains, means up to the end. For a file of 1000
    // bytes and a start of 100, 300 bytes end at 400, while 950 end at 1000.
    decoder->end_ = source.bytes > 0 && source.bytes <= size - source.start ? source.start + source.bytes : size;
    decoder->stream_ = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    decoder->codec_ = opj_create_decompress(source.container == Container::JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!decoder->stream_ || !decoder->codec_)
        return nullptr;
    // No release function is given, since the destructor closes the file itself.
    opj_stream_set_user_data(decoder->stream_, decoder.get(), nullptr);
    opj_stream_set_user_data_length(decoder->stream_, decoder->end_ - decoder->start_);
    opj_stream_set_read_function(decoder->stream_, DecoderStream::read);
    opj_stream_set_skip_function(decoder->stream_, DecoderStream::skip);
    opj_stream_set_seek_function(decoder->stream_, DecoderStream::seek);
    listen(decoder->codec_, &decoder->errors_);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Each dropped level halves the size: a reduction of 2 brings 4096 pixels down to 1024.
    parameters.cp_reduce = static_cast<OPJ_UINT32>(reduction);
    if (source.plain)
        parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj_setup_decoder(decoder->codec_, &parameters) ||
        !opj_read_header(decoder->stream_, decoder->codec_, &decoder->image_) || !decoder->image_) {
        errors = decoder->errors_;
        return nullptr;
    }
    return decoder;
}

// The file goes last because the stream's callbacks work on it.
Decoder::~Decoder()
{
    if (image_)
        opj_image_destroy(image_);
    if (codec_)
        opj_destroy_codec(codec_);
    if (stream_)
        opj_stream_destroy(stream_);
    if (file_)
        std::fclose(file_);
}

// The corners stay in full-resolution coordinates whatever the reduction, and must fit a signed
// 32-bit integer. OpenJPEG reads four zeros as the whole image.
bool Decoder::decode(unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    return opj_set_decode_area(codec_, image_, static_cast<OPJ_INT32>(x0), static_cast<OPJ_INT32>(y0),
                               static_cast<OPJ_INT32>(x1), static_cast<OPJ_INT32>(y1)) &&
           opj_decode(codec_, stream_, image_);
}

bool Decoder::decodeWhole()
{
    return opj_decode(codec_, stream_, image_);
}

Decoder::Layout Decoder::layout() const
{
    Layout layout;
    // The library hands out an allocated description, which has to be destroyed here once its
    // values are copied.
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec_);
    if (!info)
        return layout;
    if (info->m_default_tile_info.tccp_info)
        layout.resolutions = static_cast<int>(info->m_default_tile_info.tccp_info[0].numresolutions);
    layout.tilesAcross = static_cast<int>(info->tw);
    layout.tilesDown = static_cast<int>(info->th);
    layout.tileOriginY = info->ty0;
    layout.tileWidth = info->tdx;
    layout.tileHeight = info->tdy;
    opj_destroy_cstr_info(&info);
    return layout;
}

// Owns `file` from the call on: every failure closes it, directly at first and through the
// destructor once the encoder holds it.
std::unique_ptr<Encoder> Encoder::create(std::FILE* file, const Setup& setup, std::string& errors, bool& opened)
{
    opened = false;
    if (!file)
        return nullptr;
    if (setup.width < 1 || setup.height < 1 || (setup.bands != 1 && setup.bands != 3 && setup.bands != 4) ||
        setup.tileSize < 1) {
        std::fclose(file);
        return nullptr;
    }
    std::unique_ptr<Encoder> encoder(new Encoder);
    encoder->file_ = file;
    opj_image_cmptparm_t components[4] = {};
    for (int c = 0; c < setup.bands; ++c) {
        components[c].dx = components[c].dy = 1;
        components[c].w = static_cast<OPJ_UINT32>(setup.width);
        components[c].h = static_cast<OPJ_UINT32>(setup.height);
        components[c].prec = 8;
        components[c].sgnd = 0;
    }
    // This variant allocates no sample memory, as the samples arrive later with each tile.
    encoder->image_ = opj_image_tile_create(static_cast<OPJ_UINT32>(setup.bands), components,
                                            setup.bands >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    // A fourth band is the opacity of the whole image, which the channel definition box says.
    if (encoder->image_ && setup.bands == 4)
        encoder->image_->comps[3].alpha = 1;
    encoder->codec_ = opj_create_compress(OPJ_CODEC_JP2);
    if (!encoder->image_ || !encoder->codec_)
        return nullptr;
    opened = true;
    encoder->stream_ = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (!encoder->stream_)
        return nullptr;
    opj_stream_set_user_data(encoder->stream_, encoder->file_, nullptr);
    opj_stream_set_write_function(encoder->stream_, writeOut);
    opj_stream_set_skip_function(encoder->stream_, skipOut);
    opj_stream_set_seek_function(encoder->stream_, seekOut);
    listen(encoder->codec_, &encoder->errors_);
    // The component sizes do not set the image's extent; the encoder setup derives the tile grid
    // from these corners, so they come before it.
    encoder->image_->x0 = encoder->image_->y0 = 0;
    encoder->image_->x1 = static_cast<OPJ_UINT32>(setup.width);
    encoder->image_->y1 = static_cast<OPJ_UINT32>(setup.height);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // One quality layer carries the whole target: at rate 10, an RGB tile of 1024 × 1024 (3145728
    // bytes) aims at about 314573. A rate of 1 sets no limit.
    parameters.tcp_rates[0] = setup.rate;
    // Only the reversible wavelet can restore the samples exactly, so the irreversible one is kept
    // for rates above 1.
    parameters.irreversible = setup.rate > 1 ? 1 : 0;
    // The colour transform mixes the first three bands and leaves an opacity band alone.
    parameters.tcp_mct = setup.bands >= 3 ? 1 : 0;
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = parameters.cp_tdy = setup.tileSize;
    if (!opj_setup_encoder(encoder->codec_, &parameters, encoder->image_) ||
        !opj_start_compress(encoder->codec_, encoder->image_, encoder->stream_)) {
        errors = encoder->errors_;
        return nullptr;
    }
    encoder->started_ = true;
    return encoder;
}

// After `finish()` the stream and file are null and only the image and codec remain. Without it,
// the file is closed with its code stream unended.
Encoder::~Encoder()
{
    if (image_)
        opj_image_destroy(image_);
    if (codec_)
        opj_destroy_codec(codec_);
    if (stream_)
        opj_stream_destroy(stream_);
    if (file_)
        std::fclose(file_);
}

// `planes` holds the bands one after another, and `bytes` must match the tile's real size, which
// is smaller at the right and bottom edges.
bool Encoder::writeTile(int index, const unsigned char* planes, std::size_t bytes)
{
    return started_ && opj_write_tile(codec_, static_cast<OPJ_UINT32>(index), const_cast<unsigned char*>(planes),
                                      static_cast<OPJ_UINT32>(bytes), stream_);
}

bool Encoder::finish()
{
    if (!started_)
        return false;
    // Cleared first, so that a second call, or a tile after the end, returns false.
    started_ = false;
    // Ending the code stream flushes what the stream still buffers through `writeOut`, so it must
    // precede the stream's destruction and the file's close.
    const bool ended = opj_end_compress(codec_, stream_);
    opj_stream_destroy(stream_);
    stream_ = nullptr;
    // The last bytes may wait in the file's buffer: only its close says whether they were stored.
    const bool stored = !std::ferror(file_);
    // The file is closed even when an earlier step failed; the error flag had to be read before,
    // as the handle is invalid afterwards.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ended && stored && closed;
}

} // namespace Jpeg2000
