/*
 * Provides the property sets and the iterator over them, both built on the same helpers for a
 * growing array of owned properties. Whatever is put in is cloned, so the caller keeps its own
 * object, and copying a set or iterator clones the entries as well. Entries are filled from the
 * front: `count` says how many slots are used and `capacity` how many exist.
 */
#include <ovin/codec/FormatCodecPropertySets.h>

#include <utility>

namespace Ovin {

namespace {

using Entries = std::unique_ptr<std::unique_ptr<FormatCodecPropertyInterface>[]>;

constexpr int kGrowth = 10;

// make_unique leaves each slot null. A capacity of zero or less gives no array at all, so callers
// must check their count or capacity before indexing.
Entries newEntries(int capacity)
{
    return capacity > 0 ? std::make_unique<std::unique_ptr<FormatCodecPropertyInterface>[]>(std::size_t(capacity))
                        : nullptr;
}

// `capacity` must be the one `from` was allocated with, as every slot is visited; unused slots
// stay null in the copy.
Entries cloneEntries(const Entries& from, int capacity)
{
    Entries entries = newEntries(capacity);
    for (int i = 0; i < capacity; ++i)
        if (from[i])
            entries[i].reset(from[i]->clone());
    return entries;
}

// Replaces entry `index` by a clone, or appends one when `index` is the count; nothing for a gap or an index
// outside the array.
void setEntry(Entries& entries, int& count, int capacity, int index, const FormatCodecPropertyInterface* property)
{
    // With 2 entries in 5 slots, index 1 replaces, index 2 appends and index 3 is ignored. This
    // path never grows the array.
    if (!property || index < 0 || index >= capacity || index > count)
        return;
    // The clone is made before reset deletes the old entry, so passing the entry itself works.
    // Pointers to the old entry are invalid afterwards.
    entries[index].reset(property->clone());
    if (index == count)
        ++count;
}

void appendEntry(Entries& entries, int& count, int& capacity, const FormatCodecPropertyInterface* property)
{
    if (!property)
        return;
    if (count == capacity) {
        // Growing moves only the owning pointers, so properties handed out earlier stay where they
        // are. An empty set goes from 0 to 10 slots, and the loop then has nothing to move.
        Entries grown = newEntries(capacity + kGrowth);
        for (int i = 0; i < count; ++i)
            grown[i] = std::move(entries[i]);
        entries = std::move(grown);
        capacity += kGrowth;
    }
    entries[count].reset(property->clone());
    ++count;
}

} // namespace

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface()
{
    dataType_ = kDataInclusiveSet;
    level_ = 1;
}

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface(int capacity)
    : FormatCodecInclusivePropertySetInterface()
{
    capacity_ = capacity > 0 ? capacity : 0;
    members_ = newEntries(capacity_);
}

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface(
    const FormatCodecInclusivePropertySetInterface& other)
    : FormatCodecPropertyInterface(other),
      members_(cloneEntries(other.members_, other.capacity_)),
      count_(other.count_),
      capacity_(other.capacity_)
{}

FormatCodecInclusivePropertySetInterface::~FormatCodecInclusivePropertySetInterface() = default;

// The set still owns the returned property; callers must not delete it.
FormatCodecPropertyInterface* FormatCodecInclusivePropertySetInterface::getProperty(int index) const
{
    return index >= 0 && index < count_ ? members_[index].get() : nullptr;
}

void FormatCodecInclusivePropertySetInterface::setProperty(int index, FormatCodecPropertyInterface* property)
{
    setEntry(members_, count_, capacity_, index, property);
}

void FormatCodecInclusivePropertySetInterface::appendProperty(FormatCodecPropertyInterface* property)
{
    appendEntry(members_, count_, capacity_, property);
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface()
{
    dataType_ = kDataExclusiveSet;
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface(int capacity)
    : FormatCodecInclusivePropertySetInterface(capacity)
{
    // Replaces the inclusive type that the base constructor has just set; everything else works as
    // in the base.
    dataType_ = kDataExclusiveSet;
}

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator() = default;

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(int capacity)
    : properties_(newEntries(capacity)), capacity_(capacity > 0 ? capacity : 0)
{}

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(const FormatCodecPropertySetIterator& other)
    : properties_(cloneEntries(other.properties_, other.capacity_)), count_(other.count_), capacity_(other.capacity_)
{}

FormatCodecPropertySetIterator& FormatCodecPropertySetIterator::operator=(const FormatCodecPropertySetIterator& other)
{
    if (this != &other) {
        properties_ = cloneEntries(other.properties_, other.capacity_);
        count_ = other.count_;
        capacity_ = other.capacity_;
        // The copied entries are walked from the start again, wherever this iterator stood before.
        cursor_ = 0;
    }
    return *this;
}

FormatCodecPropertySetIterator::~FormatCodecPropertySetIterator() = default;

// Stops one past the last entry, where openProperty returns null; a loop can use that as its end.
void FormatCodecPropertySetIterator::step()
{
    if (cursor_ < count_)
        ++cursor_;
}

FormatCodecPropertyInterface* FormatCodecPropertySetIterator::openProperty()
{
    return cursor_ < count_ ? properties_[cursor_].get() : nullptr;
}

// Searches from the front without moving the cursor, so a lookup in the middle of a walk doesn't
// disturb it. The first match wins among duplicates.
FormatCodecPropertyInterface* FormatCodecPropertySetIterator::openProperty(PropertyIdentifier identifier)
{
    for (int i = 0; i < count_; ++i)
        if (properties_[i] && properties_[i]->getIdentifier() == identifier)
            return properties_[i].get();
    return nullptr;
}

void FormatCodecPropertySetIterator::setProperty(int index, const FormatCodecPropertyInterface* property)
{
    setEntry(properties_, count_, capacity_, index, property);
}

void FormatCodecPropertySetIterator::appendProperty(const FormatCodecPropertyInterface* property)
{
    appendEntry(properties_, count_, capacity_, property);
}

} // namespace Ovin
