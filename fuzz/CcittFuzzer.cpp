// A raw CCITT strip: the first four bytes choose the coding, the fill order, the alignment and the row width, as
// a TIFF directory would; the rest is decoded as one block and again row by row, as the TIFF reader does.

#include "FuzzHost.h"

#include <ovin/formats/ccitt/CCITTDecoder.h>

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 4;
    constexpr int kMaxRows = 512;
    if (size < kHeader || size - kHeader > (1u << 20))
        return 0;
    const auto method = static_cast<CCITT::EncodeMethod>(data[0] & 3);
    const auto fillOrder = static_cast<CCITT::FillOrder>((data[0] >> 2) & 1);
    unsigned mode = 0;
    if (data[0] & 0x10)
        mode |= CCITT::ByteAlign;
    if (data[0] & 0x20)
        mode |= CCITT::WordAlign;
    if (data[0] & 0x40)
        mode |= CCITT::EolFillBits;
    // Widths up to 8191, rarely 0; rows as the strip's height.
    const int width = (data[1] << 8 | data[2]) & 0x1fff;
    const int rows = 1 + data[3] % kMaxRows;
    const unsigned char* strip = data + kHeader;
    const int length = static_cast<int>(size - kHeader);

    std::unique_ptr<CCITTDecoder> decoder(CCITTDecoder::construct());
    const int rowBytes = (width + 7) / 8;
    std::vector<unsigned char> output(static_cast<std::size_t>(rowBytes) * rows + 1);
    Fuzz::tolerated([&] {
        decoder->setupDecoder(method, fillOrder, mode, width);
        decoder->decodeBlock(strip, length, output.data(), static_cast<int>(output.size()));
    });
    Fuzz::tolerated([&] {
        decoder->setupDecoder(method, fillOrder, mode, width);
        DecodeBlockStream stream(strip, length);
        stream.open(Ovin::DataStreamInterface::kStreamRead);
        decoder->decodeByRow(&stream);
        std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
        for (int y = 0; y < rows && decoder->decodeRow(row.data(), rowBytes); ++y) {
        }
    });
    return 0;
}
