/*
 * Puts the layout of a data model into words for messages: a name chosen by the model's type,
 * refined by its depth or data type, followed by the bits in use.
 */
#include "codec/CodecCauses.h"

#include <ovin/pixel/DataModel.h>

#include <iterator>

namespace Ovin {

std::string layoutOf(const DataModel& model)
{
    // The index is the number that dataModelType() returns, so the order of the names must follow
    // the values of that enumeration.
    static constexpr const char* kNames[] = {"data",
                                             "RGB",
                                             "palette",
                                             "gray",
                                             "bitonal",
                                             "5-bit RGB",
                                             "10-bit RGB",
                                             "16-bit RGB with opacity",
                                             "half-float RGB with opacity",
                                             "float RGB with opacity",
                                             "16-bit gray",
                                             "half-float gray",
                                             "float gray"};
    const int type = model.dataModelType();
    // A type outside the table still gets a text, such as "of model 40", instead of a read past
    // the end.
    std::string name = type >= 0 && type < int(std::size(kNames)) ? kNames[type] : "of model " + std::to_string(type);
    if (type == DataModelAttributes::kModelRgb && model.bitsUsedPerPixel() == 32)
        name += " with opacity";
    if (type == DataModelAttributes::kModelData)
        switch (model.dataType()) {
        case DataModelAttributes::kDataUnsigned: name = "unsigned data"; break;
        case DataModelAttributes::kDataSigned: name = "signed data"; break;
        case DataModelAttributes::kDataHalf: name = "half-float data"; break;
        case DataModelAttributes::kDataFloat: name = "float data"; break;
        default: break;
        }
    // The stored size is added only when it differs: 24 used bits in a 32-bit RGB pixel give "RGB
    // (24 of 32 bits a pixel)".
    const int bits = DataModel::bitsPerPixel(model.bitsPerPixel()), used = model.bitsUsedPerPixel();
    return name + " (" + (used == bits ? "" : std::to_string(used) + " of ") + std::to_string(bits) + " bits a pixel)";
}

} // namespace Ovin
