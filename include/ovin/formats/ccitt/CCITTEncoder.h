#pragma once

#include <ovin/base/Export.h>
#include <ovin/formats/ccitt/CCITT.h>

/// Turns packed 1-bit rows into T.4 or T.6 coded data in the caller's memory, a whole block in one call or
/// row by row. One caller at a time; separate encoders may run in separate threads.
class OVIN_API CCITTEncoder {
public:
    /// A new encoder that the caller owns and deletes.
    static CCITTEncoder* construct();

    virtual ~CCITTEncoder() = default;

    /// Must come before encoding; may be repeated. With a width below 1 nothing can be encoded.
    virtual void setupEncoder(CCITT::EncodeMethod method, CCITT::FillOrder fillOrder, CCITT::EncodeFlags flags,
                              int width) = 0;
    /// Codes the whole rows within `rowsLength` bytes as one complete stream. `written` is the bytes
    /// written; false when the output was too small, and its content is then of no use.
    virtual bool encodeBlock(const unsigned char* rows, int rowsLength, unsigned char* output, int outputSize,
                             int& written) = 0;
    /// Starts a stream coded row by row into `output`.
    virtual void encodeByRow(unsigned char* output, int outputSize) = 0;
    /// After the caller has taken the bytes, the next coded byte goes to the start of the output again.
    virtual void resetOutputPointer() = 0;
    /// Codes the whole rows within `rowsLength` bytes; `produced` is the bytes this call wrote. False once
    /// the output overflowed, until the next `encodeByRow` or `encodeBlock`. A partly filled byte waits for
    /// a later call.
    virtual bool encodeRow(const unsigned char* rows, int rowsLength, int& produced) = 0;
    /// Closes the stream; `produced` is the bytes this call wrote.
    virtual void endEncodingRows(int& produced) = 0;

protected:
    CCITTEncoder() = default;
    CCITTEncoder(const CCITTEncoder&) = default;
    CCITTEncoder& operator=(const CCITTEncoder&) = default;
};
