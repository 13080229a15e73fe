/*
 * Checks the XML text in which a file specifier of type kReference lists image components, each
 * with a file path and a frame. addFileReference appends a component to such a text, and
 * numComponentsInReference and extractFileReference read it back. The tests cover the exact text
 * written, records that are incomplete or malformed, specifiers of other types, and strings
 * without a terminator.
 */
#include <ovin/base/FileSpecifier.h>
#include <ovin/session/OVINSession.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Ovin;
using namespace std::literals;

namespace {

FileSpecifier specifier(const char* text, FileSpecifier::Type type)
{
    return FileSpecifier(AsciiStringBuffer(text), type);
}

// Takes the counted bytes, not a C string, so a terminator that belongs to the buffer shows up as
// a final '\0' in the result.
std::string textOf(const FileSpecifier& file)
{
    const StringBuffer& string = file.string();
    return std::string(reinterpret_cast<const char*>(string.data()), static_cast<std::size_t>(string.numDataBytes()));
}

class FileReference : public testing::Test {
protected:
    FileReference() : session(*static_cast<OVINSession*>(newOVINSession(FileSpecifier(), 0))) {}
    ~FileReference() override { deleteOVINSession(); }

    /// The file and frame of component `index`, as "path:frame", or "none".
    std::string component(const FileSpecifier& reference, int index)
    {
        // Starts with a marker text so that a failed extraction can be shown to leave the output
        // specifier alone.
        FileSpecifier file = specifier("untouched", FileSpecifier::kDefault);
        int frame = -1;
        if (!session.extractFileReference(reference, index, file, frame)) {
            EXPECT_EQ(textOf(file), "untouched\0"s);
            return "none";
        }
        EXPECT_EQ(file.type(), FileSpecifier::kPath);
        EXPECT_EQ(file.string().type(), StringBuffer::kEightBitOther);
        const std::string path = textOf(file);
        EXPECT_EQ(path.back(), '\0');
        // Drops the terminator checked above before adding the frame: "/x\0" with frame 1 becomes
        // "/x:1".
        return path.substr(0, path.size() - 1) + ":" + std::to_string(frame);
    }

    OVINSession& session;
};

} // namespace

TEST_F(FileReference, ComponentsAreAppendedInOrder)
{
    FileSpecifier reference;
    session.addFileReference(specifier("/data/first.tif", FileSpecifier::kPath), 0, reference);
    EXPECT_EQ(reference.type(), FileSpecifier::kReference);
    EXPECT_EQ(reference.string().type(), StringBuffer::kEightBitOther);
    const char written[] = "<storage version=\"1.00\"><image><component><data>"
                           "<file path=\"/data/first.tif\" frame=\"0\"></file></data></component></image></storage>";
    // sizeof counts the closing zero of the literal, so the reference must hold its terminator
    // too.
    EXPECT_EQ(textOf(reference), std::string(written, sizeof written));
    EXPECT_EQ(session.numComponentsInReference(reference), 1);

    // The path holds markup characters and quotes, which must come back unchanged from the
    // reference although they have a meaning in XML.
    session.addFileReference(specifier("/data/<second> & \"third\".jp2", FileSpecifier::kPath), 3, reference);
    EXPECT_EQ(session.numComponentsInReference(reference), 2);
    EXPECT_EQ(component(reference, 0), "/data/first.tif:0");
    EXPECT_EQ(component(reference, 1), "/data/<second> & \"third\".jp2:3");
    EXPECT_EQ(component(reference, 2), "none");
    EXPECT_EQ(component(reference, -1), "none");
}

TEST_F(FileReference, RecordsAreReadAsTheyStand)
{
    // Each row gives a text, the number of components counted in it, and what component 0 yields.
    // A component counts even if no path can be read from it, as in the row with 2 and "none". A
    // frame is read up to the first character that is not part of a number, so '7x' gives 7.
    const struct {
        const char* record;
        int components;
        const char* first;
    } cases[] = {
        {"<storage><image><component><data><file path='a'/></data></component></image></storage>", 1, "a:0"},
        {"<s><image><component><data><file path='b' frame='7x'/></data></component></image></s>", 1, "b:7"},
        {"<s><image><component><data><file frame='7'/></data></component></image></s>", 1, "none"},
        {"<s><image><component><data/></component><component/></image></s>", 2, "none"},
        {"<s><other/></s>", 0, "none"},
        {"not a record", 0, "none"},
        {"<s><image><component><data><file path='c' frame='-2'/></data>", 1, "c:-2"}, // cut short: what was read counts
    };
    for (const auto& c : cases) {
        const FileSpecifier reference = specifier(c.record, FileSpecifier::kReference);
        EXPECT_EQ(session.numComponentsInReference(reference), c.components) << c.record;
        EXPECT_EQ(component(reference, 0), c.first) << c.record;
    }

    // The file elements with a path but no frame read frame 0; without a path, frame 0 and false.
    FileSpecifier file;
    // Starts at 5 so that the 0 expected below must have been written by the call, even though it
    // returns false.
    int frame = 5;
    EXPECT_FALSE(session.extractFileReference(
        specifier("<s><image><component><data><file/></data></component></image></s>", FileSpecifier::kReference), 0,
        file, frame));
    EXPECT_EQ(frame, 0);
}

TEST_F(FileReference, OnlyReferencesAreRead)
{
    // A valid record, so it is the specifier's type alone that makes it count as empty.
    const char* record = "<s><image><component><data><file path='a'/></data></component></image></s>";
    for (FileSpecifier::Type type : {FileSpecifier::kPath, FileSpecifier::kDefault}) {
        EXPECT_EQ(session.numComponentsInReference(specifier(record, type)), 0);
        EXPECT_EQ(component(specifier(record, type), 0), "none");
    }
}

TEST_F(FileReference, ShortOrUnreadableTextsAreHandled)
{
    // Four bytes or fewer count as no record at all.
    FileSpecifier reference = specifier("abc", FileSpecifier::kReference);
    session.addFileReference(specifier("/x", FileSpecifier::kPath), 1, reference);
    EXPECT_EQ(session.numComponentsInReference(reference), 1);
    EXPECT_EQ(component(reference, 0), "/x:1");

    // A longer text without an image is left as it is.
    FileSpecifier unreadable = specifier("<s><other/></s>", FileSpecifier::kReference);
    session.addFileReference(specifier("/y", FileSpecifier::kPath), 0, unreadable);
    // Nothing was appended and nothing replaced, although the path given was usable.
    EXPECT_EQ(textOf(unreadable), "<s><other/></s>\0"s);

    // A path without a terminator, or in wide text, is not used.
    const unsigned char bytes[] = {'/', 'z'};
    // The count of 2 covers just '/' and 'z', with no zero byte after them.
    FileSpecifier unterminated(StringBuffer(2, bytes, StringBuffer::kEightBit), FileSpecifier::kPath);
    session.addFileReference(unterminated, 0, reference);
    // This text does end in a zero, 3 characters of 4 bytes each making 12 bytes, so it is the
    // wide type that rules it out.
    const char32_t wideText[] = U"/w";
    FileSpecifier wide(
        StringBuffer(sizeof wideText, reinterpret_cast<const unsigned char*>(wideText), StringBuffer::kWide),
        FileSpecifier::kPath);
    session.addFileReference(wide, 0, reference);
    // Still the one component from "/x"; neither of the two calls above added anything.
    EXPECT_EQ(session.numComponentsInReference(reference), 1);

    // A reference whose text holds no terminator is read within its count.
    const char record[] = "<s><image><component><data><file path='q'/></data></component></image></s>";
    // strlen leaves the closing zero out of the count, so the reader has to stop at the count and
    // not look for a terminator.
    FileSpecifier counted(StringBuffer(static_cast<int>(std::strlen(record)),
                                       reinterpret_cast<const unsigned char*>(record), StringBuffer::kEightBit),
                          FileSpecifier::kReference);
    EXPECT_EQ(component(counted, 0), "q:0");
}
