/*
 * Holds a string together with a type, both replaced through set(), which assignment uses too, so
 * that the two change together.
 */
#include <ovin/base/FileSpecifier.h>

#include <algorithm>

namespace Ovin {

FileSpecifier::FileSpecifier() = default;

FileSpecifier::FileSpecifier(const StringBuffer& string, Type type) : string_(string), type_(type) {}

FileSpecifier::FileSpecifier(const FileSpecifier& other) = default;

FileSpecifier::~FileSpecifier() = default;

FileSpecifier::Type FileSpecifier::type() const
{
    return type_;
}

const StringBuffer& FileSpecifier::string() const
{
    return string_;
}

FileSpecifier& FileSpecifier::operator=(const FileSpecifier& other)
{
    set(other.string_, other.type_);
    return *this;
}

bool FileSpecifier::operator==(const FileSpecifier& other) const
{
    const StringBuffer& a = string_;
    const StringBuffer& b = other.string_;
    // The types and byte counts must agree before the bytes are compared, which also keeps
    // std::equal within b's data; two empty strings of one type match without their data being
    // read.
    if (type_ != other.type_ || a.type() != b.type() || a.numDataBytes() != b.numDataBytes())
        return false;
    return a.numDataBytes() == 0 || std::equal(a.data(), a.data() + a.numDataBytes(), b.data());
}

bool FileSpecifier::operator!=(const FileSpecifier& other) const
{
    return !(*this == other);
}

void FileSpecifier::set(const StringBuffer& string, Type type)
{
    string_.set(string);
    type_ = type;
}

} // namespace Ovin
