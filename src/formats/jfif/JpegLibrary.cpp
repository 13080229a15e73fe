#include "formats/jfif/JpegLibrary.h"

#include <jerror.h>

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/DataStreamInterface.h>
#include <ovin/codec/FormatCodecException.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

using Ovin::DataStreamInterface;
using Ovin::FormatCodecException;
using Ovin::SeekableDataStreamInterface;

namespace Jfif {

namespace {

[[noreturn]] void errorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::longjmp(errors->jump, 1);
}

void silent(j_common_ptr) {}

// A warning that the entropy-coded data ran out or is damaged means rows that cannot be trusted: it ends the
// decoding as an error would. Warnings that lose no pixel, and trace messages, pass unheard.
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION: errorExit(info);
    default: break;
    }
}

void installErrors(JpegErrors& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = errorExit;
    errors.manager.output_message = silent;
    errors.manager.emit_message = emitMessage;
}

} // namespace

void throwCorrupt()
{
    throw new FormatCodecException(Ovin::AsciiStringBuffer("Corrupt image file"),
                                   FormatCodecException::kCorruptImageFile);
}

// The source over a file or a data stream. Its buffer is large, since libjpeg decodes entropy-coded data on its
// quick path only while a whole MCU's worst case of bytes is in the buffer. On a seekable stream it asks only for
// the bytes that remain, since a stream may count a short read as a failure and report no bytes at all; a stream
// of unknown length is read a small buffer at a time, as before.
struct JpegDecoder::StreamSource {
    jpeg_source_mgr manager{};
    std::FILE* file = nullptr;
    DataStreamInterface* stream = nullptr;
    long long remaining = -1; // unknown
    long long start = -1;     // where the file starts in a seekable stream
    bool startOfFile = true;
    JOCTET buffer[kDecodeBufferBytes]{};

    static StreamSource* of(j_decompress_ptr info) { return reinterpret_cast<StreamSource*>(info->src); }

    static void init(j_decompress_ptr info)
    {
        StreamSource* self = of(info);
        self->startOfFile = true;
        self->remaining = -1;
        self->start = -1;
        if (self->file)
            return;
        if (auto* seekable = dynamic_cast<SeekableDataStreamInterface*>(self->stream)) {
            const int here = seekable->seek(0, SeekableDataStreamInterface::kSeekCurrent);
            const int end = here < 0 ? -1 : seekable->seek(0, SeekableDataStreamInterface::kSeekEnd);
            if (here >= 0 && end >= here && seekable->seek(here, SeekableDataStreamInterface::kSeekStart) == here) {
                self->remaining = end - here;
                self->start = here;
            }
        }
    }

    int read()
    {
        if (file)
            return int(std::fread(buffer, 1, kDecodeBufferBytes, file));
        int ask = kStreamBufferBytes;
        if (remaining >= 0)
            ask = int(std::min<long long>(kDecodeBufferBytes, remaining));
        int got = 0;
        if (ask > 0)
            stream->read(ask, buffer, got);
        if (got > ask)
            got = ask;
        if (got > 0 && remaining >= 0)
            remaining -= got;
        return got;
    }

    static boolean fill(j_decompress_ptr info)
    {
        StreamSource* self = of(info);
        int got = self->read();
        if (got <= 0) {
            if (self->startOfFile)
                ERREXIT(info, JERR_INPUT_EMPTY);
            WARNMS(info, JWRN_JPEG_EOF);
            self->buffer[0] = 0xFF;
            self->buffer[1] = JPEG_EOI;
            got = 2;
        }
        self->manager.next_input_byte = self->buffer;
        self->manager.bytes_in_buffer = std::size_t(got);
        self->startOfFile = false;
        return TRUE;
    }

    static void skip(j_decompress_ptr info, long count)
    {
        StreamSource* self = of(info);
        if (count <= 0)
            return;
        while (count > long(self->manager.bytes_in_buffer)) {
            count -= long(self->manager.bytes_in_buffer);
            fill(info);
        }
        self->manager.next_input_byte += count;
        self->manager.bytes_in_buffer -= std::size_t(count);
    }

    static void term(j_decompress_ptr) {}
};

namespace {

/// Bytes of a file read in order, a buffer at a time, through `fill` (which answers how many it gave, 0 at the
/// end).
template <class Fill> class ByteReader {
public:
    explicit ByteReader(Fill fill) : fill_(std::move(fill)) {}

    /// The next byte, or -1 at the end.
    int next()
    {
        if (at_ == size_) {
            size_ = fill_(buffer_.data(), int(buffer_.size()));
            at_ = 0;
            if (size_ <= 0) {
                size_ = 0;
                return -1;
            }
        }
        return buffer_[std::size_t(at_++)];
    }

    /// Moves past the bytes up to the next 0xFF; false at the end.
    bool toMarker()
    {
        for (;;) {
            if (at_ < size_) {
                const auto* found = static_cast<const unsigned char*>(
                    std::memchr(buffer_.data() + at_, 0xFF, std::size_t(size_ - at_)));
                if (found) {
                    at_ = int(found - buffer_.data()) + 1;
                    return true;
                }
                at_ = size_;
            }
            if (next() < 0)
                return false;
            --at_; // the byte just read is looked at again
        }
    }

    bool skip(int count)
    {
        for (; count > 0; --count)
            if (next() < 0)
                return false;
        return true;
    }

private:
    Fill fill_;
    std::array<unsigned char, kDecodeBufferBytes> buffer_{};
    int size_ = 0;
    int at_ = 0;
};

/// The start-of-scan markers of a JPEG file, from its start of image to its end or its end of image. Bytes
/// between segments are entropy-coded data, in which a marker byte is followed by a stuffed zero or a restart.
template <class Fill> int scansOf(ByteReader<Fill>& bytes)
{
    int scans = 0;
    while (bytes.toMarker()) {
        int marker = bytes.next();
        while (marker == 0xFF)
            marker = bytes.next();
        if (marker < 0 || marker == JPEG_EOI)
            break;
        // A stuffed byte, a restart, the start of image and the temporary marker have no length.
        if (marker == 0x00 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7) || marker == 0xD8 || marker == 0x01)
            continue;
        const int high = bytes.next();
        const int low = bytes.next();
        if (low < 0 || (high << 8 | low) < 2)
            break;
        if (marker == 0xDA)
            ++scans;
        if (!bytes.skip((high << 8 | low) - 2))
            break;
    }
    return scans;
}

} // namespace

void JpegDecoder::monitor(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > scanLimit(info->num_components))
        ERREXIT(info, JERR_NOTIMPL);
}

int JpegDecoder::countScans()
{
    if (std::FILE* file = source_->file) {
        const long here = std::ftell(file);
        if (here < 0 || std::fseek(file, 0, SEEK_SET) != 0)
            return -1;
        ByteReader bytes([file](unsigned char* into, int size) { return int(std::fread(into, 1, size, file)); });
        const int scans = scansOf(bytes);
        std::clearerr(file);
        return std::fseek(file, here, SEEK_SET) == 0 ? scans : -1;
    }
    auto* seekable = dynamic_cast<SeekableDataStreamInterface*>(source_->stream);
    if (!seekable || source_->start < 0)
        return -1;
    const int here = seekable->seek(0, SeekableDataStreamInterface::kSeekCurrent);
    if (here < 0 || seekable->seek(int(source_->start), SeekableDataStreamInterface::kSeekStart) != source_->start)
        return -1;
    ByteReader bytes([seekable](unsigned char* into, int size) {
        int got = 0;
        seekable->read(size, into, got);
        return std::min(got, size);
    });
    const int scans = scansOf(bytes);
    return seekable->seek(here, SeekableDataStreamInterface::kSeekStart) == here ? scans : -1;
}

JpegDecoder::JpegDecoder(Ovin::StdioFile file, bool saveComments)
    : file_(std::move(file)), source_(std::make_unique<StreamSource>())
{
    source_->file = file_.get();
    open(saveComments);
}

JpegDecoder::JpegDecoder(DataStreamInterface* stream, bool saveComments) : source_(std::make_unique<StreamSource>())
{
    source_->stream = stream;
    open(saveComments);
}

void JpegDecoder::open(bool saveComments)
{
    installErrors(errors_);
    info_.err = &errors_.manager;
    jpeg_create_decompress(&info_);
    source_->manager.init_source = StreamSource::init;
    source_->manager.fill_input_buffer = StreamSource::fill;
    source_->manager.skip_input_data = StreamSource::skip;
    source_->manager.resync_to_restart = jpeg_resync_to_restart;
    source_->manager.term_source = StreamSource::term;
    info_.src = &source_->manager;
    progress_.progress_monitor = monitor;
    info_.progress = &progress_;
    begin(saveComments);
}

void JpegDecoder::begin(bool saveComments)
{
    try {
        errors_.guarded([&] {
            if (saveComments)
                jpeg_save_markers(&info_, JPEG_COM, 0xFFFF);
            jpeg_read_header(&info_, TRUE);
        });
    } catch (FormatCodecException* exception) {
        std::string layout = unreadLayout();
        const std::string size = sizeCause();
        jpeg_destroy_decompress(&info_);
        if (!size.empty()) {
            // The cause is the whole sentence, for a stream as for a file.
            exception->setCause(Ovin::AsciiStringBuffer(size.c_str()));
            if (size.rfind("a damaged", 0) == 0)
                throw;
            delete exception;
            auto* unread = new FormatCodecException(Ovin::AsciiStringBuffer(size.c_str()),
                                                    FormatCodecException::kUnsupportedDataModel);
            unread->setCause(Ovin::AsciiStringBuffer(size.c_str()));
            throw unread;
        }
        if (layout.empty())
            throw;
        delete exception;
        throw new FormatCodecException(Ovin::AsciiStringBuffer((layout + " that no codec reads").c_str()),
                                       FormatCodecException::kUnsupportedDataModel);
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        jpeg_destroy_decompress(&info_);
        throw;
    }
}

std::string JpegDecoder::unreadLayout() const
{
    static constexpr struct {
        int marker;
        const char* name;
    } kProcesses[] = {
        {0xC3, "lossless"},
        {0xC5, "differential sequential"},
        {0xC6, "differential progressive"},
        {0xC7, "differential lossless"},
        {0xCB, "lossless, arithmetic coding"},
        {0xCD, "differential sequential, arithmetic coding"},
        {0xCE, "differential progressive, arithmetic coding"},
        {0xCF, "differential lossless, arithmetic coding"},
    };
    const auto counted = [](int components) {
        return std::to_string(components) + (components == 1 ? " component" : " components");
    };
    const auto bits = [](int precision) {
        return (precision == 8 || precision == 11 || precision == 18 ? "an " : "a ") + std::to_string(precision) +
               "-bit JPEG (";
    };
    const int code = errors_.manager.msg_code;
    if (code == JERR_BAD_PRECISION) {
        // The frame header is read: its process, precision and components are known.
        std::string process = info_.progressive_mode ? "progressive" : "extended sequential";
        if (info_.arith_code)
            process += ", arithmetic coding";
        return bits(errors_.manager.msg_parm.i[0]) + process + ", " + counted(info_.num_components) + ")";
    }
    if (code != JERR_SOF_UNSUPPORTED)
        return {};
    const int marker = errors_.manager.msg_parm.i[0];
    std::string process = "coding process " + std::to_string(marker);
    for (const auto& known : kProcesses)
        if (known.marker == marker)
            process = known.name;
    // The frame header that libjpeg stopped at follows in the source's buffer: length, precision, height, width
    // and components.
    const jpeg_source_mgr& source = source_->manager;
    if (source.bytes_in_buffer < 8)
        return "a JPEG (" + process + ")";
    return bits(source.next_input_byte[2]) + process + ", " + counted(source.next_input_byte[7]) + ")";
}

std::string JpegDecoder::sizeCause() const
{
    const int code = errors_.manager.msg_code;
    const std::string size = std::to_string(info_.image_width) + " x " + std::to_string(info_.image_height);
    if (code == JERR_IMAGE_TOO_BIG)
        return "a JPEG of " + size + " pixels, more than the " + std::to_string(errors_.manager.msg_parm.i[0]) +
               " pixels a side that libjpeg decodes";
    if (code != JERR_EMPTY_IMAGE)
        return {};
    // A frame header may leave the height for a DNL marker after the first scan to give; libjpeg reads no such
    // marker.
    if (info_.image_height == 0 && info_.image_width > 0 && info_.num_components > 0)
        return "a JPEG whose height is given in a DNL marker after its first scan, which libjpeg does not read";
    return "a damaged JPEG file: its frame header gives " + size + " pixels of " +
           std::to_string(info_.num_components) + " components";
}

JpegDecoder::~JpegDecoder()
{
    jpeg_destroy_decompress(&info_);
}

void JpegDecoder::startDecompress()
{
    errors_.guarded([&] { jpeg_start_decompress(&info_); });
}

int JpegDecoder::readScanlines(JSAMPARRAY rows, int count)
{
    JDIMENSION got = 0;
    errors_.guarded([&] { got = jpeg_read_scanlines(&info_, rows, JDIMENSION(count)); });
    return int(got);
}

void JpegDecoder::abort() noexcept
{
    jpeg_abort_decompress(&info_);
}

// The destination onto a data stream; the stream is closed when the data is complete.
struct JpegEncoder::StreamDestination {
    jpeg_destination_mgr manager{};
    DataStreamInterface* stream = nullptr;
    JOCTET buffer[kStreamBufferBytes]{};

    static StreamDestination* of(j_compress_ptr info) { return reinterpret_cast<StreamDestination*>(info->dest); }
    static void init(j_compress_ptr info)
    {
        StreamDestination* self = of(info);
        self->manager.next_output_byte = self->buffer;
        self->manager.free_in_buffer = kStreamBufferBytes;
    }
    static boolean empty(j_compress_ptr info)
    {
        StreamDestination* self = of(info);
        if (!self->stream->write(kStreamBufferBytes, self->buffer))
            ERREXIT(info, JERR_FILE_WRITE);
        init(info);
        return TRUE;
    }
    static void term(j_compress_ptr info)
    {
        StreamDestination* self = of(info);
        const int bytes = kStreamBufferBytes - int(self->manager.free_in_buffer);
        if (bytes > 0 && !self->stream->write(bytes, self->buffer))
            ERREXIT(info, JERR_FILE_WRITE);
    }
};

JpegEncoder::JpegEncoder(Ovin::StdioFile file) : file_(std::move(file))
{
    installErrors(errors_);
    info_.err = &errors_.manager;
    jpeg_create_compress(&info_);
    jpeg_stdio_dest(&info_, file_.get());
}

JpegEncoder::JpegEncoder(DataStreamInterface* stream) : destination_(std::make_unique<StreamDestination>())
{
    installErrors(errors_);
    info_.err = &errors_.manager;
    jpeg_create_compress(&info_);
    destination_->stream = stream;
    destination_->manager.init_destination = StreamDestination::init;
    destination_->manager.empty_output_buffer = StreamDestination::empty;
    destination_->manager.term_destination = StreamDestination::term;
    info_.dest = &destination_->manager;
}

JpegEncoder::~JpegEncoder()
{
    jpeg_destroy_compress(&info_);
    closeTarget();
}

void JpegEncoder::setDefaults()
{
    errors_.guarded([&] { jpeg_set_defaults(&info_); });
}

void JpegEncoder::setQuality(int quality)
{
    errors_.guarded([&] { jpeg_set_quality(&info_, quality, TRUE); });
}

void JpegEncoder::simpleProgression()
{
    errors_.guarded([&] { jpeg_simple_progression(&info_); });
}

void JpegEncoder::startCompress()
{
    errors_.guarded([&] { jpeg_start_compress(&info_, TRUE); });
}

void JpegEncoder::writeMarker(int marker, const unsigned char* data, unsigned bytes)
{
    errors_.guarded([&] { jpeg_write_marker(&info_, marker, data, bytes); });
}

void JpegEncoder::writeScanline(JSAMPROW row)
{
    errors_.guarded([&] { jpeg_write_scanlines(&info_, &row, 1); });
}

void JpegEncoder::finish()
{
    errors_.guarded([&] { jpeg_finish_compress(&info_); });
    if (file_) {
        const bool flushed = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
        const bool closed = std::fclose(file_.release()) == 0;
        if (!flushed || !closed)
            throwCorrupt();
    } else {
        closeTarget();
    }
}

void JpegEncoder::abort() noexcept
{
    jpeg_abort_compress(&info_);
    closeTarget();
}

void JpegEncoder::closeTarget()
{
    file_.reset();
    if (destination_ && destination_->stream) {
        destination_->stream->close();
        destination_->stream = nullptr;
    }
}

} // namespace Jfif
