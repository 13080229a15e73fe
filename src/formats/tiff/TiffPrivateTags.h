#pragma once

#include <ovin/base/CopyCloned.h>

// Tags that libtiff has no description of, offered as properties named after their numbers.

#include "formats/tiff/TiffProperties.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

/// One tag of a directory, held as its TIFF type, item count and value bytes.
class TiffPrivateTag final : public Ovin::CopyCloned<TiffPrivateTag, Ovin::FormatCodecPropertyInterface>,
                             public TiffProperty {
public:
    /// The TIFF field types; any other value has items of 0 bytes.
    enum TiffDataType : int {
        kByte = 1,
        kAscii = 2,
        kShort = 3,
        kLong = 4,
        kRational = 5, ///< held as 32-bit floats
        kSByte = 6,
        kUndefined = 7,
        kSShort = 8,
        kSLong = 9,
        kSRational = 10, ///< held as 32-bit floats
        kFloat = 11,
        kDouble = 12,
    };

    TiffPrivateTag(unsigned short tag, TiffDataType type);

    unsigned short tagId() const { return tag_; }
    TiffDataType dataType() const { return type_; }
    std::uint32_t numItems() const { return count_; }
    /// Item count times the item size of the data type.
    std::uint64_t numDataBytes() const;
    static int itemSize(TiffDataType type);

    /// Stores `count` items from `values`, which hold the tag's own element type (not checked); false for null
    /// values with a count, or when the bytes cannot be held.
    template <class T> bool setValue(const T* values, std::uint32_t count) { return store(values, count); }
    /// Copies at most `capacity` items into `out`; false when no value is stored or `out` is null.
    template <class T> bool getValue(T* out, std::uint32_t capacity) const { return load(out, sizeof(T), capacity); }

    /// Puts the tag into the directory being written, registering it first when libtiff does not know it.
    bool write(TIFF* tiff) const override;

private:
    bool store(const void* values, std::uint32_t count);
    bool load(void* out, std::size_t elementSize, std::uint32_t capacity) const;

    bool valid_ = false;
    unsigned short tag_;
    TiffDataType type_;
    std::uint32_t count_ = 0;
    std::vector<unsigned char> bytes_;
};

/// Names of private-tag properties: "$TIFF_Private_Tag#" and the tag number in five digits.
class TiffPrivateTagHandler {
public:
    static constexpr const char* mscszPrefix = "$TIFF_Private_Tag#";
    static constexpr const char* mscszPrefixFormat = "$TIFF_Private_Tag#%05d";

    static void getPrivateTagName(unsigned short tag, Ovin::StringBuffer& name);
    /// An 8-bit text of the prefix and at least five digits, of which the first five give a value of 1 or more.
    static bool isPrivateTag(const Ovin::StringBuffer& name);
    /// 0 for a name that is not a private-tag name.
    static unsigned short tagId(const Ovin::StringBuffer& name);

    /// The named tag of the file's first directory, or null; the caller owns it.
    std::unique_ptr<TiffPrivateTag> getTag(const Ovin::StringBuffer& fileName, const Ovin::StringBuffer& name) const;
    /// The named tag of the handle's current directory, when libtiff holds it as a custom field; else null.
    std::unique_ptr<TiffPrivateTag> getTag(TIFF* tiff, const Ovin::StringBuffer& name) const;
};
