#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/StringBuffer.h>

namespace Ovin {

/// Names an image source: a file-system path, nothing yet, or a file reference (a text listing component files).
class OVIN_API FileSpecifier {
public:
    enum Type : int {
        kPath = 0,      ///< a file-system path
        kDefault = 1,   ///< nothing named yet
        kReference = 2, ///< the text of a file reference
    };

    /// An empty path of type 1.
    FileSpecifier();
    FileSpecifier(const StringBuffer& string, Type type);
    FileSpecifier(const FileSpecifier& other);
    virtual ~FileSpecifier();

    virtual Type type() const;
    /// The path, or the reference's text.
    virtual const StringBuffer& string() const;
    virtual FileSpecifier& operator=(const FileSpecifier& other);
    /// The same type, and paths of one character type and byte count with equal bytes; two empty paths of one
    /// type are equal.
    virtual bool operator==(const FileSpecifier& other) const;
    virtual bool operator!=(const FileSpecifier& other) const;
    virtual void set(const StringBuffer& string, Type type);

private:
    StringBuffer string_;
    Type type_ = kDefault;
};

} // namespace Ovin
