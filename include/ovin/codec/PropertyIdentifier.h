#pragma once

namespace Ovin {

/// What a codec property stands for. The property interface carries it as its member type
/// `FormatCodecPropertyInterface::PropertyIdentifier`.
enum PropertyIdentifier : int {
    kPropertyCodecSpecific = 0, ///< known by its name
    kPropertyUnused = 1,
    kPropertyCompression = 2,
    kPropertyDensity = 3,
    kPropertyDataOrganization = 4,
    kPropertyAssociation = 5,
    kPropertyTransparency = 6,
    kPropertyCorrelation = 7, ///< georeference
    kPropertyColor = 8,
    kPropertyMultispectralReferenceName = 9,
    kPropertyMultispectralBandName = 10,
    kPropertyMultispectralBucket = 11,
    kPropertyLatLon = 12,
    kPropertyPoint = 13,
    kPropertySampleFormat = 14,
    kPropertyVoidData = 15,
    kPropertyCorrelationSet = 16,
};

} // namespace Ovin
