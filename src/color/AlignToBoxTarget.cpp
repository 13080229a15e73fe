// The align stage stands below the colour models; the one model it needs, for palette rows under an RGB fill, is
// made here.

#include <ovin/color/RgbModel.h>
#include <ovin/rows/AlignToBox.h>

namespace Ovin {

DataModel* AlignToBox::newRgbModel()
{
    return new RgbModel();
}

} // namespace Ovin
