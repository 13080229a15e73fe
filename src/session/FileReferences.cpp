// File references: a specifier whose text is a small XML record listing component files, each with its frame.
//
//     <storage version="1.00"><image><component><data><file path="..." frame="0"></file></data></component>
//     ...</image></storage>

#include <ovin/base/FileSpecifier.h>
#include <ovin/session/OVINSession.h>

#include "base/NumberText.h"
#include "base/Rounding.h"
#include "base/TerminatedText.h"
#include "base/XmlTag.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Ovin {

namespace {

/// A parsed record over a private copy of its text, which the tree points into.
class Record {
public:
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { xmltag_free(root_); }

    /// Parses the text of a reference; false for any other specifier.
    bool parse(const FileSpecifier& reference)
    {
        if (reference.type() != FileSpecifier::kReference)
            return false;
        StringBuffer text;
        StringBuffer::convertString(reference.string(), text, StringBuffer::kEightBitOther);
        if (!text.data() || text.numDataBytes() <= 0)
            return false;
        text_.assign(text.data(), text.data() + text.numDataBytes());
        root_ = xmltag_parse_str(text_.data(), text_.size());
        return root_ != nullptr;
    }

    /// A new record with its root and an empty image.
    bool start()
    {
        root_ = xmltag_new("storage");
        return root_ && xmltag_set_attr(root_, name("version"), name("1.00")) &&
               xmltag_add_child(root_, name("image"), 0);
    }

    /// The first image; null when the record has none (a text that does not parse has none either).
    xmltag* image() const { return xmltag_child(root_, "image"); }
    xmltag* root() const { return root_; }

    /// Element and attribute names are literals that the tree neither owns nor changes.
    static char* name(const char* literal) { return const_cast<char*>(literal); }

private:
    std::vector<char> text_;
    xmltag* root_ = nullptr;
};

xmltag* component(const Record& record, int index)
{
    if (index < 0)
        return nullptr;
    return xmltag_idx(xmltag_child(record.image(), "component"), index);
}

} // namespace

int OVINSession::numComponentsInReference(const FileSpecifier& reference) const
{
    Record record;
    if (!record.parse(reference))
        return 0;
    int count = 0;
    for (xmltag* tag = xmltag_child(record.image(), "component"); tag; tag = tag->next_same)
        ++count;
    return count;
}

bool OVINSession::extractFileReference(const FileSpecifier& reference, int index, FileSpecifier& file, int& frame) const
{
    Record record;
    if (!record.parse(reference))
        return false;
    xmltag* entry = xmltag_child(xmltag_child(component(record, index), "data"), "file");
    if (!entry)
        return false;
    frame = 0;
    const char* path = xmltag_attr(entry, "path");
    if (!path)
        return false;
    if (const char* number = xmltag_attr(entry, "frame"))
        frame = saturate<int>(parseInteger(number).value_or(0));
    const std::size_t bytes = std::strlen(path) + 1;
    file.set(StringBuffer(static_cast<int>(bytes), reinterpret_cast<const unsigned char*>(path),
                          StringBuffer::kEightBitOther),
             FileSpecifier::kPath);
    return true;
}

void OVINSession::addFileReference(const FileSpecifier& file, int frame, FileSpecifier& reference) const
{
    StringBuffer path;
    StringBuffer::convertString(file.string(), path, StringBuffer::kEightBitOther);
    const char* pathText = terminatedText(path);
    if (!pathText)
        return;
    // The tree points at these without owning them, so they outlive it.
    const std::string pathValue = pathText;
    const std::string frameValue = printed("%d", frame);

    Record record;
    const bool opened = reference.string().numDataBytes() <= 4 ? record.start() : record.parse(reference);
    xmltag* image = opened ? record.image() : nullptr;
    if (!image)
        return;
    xmltag* added = xmltag_add_child(image, Record::name("component"), std::strlen(image->text));
    added = added ? xmltag_add_child(added, Record::name("data"), 0) : nullptr;
    added = added ? xmltag_add_child(added, Record::name("file"), 0) : nullptr;
    if (!added || !xmltag_set_attr(added, Record::name("path"), const_cast<char*>(pathValue.c_str())) ||
        !xmltag_set_attr(added, Record::name("frame"), const_cast<char*>(frameValue.c_str())))
        return;
    char* written = xmltag_toxml(record.root());
    if (!written)
        return;
    reference.set(StringBuffer(static_cast<int>(std::strlen(written) + 1), reinterpret_cast<unsigned char*>(written),
                               StringBuffer::kEightBitOther),
                  FileSpecifier::kReference);
    std::free(written);
}

} // namespace Ovin
