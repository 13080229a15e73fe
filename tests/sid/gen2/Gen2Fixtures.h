#pragma once

#include "sid/gen2/Gen2DBInfo.h"
#include "sid/support/MemoryStreams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the generation-2 tests share: bytes assembled field by field, streams over them, and a plain
// whole-signal inverse lifting to hold the windowed one against.

namespace Gen2Testing {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

inline void putText(Bytes& b, const std::string& text)
{
    b.insert(b.end(), text.begin(), text.end());
}

inline std::unique_ptr<Sid::IOStreamInf> streamOf(const Bytes& bytes)
{
    auto stream = std::make_unique<Sid::IODynamicMemStream>();
    stream->initialize(4096, 1.6f);
    stream->open();
    if (!bytes.empty())
        stream->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->seek(0, Sid::kSeekFromStart);
    return stream;
}

/// The four lifting steps over a whole signal of low samples at even and high samples at odd positions,
/// extended symmetrically (again and again for short signals), in double precision.
inline std::vector<float> naiveInverse97(const std::vector<float>& low, const std::vector<float>& high)
{
    const long long n = static_cast<long long>(low.size() + high.size());
    if (n == 1)
        return {low[0]};
    const long long margin = 2 * n + 8;
    std::vector<double> x(static_cast<std::size_t>(n + 2 * margin));
    auto reflect = [n](long long p) {
        const long long period = 2 * n - 2;
        p = ((p % period) + period) % period;
        return p < n ? p : period - p;
    };
    for (long long p = -margin; p < n + margin; ++p) {
        const long long m = reflect(p);
        x[static_cast<std::size_t>(p + margin)] = m % 2 == 0 ? low[std::size_t(m / 2)] : high[std::size_t(m / 2)];
    }
    const float c[4] = {-0.4435068368911743f, -0.8829110860824585f, 0.05298011749982834f, 1.586134433746338f};
    for (int step = 0; step < 4; ++step)
        for (long long p = 1; p + 1 < static_cast<long long>(x.size()); ++p)
            if (((p - margin) & 1) == (step & 1))
                x[std::size_t(p)] += static_cast<double>(c[step]) * (x[std::size_t(p - 1)] + x[std::size_t(p + 1)]);
    std::vector<float> out(static_cast<std::size_t>(n));
    for (long long p = 0; p < n; ++p)
        out[std::size_t(p)] = static_cast<float>(x[std::size_t(p + margin)]);
    return out;
}

} // namespace Gen2Testing

namespace Gen2Testing {

/// Bits written most significant first into bytes, a 0x00 after every 0xFF, the last byte padded with
/// ones; `record()` puts the record marker in front.
class BitWriter {
public:
    void put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((value >> i) & 1));
            if (++bits_ == 8)
                flush();
        }
    }
    Bytes record()
    {
        while (bits_ != 0)
            put(1, 1);
        Bytes out = {0xFF, 0xA3};
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    void flush()
    {
        bytes_.push_back(byte_);
        if (byte_ == 0xFF)
            bytes_.push_back(0);
        byte_ = 0;
        bits_ = 0;
    }
    Bytes bytes_;
    std::uint8_t byte_ = 0;
    int bits_ = 0;
};

} // namespace Gen2Testing

namespace Gen2Testing {

/// A database info without a stream, for geometry and conversions.
class PlainDB final : public Sid::Gen2DBInfo {
public:
    PlainDB(unsigned int width = 0, unsigned int height = 0, unsigned int levels = 0, unsigned int bands = 1)
        : Gen2DBInfo(false, false)
    {
        const std::uint8_t version[3] = {1, 0, 1};
        init(width, height, levels, bands, version);
    }
    Gen2DBInfo* clone() override { return nullptr; }
};

} // namespace Gen2Testing
