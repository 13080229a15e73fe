/*
 * Maps header property ids to text resources and finds properties by their displayed name. An id
 * becomes a resource number, the resource becomes a name, and that name is compared with the one
 * asked for. The comparison works on bounded copies of the buffers, because a buffer need not end
 * in a terminator.
 */
#include "formats/dem/DemLocal.h"

#include "formats/common/InternalFormatsResourceFinder.h"

#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecPropertySets.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr unsigned kFirstNames = 19200;  // properties 1 to 23
constexpr unsigned kSecondNames = 19300; // properties 24 to 31

bool isNarrow(Ovin::StringBuffer::CharacterType type)
{
    return type == Ovin::StringBuffer::kEightBit || type == Ovin::StringBuffer::kMultiByte;
}

// The text of a buffer up to its first terminator, never past its own bytes.
std::string narrowText(const Ovin::StringBuffer& text)
{
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t count = std::size_t(text.numDataBytes());
    const void* end = std::memchr(bytes, 0, count);
    // Without a terminator the whole byte count is used, so the std::string supplies the one that
    // strcoll needs.
    return std::string(bytes, end ? std::size_t(static_cast<const char*>(end) - bytes) : count);
}

std::u32string wideText(const Ovin::StringBuffer& text)
{
    std::u32string out;
    const unsigned char* bytes = text.data();
    // Wide text is read as 4-byte units; one to three bytes left over at the end are ignored.
    // Copying with memcpy avoids any alignment demand on the buffer.
    for (int at = 0; at + 4 <= text.numDataBytes(); at += 4) {
        char32_t c;
        std::memcpy(&c, bytes + at, 4);
        if (c == 0)
            break;
        out.push_back(c);
    }
    return out;
}

} // namespace

unsigned DemLocal::nameResourceId(DemProperty::DemPropertyId id)
{
    // Names and descriptions alternate, hence the step of 2: id 3 gives 19204, with its
    // description at 19205, and id 24 starts the second block at 19300.
    if (id >= DemProperty::kName && id <= DemProperty::kProfileCount)
        return kFirstNames + 2 * unsigned(id - DemProperty::kName);
    if (id >= DemProperty::kSourceDate && id <= DemProperty::kLastHeaderProperty)
        return kSecondNames + 2 * unsigned(id - DemProperty::kSourceDate);
    return 0;
}

bool DemLocal::getPropertyName(DemProperty::DemPropertyId id, Ovin::StringBuffer& name)
{
    const unsigned resource = nameResourceId(id);
    return resource != 0 && InternalFormatsResourceFinder::formatLoadString(resource, name);
}

bool DemLocal::isPropertyName(DemProperty::DemPropertyId id, const Ovin::StringBuffer& name)
{
    Ovin::AsciiStringBuffer own;
    return getPropertyName(id, own) && isSameString(own, name);
}

bool DemLocal::isSameString(const Ovin::StringBuffer& a, const Ovin::StringBuffer& b)
{
    // Must come first: the helpers convert the byte count to an unsigned size, where a negative
    // count would become huge.
    if (!a.data() || !b.data() || a.numDataBytes() <= 0 || b.numDataBytes() <= 0)
        return false;
    if (isNarrow(a.type()) && isNarrow(b.type()))
        return std::strcoll(narrowText(a).c_str(), narrowText(b).c_str()) == 0;
    if (a.type() == Ovin::StringBuffer::kWide && b.type() == Ovin::StringBuffer::kWide)
        return wideText(a) == wideText(b);
    return false;
}

Ovin::FormatCodecPropertyInterface* DemLocal::cloneNamed(Ovin::FormatCodecPropertySetIterator* set,
                                                         const Ovin::StringBuffer& name)
{
    // Ownership is taken before anything else, so the set is freed on every way out. The matching
    // property is cloned before that happens, and the clone does not depend on the set's lifetime.
    const std::unique_ptr<Ovin::FormatCodecPropertySetIterator> owned(set);
    if (!set)
        return nullptr;
    for (set->start(); !set->endOfList(); set->step()) {
        Ovin::FormatCodecPropertyInterface* property = set->openProperty();
        if (property && isSameString(property->getName(), name))
            return property->clone();
        // A property that does not match is closed before the step to the next one.
        set->closeProperty();
    }
    return nullptr;
}
