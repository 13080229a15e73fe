#pragma once

// Properties that hold properties, and the list in which frames and descriptors hand out theirs. All of them
// store clones of what they are given, never the caller's object, and delete their clones with themselves.

#include <ovin/base/Export.h>
#include <ovin/codec/FormatCodecPropertyInterface.h>

#include <memory>

namespace Ovin {

/// Members that apply together. Derived classes make the copies.
class OVIN_API FormatCodecInclusivePropertySetInterface : public FormatCodecPropertyInterface {
public:
    ~FormatCodecInclusivePropertySetInterface() override;

    virtual int getNumProperties() const { return count_; }
    /// Member `index`, still owned by the set; null outside 0 .. count - 1 or for an empty entry.
    virtual FormatCodecPropertyInterface* getProperty(int index) const;
    /// Replaces member `index`, or appends when `index` equals the count, with a clone of `property`. Nothing
    /// happens for a null property or another index.
    void setProperty(int index, FormatCodecPropertyInterface* property);
    /// Appends a clone of `property`; nothing for null.
    void appendProperty(FormatCodecPropertyInterface* property);

protected:
    FormatCodecInclusivePropertySetInterface();
    /// Room for `capacity` members, none set.
    explicit FormatCodecInclusivePropertySetInterface(int capacity);
    FormatCodecInclusivePropertySetInterface(const FormatCodecInclusivePropertySetInterface& other);
    FormatCodecInclusivePropertySetInterface& operator=(const FormatCodecInclusivePropertySetInterface&) = delete;

private:
    std::unique_ptr<std::unique_ptr<FormatCodecPropertyInterface>[]> members_;
    int count_ = 0;
    int capacity_ = 0;
};

/// Members of which one is chosen, such as compression schemes.
class OVIN_API FormatCodecExclusivePropertySetInterface : public FormatCodecInclusivePropertySetInterface {
public:
    virtual int getDefaultPropertyIndex() const { return defaultIndex_; }
    virtual int getSelectedIndex() const { return selectedIndex_; }
    /// Stores any value; derived classes check it where they must.
    virtual void setSelectedIndex(int index) { selectedIndex_ = index; }

protected:
    FormatCodecExclusivePropertySetInterface();
    explicit FormatCodecExclusivePropertySetInterface(int capacity);
    FormatCodecExclusivePropertySetInterface(const FormatCodecExclusivePropertySetInterface& other) = default;

    int defaultIndex_ = 0;
    int selectedIndex_ = 0;
};

/// The properties of a frame or descriptor, as clones, with a cursor. Walk it with `start`, then, until
/// `endOfList`, `openProperty`, `closeProperty` and `step`. What `openProperty` returns stays the iterator's.
class OVIN_API FormatCodecPropertySetIterator {
public:
    FormatCodecPropertySetIterator();
    /// Room for `capacity` properties, none set.
    explicit FormatCodecPropertySetIterator(int capacity);
    /// Clones of the other's properties; the cursor at the start.
    FormatCodecPropertySetIterator(const FormatCodecPropertySetIterator& other);
    /// Replaces the properties by clones of the other's; the cursor at the start.
    FormatCodecPropertySetIterator& operator=(const FormatCodecPropertySetIterator& other);
    virtual ~FormatCodecPropertySetIterator();

    virtual void start() { cursor_ = 0; }
    /// Stays at the end once there.
    virtual void step();
    virtual bool endOfList() const { return cursor_ == count_; }
    virtual int numProperties() const { return count_; }
    /// The property under the cursor, or null at the end.
    virtual FormatCodecPropertyInterface* openProperty();
    /// The first property with that identifier, wherever the cursor is; null when there is none.
    virtual FormatCodecPropertyInterface* openProperty(PropertyIdentifier identifier);
    virtual void closeProperty() {}

    /// Replaces property `index`, or appends when `index` equals the count, with a clone of `property`. Nothing
    /// happens for a null property or another index.
    void setProperty(int index, const FormatCodecPropertyInterface* property);
    /// Appends a clone of `property`; nothing for null.
    void appendProperty(const FormatCodecPropertyInterface* property);

private:
    std::unique_ptr<std::unique_ptr<FormatCodecPropertyInterface>[]> properties_;
    int count_ = 0;
    int capacity_ = 0;
    int cursor_ = 0;
};

} // namespace Ovin
