#pragma once

#include <cstdint>

// Every operation of the SID library that can fail returns one of these codes; 0 is success.
// Codes are compared for equality only.

namespace Sid {

using Status = std::uint32_t;

inline constexpr Status kSuccess = 0;
inline constexpr Status kFailure = 1;
inline constexpr Status kBadNavigatorStyle = 2;
inline constexpr Status kOutOfMemory = 8;

inline constexpr Status kMutexDestroyFailed = 3020;
inline constexpr Status kMutexLockFailed = 3021;
inline constexpr Status kMutexUnlockFailed = 3022;
inline constexpr Status kCriticalSectionMisuse = 3010;
inline constexpr Status kDeleteFailed = 3030;
inline constexpr Status kMoveFailed = 3031;
inline constexpr Status kCreateDirectoryFailed = 3032;
inline constexpr Status kListDirectoryFailed = 3033;
inline constexpr Status kFileStatFailed = 3035;
inline constexpr Status kTempFileFailed = 3037;
inline constexpr Status kUrlNotAFile = 3050;
inline constexpr Status kStatusDataInactive = 3070;
inline constexpr Status kStatusDataWrongKind = 3071;
inline constexpr Status kLocaleFailed = 3100;

inline constexpr Status kUnsupportedDataType = 50001;
inline constexpr Status kNotSupported = 50003;
inline constexpr Status kWorldFileWriteFailed = 50005;
inline constexpr Status kWorldFileReadFailed = 50006;
inline constexpr Status kIndexListNoMemory = 50008;
inline constexpr Status kNoWorldFileSuffix = 50010;
inline constexpr Status kEmptyStripBuffer = 50012;
inline constexpr Status kSceneOutsideImage = 50013;
inline constexpr Status kSceneBeyondImage = 50014;
inline constexpr Status kBadMagnification = 50015;
inline constexpr Status kDataTypeMismatch = 50016;
inline constexpr Status kColorMismatch = 50017;
inline constexpr Status kBandCountMismatch = 50018;
inline constexpr Status kMetadataWrongType = 50021;
inline constexpr Status kPrecisionRecordNotScalar = 50026;
inline constexpr Status kSceneLargerThanBuffer = 50027;
inline constexpr Status kRegionIsPolygon = 50112;

inline constexpr Status kEmbeddedDataType = 50201;
inline constexpr Status kMosaicNoImages = 50203;
inline constexpr Status kMosaicXResolution = 50206;
inline constexpr Status kMosaicYResolution = 50207;
inline constexpr Status kMosaicXNotPowerOfTwo = 50212;
inline constexpr Status kMosaicYNotPowerOfTwo = 50213;
inline constexpr Status kEmbeddedColorSpace = 50215;
inline constexpr Status kEmbeddedWorkBuffer = 50216;
inline constexpr Status kMultiResOutsideChild = 50232;

inline constexpr Status kMetadataMissingRecord = 50501;
inline constexpr Status kMetadataNotFound = 50503;
inline constexpr Status kMetadataDuplicate = 50504;
inline constexpr Status kMetadataBadBlock = 50505;
inline constexpr Status kMetadataBadShape = 50507; // a record of another shape or length than asked for

inline constexpr Status kTiffShortRead = 51301;
inline constexpr Status kTiffShortWrite = 51302;
inline constexpr Status kSrsNotConvertible = 51304;
inline constexpr Status kNoWktForPcs = 51305;
inline constexpr Status kGdalDataInvalid = 51306;
inline constexpr Status kProjInvalid = 51307;
inline constexpr Status kWktInvalid = 51312;

inline constexpr Status kStreamNoFileName = 145003;
inline constexpr Status kStreamBadArgument = 145011;
inline constexpr Status kStreamAlreadyOpen = 145012;
inline constexpr Status kStreamNoMemory = 145013;

/// The library's one exception, thrown by value; mostly for memory that is not available.
class UtilException {
public:
    explicit UtilException(Status status) : status_(status) {}
    virtual ~UtilException() = default;
    UtilException(const UtilException&) = default;
    UtilException& operator=(const UtilException&) = default;

    Status getStatus() const { return status_; }

private:
    Status status_;
};

} // namespace Sid
