#include "formats/tiff/TiffCCITT.h"

#include <ovin/base/OVINException.h>
#include <ovin/formats/ccitt/CCITTDecoder.h>
#include <ovin/pixel/DataBuffer.h>

#include <algorithm>
#include <climits>
#include <cstring>

bool TiffCCITTStream::open(StreamMode mode)
{
    if (mode == kStreamRead && mode_ == kStreamClosed && data_ && size_ > 0) {
        reset();
        mode_ = kStreamRead;
        return true;
    }
    return mode_ == kStreamRead;
}

bool TiffCCITTStream::read(int count, unsigned char* buffer, int& got)
{
    got = 0;
    if (mode_ != kStreamRead || count <= 0 || !buffer || position_ >= size_)
        return false;
    got = std::min(count, size_ - position_);
    std::memcpy(buffer, data_ + position_, std::size_t(got));
    position_ += got;
    return got == count;
}

bool TiffCCITTStream::write(int, const unsigned char*)
{
    return false;
}

bool TiffCCITTStream::reset()
{
    position_ = 0;
    return true;
}

TiffRowIterator1BitCCITT::TiffRowIterator1BitCCITT(const TiffFrameContext& context, int rows, int columns)
    : context_(context),
      rows_(rows),
      columns_(columns),
      rowBytes_((columns + 7) / 8),
      rowsPerStrip_(int(std::max<std::uint32_t>(context.layout->info.rowsPerStrip, 1)))
{
    const TiffDirectoryInfo& info = context_.layout->info;
    decoder_.reset(CCITTDecoder::construct());
    if (!decoder_)
        throwCorruptTiff();
    CCITT::EncodeMethod method = CCITT::Group4;
    unsigned mode = 0;
    if (info.compression == COMPRESSION_CCITTRLE) {
        method = CCITT::Rle;
        mode = CCITT::ByteAlign;
    } else if (info.compression == COMPRESSION_CCITTFAX3) {
        method = (info.t4Options & GROUP3OPT_2DENCODING) ? CCITT::Group3TwoD : CCITT::Group3OneD;
    }
    const CCITT::FillOrder order = info.fillOrder == FILLORDER_LSB2MSB ? CCITT::LsbToMsb : CCITT::MsbToLsb;
    decoder_->setupDecoder(method, order, mode, columns);
    if (!getNextStrip())
        throwCorruptTiff();
}

TiffRowIterator1BitCCITT::~TiffRowIterator1BitCCITT() = default;

bool TiffRowIterator1BitCCITT::getNextStrip()
{
    TIFF* tiff = context_.tiff;
    // The stream reads the buffer: both go together.
    stream_.reset();
    raw_.clear();
    sparseStrip_ = false;
    if (nextStrip_ >= TIFFNumberOfStrips(tiff))
        return false;
    const std::uint32_t strip = nextStrip_++;
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, strip);
    if (count == 0) {
        sparseStrip_ = true;
        return true;
    }
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, strip);
    const std::uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    if (offset > fileSize || count > fileSize - offset || count > std::uint64_t(INT_MAX))
        return false;
    raw_.resize(std::size_t(count));
    const tmsize_t got = TIFFReadRawStrip(tiff, strip, raw_.data(), tmsize_t(count));
    if (got <= 0) {
        raw_.clear();
        return false;
    }
    stream_ = std::make_unique<TiffCCITTStream>(raw_.data(), int(got));
    if (!stream_->open(Ovin::DataStreamInterface::kStreamRead))
        return false;
    decoder_->decodeByRow(stream_.get());
    return true;
}

void TiffRowIterator1BitCCITT::getRow(Ovin::DataBuffer* row)
{
    if (!row || row->numBytes() < rowBytes_)
        throwCorruptTiff();
    std::lock_guard<std::mutex> guard(*context_.lock);
    if (rowWithinStrip_ >= rowsPerStrip_) {
        if (!getNextStrip())
            throwCorruptTiff();
        rowWithinStrip_ = 0;
    }
    unsigned char* out = row->dataPtr();
    if (sparseStrip_) {
        std::memset(out, 0, std::size_t(rowBytes_));
    } else {
        if (!stream_)
            throwCorruptTiff();
        bool decoded = false;
        try {
            decoded = decoder_->decodeRow(out, rowBytes_);
        } catch (Ovin::OVINException* failure) {
            delete failure;
            decoded = false;
        }
        if (!decoded)
            throwCorruptTiff();
    }
    if (context_.layout->invert)
        for (int i = 0; i < rowBytes_; ++i)
            out[i] = static_cast<unsigned char>(~out[i]);
    ++rowWithinStrip_;
}

bool TiffRowIterator1BitCCITT::incrementRowPointer()
{
    return true;
}
