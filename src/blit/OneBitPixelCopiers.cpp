#include "blit/OneBit.h"
#include "blit/PixelCopiers.h"

namespace Ovin::Blit {

template <bool kTransparent>
void OneBitPixelCopierOf<kTransparent>::copy(unsigned char* destination, int destinationStart, unsigned char* source,
                                             int sourceStart, int count)
{
    if constexpr (kTransparent)
        OneBit::transparentCopy(destination, destinationStart, source, sourceStart, count);
    else
        OneBit::copy(destination, destinationStart, source, sourceStart, count);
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
