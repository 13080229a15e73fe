#include "blit/OneBit.h"
#include "blit/PixelCopiers.h"

#include <cstddef>

namespace Ovin::Blit {

template <bool kTransparent>
void OneBitPixelCopierOf<kTransparent>::copy(unsigned char* destination, int destinationStart, unsigned char* source,
                                             int sourceStart, int count)
{
    if constexpr (!kTransparent) {
        OneBit::copy(destination, destinationStart, source, sourceStart, count);
    } else if (count > 0 && destinationStart % 8 == 0 && sourceStart % 8 == 0) {
        unsigned char* to = destination + destinationStart / 8;
        unsigned char const* from = source + sourceStart / 8;
        const int whole = count / 8;
        for (int i = 0; i < whole; ++i)
            to[i] = static_cast<unsigned char>(to[i] | from[i]);
        OneBit::transparentCopyRun(source, sourceStart + whole * 8, destination, destinationStart + whole * 8,
                                   count % 8);
    } else {
        OneBit::transparentCopyRun(source, sourceStart, destination, destinationStart, count);
    }
}

template <bool kTransparent>
void OneBitPixelCopierOf<kTransparent>::draw(unsigned char* destination, int destinationStart, ImagePixel value,
                                             int count)
{
    OneBit::putRun(destination, value.data()[0], destinationStart, count);
}

template class OneBitPixelCopierOf<false>;
template class OneBitPixelCopierOf<true>;

} // namespace Ovin::Blit
