#pragma once

#include "image/ImageModel.h"

#include <ovin/image/Image.h>
#include <ovin/image/ImageContext.h>
#include <ovin/image/ImageExceptions.h>

#include <memory>
#include <vector>

namespace Testing {

/// The type of the exception `E*` that `call` throws, or -1 when it throws none.
template <class E, class F> int thrownType(F&& call)
{
    try {
        call();
    } catch (E* e) {
        const int type = e->getExceptionType();
        delete e;
        return type;
    }
    return -1;
}

inline Ovin::DataModel plainModelOf(Ovin::DataModelAttributes::BitsPerPixel bits)
{
    static constexpr int kUsed[] = {1, 8, 16, 32, 64, 128};
    return Ovin::DataModel(Ovin::DataModelAttributes::kDataUnsigned, bits, kUsed[bits]);
}

/// Caller memory holding a flat array, rows `stride` bytes apart, every padding byte 0xEE.
struct CallerMemory {
    CallerMemory(const Flat& flat, int bits, int stride)
        : stride(stride), bytes(std::size_t(stride) * flat.height, 0xEE)
    {
        for (int y = 0; y < flat.height; ++y)
            for (int x = 0; x < flat.width; ++x)
                putPixel(row(y), x, bits, flat.at(x, y));
    }
    unsigned char* row(int y) { return bytes.data() + std::size_t(y) * stride; }
    Flat pixels(int width, int height, int bits)
    {
        Flat out(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.at(x, y) = getPixel(row(y), x, bits);
        return out;
    }
    int stride;
    std::vector<unsigned char> bytes;
};

} // namespace Testing
