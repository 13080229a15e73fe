#pragma once

#include <ovin/base/Export.h>
#include <ovin/codec/DataStreamInterface.h>
#include <ovin/formats/ccitt/CCITT.h>

/// Turns CCITT-coded bilevel data into packed 1-bit rows. One caller at a time; separate decoders may run
/// in separate threads.
class OVIN_API CCITTDecoder {
public:
    /// A new decoder that the caller owns and deletes.
    static CCITTDecoder* construct();

    virtual ~CCITTDecoder() = default;

    /// Must come before any decoding; may be repeated. `mode` takes `CCITT::ByteAlign` and `CCITT::WordAlign`,
    /// which align the rows of `CCITT::Rle`. With a width below 1 nothing can be decoded.
    virtual void setupDecoder(CCITT::EncodeMethod method, CCITT::FillOrder fillOrder, unsigned mode, int width) = 0;
    /// Decodes the whole rows that fit `outputLength` bytes from the block.
    /// Throws `Ovin::OVINException*` on a bad code word or on runs that go beyond the width.
    virtual void decodeBlock(const unsigned char* input, int inputLength, unsigned char* output, int outputLength) = 0;
    /// Starts decoding `stream`, which must stay open and alive while rows are decoded; it is not taken over.
    virtual void decodeByRow(Ovin::DataStreamInterface* stream) = 0;
    /// Decodes the next rows into the whole rows that fit `outputLength` bytes; bits beyond the width keep
    /// their values. False when the data ended (or the Group 4 data closed) before every row was decoded:
    /// the row where it ended is completed with white and later rows are not written. Throws
    /// `Ovin::OVINException*` on a bad code word or on runs that go beyond the width; decoding may then go on only
    /// after a new `decodeByRow`.
    virtual bool decodeRow(unsigned char* output, int outputLength) = 0;

protected:
    CCITTDecoder() = default;
    CCITTDecoder(const CCITTDecoder&) = default;
    CCITTDecoder& operator=(const CCITTDecoder&) = default;
};

/// A reading stream over a block of memory that it does not own.
class OVIN_API DecodeBlockStream final : public Ovin::DataStreamInterface {
public:
    /// Closed, at position 0. A negative length counts as 0.
    DecodeBlockStream(const unsigned char* data, int length);

    /// Copies up to `count` bytes; `got` is 0 when closed, at the end or given bad arguments.
    bool read(int count, unsigned char* buffer, int& got) override;
    /// Writes nothing.
    bool write(int count, const unsigned char* buffer) override;
    /// Only a closed stream opens, and only for reading; it starts at position 0.
    bool open(StreamMode mode) override;
    bool reset() override;
    void close() override;

    /// The next byte, or -1 when closed or at the end.
    int nextByte()
    {
        if (!open_ || !data_ || position_ >= length_)
            return -1;
        return data_[position_++];
    }

private:
    const unsigned char* data_;
    int length_;
    int position_ = 0;
    bool open_ = false;
};
