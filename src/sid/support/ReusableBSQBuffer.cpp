#include "sid/support/ReusableBSQBuffer.h"

#include <new>

namespace Sid {

ReusableBSQBuffer::ReusableBSQBuffer(const BandPixel& pixel) : pixel_(pixel)
{
    try {
        for (unsigned short band = 0; band < pixel_.getNumBands(); ++band)
            bands_.push_back(std::make_unique<ReusableBuffer>(0));
        bandData_.assign(pixel_.getNumBands(), nullptr);
    } catch (const std::bad_alloc&) {
        throw UtilException(kOutOfMemory);
    }
}

ReusableBSQBuffer::~ReusableBSQBuffer() = default;

bool ReusableBSQBuffer::safeResize(unsigned int pixels)
{
    bool ok = true;
    reallocated_ = false;
    for (unsigned short band = 0; band < pixel_.getNumBands(); ++band) {
        const std::uint64_t bytes = std::uint64_t{pixels} * pixel_.getSample(band).getNumBytes();
        const bool fits = bytes <= UINT32_MAX;
        ok = bands_[band]->safeResize(fits ? static_cast<unsigned int>(bytes) : 0) && fits && ok;
        reallocated_ = reallocated_ || bands_[band]->didRealloc();
        bandData_[band] = bands_[band]->data();
    }
    return ok;
}

void ReusableBSQBuffer::memset(std::uint8_t value)
{
    for (const auto& band : bands_)
        band->memset(value);
}

} // namespace Sid
