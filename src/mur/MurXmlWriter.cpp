/*
 * Builds an indented, escaped XML document in memory and saves it once it is complete. A start tag
 * stays open so that attributes can follow; a child or text closes it, and an immediate end turns
 * it into an empty element. The stack of open elements supplies the indentation and the names of
 * the end tags. Calls in the wrong order, bad names and characters that XML cannot carry raise an
 * exception.
 */
#include <mur/MurIoFileStream.h>
#include <mur/MurXmlWriter.h>

#include "mur/Formatter.h"

#include <cstdint>

namespace {

[[noreturn]] void misuse(const char* function, const char* argument)
{
    throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION", function, argument);
}

// What XML 1.0 can carry at all: tab, newline, return and the code points from U+0020 but surrogates, U+FFFE, U+FFFF.
bool isXmlCharacter(wchar_t c)
{
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character is a 32-bit code point, not a byte
    const auto v = static_cast<std::uint32_t>(c);
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

bool isName(const wchar_t* name)
{
    if (!name || !*name)
        return false;
    for (const wchar_t* p = name; *p; ++p) {
        const wchar_t c = *p;
        const bool ascii = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':';
        // Digits, hyphen and dot may not come first: "a1" passes and "1a" does not.
        const bool inner = (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
        if (!(ascii || c >= 0x80 || (p != name && inner)) || !isXmlCharacter(c))
            return false;
    }
    return true;
}

// Escapes for text; in attributes the quote and white space that would be normalised away are escaped as well.
std::string escaped(const wchar_t* text, bool attribute, const char* function)
{
    std::wstring out;
    // Null text is treated as empty.
    for (const wchar_t* p = text; p && *p; ++p) {
        switch (*p) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        // Text must not contain the sequence ]]>, which escaping this character prevents.
        case L'>': out += L"&gt;"; break;
        case L'"': out += attribute ? L"&quot;" : L"\""; break;
        case L'\t': out += attribute ? L"&#9;" : L"\t"; break;
        case L'\n': out += attribute ? L"&#10;" : L"\n"; break;
        // A parser would turn a literal return into a newline, so it is escaped in text too.
        case L'\r': out += L"&#13;"; break;
        default:
            if (!isXmlCharacter(*p))
                misuse(function, "text");
            out += *p;
        }
    }
    return Mur::utf8FromWide(out);
}

} // namespace

MurXmlWriter::MurXmlWriter() : m_document("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

void MurXmlWriter::closeStartTag()
{
    if (m_startTagOpen) {
        m_document += '>';
        m_startTagOpen = false;
    }
}

void MurXmlWriter::WriteStartElement(const wchar_t* name)
{
    if (!isName(name))
        misuse("MurXmlWriter::WriteStartElement", "name");
    // Once the root has ended the stack is empty again, but m_started stays set and bars another
    // root.
    if (m_open.empty() && m_started)
        misuse("MurXmlWriter::WriteStartElement", "second root");
    closeStartTag();
    if (!m_open.empty()) {
        Open& parent = m_open.back();
        parent.hasChildren = true;
        // In an element that already has text, added line breaks would become part of its content,
        // so the child follows directly.
        if (!parent.hasText)
            m_document += '\n' + std::string(2 * m_open.size(), ' ');
    }
    m_document += '<' + Mur::utf8FromWide(name);
    m_open.push_back({name});
    m_startTagOpen = true;
    m_started = true;
}

void MurXmlWriter::WriteAttribute(const wchar_t* name, const wchar_t* value)
{
    if (!m_startTagOpen)
        misuse("MurXmlWriter::WriteAttribute", "order");
    if (!isName(name))
        misuse("MurXmlWriter::WriteAttribute", "name");
    // The right side is built completely before it is appended, so a refused value leaves the
    // document unchanged.
    m_document += ' ' + Mur::utf8FromWide(name) + "=\"" + escaped(value, true, "MurXmlWriter::WriteAttribute") + '"';
}

void MurXmlWriter::WriteCharacters(const wchar_t* text)
{
    if (m_open.empty())
        misuse("MurXmlWriter::WriteCharacters", "order");
    // Escaping comes before any change, so a refused character leaves the start tag open. Empty
    // text does the same, and the element can still end as an empty one.
    const std::string bytes = escaped(text, false, "MurXmlWriter::WriteCharacters");
    if (bytes.empty())
        return;
    closeStartTag();
    m_document += bytes;
    m_open.back().hasText = true;
}

void MurXmlWriter::WriteEndElement()
{
    if (m_open.empty())
        misuse("MurXmlWriter::WriteEndElement", "order");
    // A copy, because the name is needed after the pop.
    const Open element = m_open.back();
    m_open.pop_back();
    if (m_startTagOpen) {
        m_document += "/>";
        m_startTagOpen = false;
    } else {
        // After the pop the stack's size is the depth of this element, which lines the end tag up
        // with its start tag. A child of the root gets two spaces.
        if (element.hasChildren && !element.hasText)
            m_document += '\n' + std::string(2 * m_open.size(), ' ');
        m_document += "</" + Mur::utf8FromWide(element.name) + '>';
    }
    if (m_open.empty())
        m_document += '\n';
}

void MurXmlSerializable::WriteXml(const wchar_t* path, const MurXmlFlags* flags)
{
    // Replaces null flags with defaults, so _writeXml gets a valid pointer either way.
    const MurXmlFlags none;
    MurXmlWriter writer;
    _writeXml(&writer, flags ? flags : &none);
    // Checked before the file is opened, because mode w empties an existing file; a failure up to
    // here leaves the old contents in place.
    if (!writer.IsComplete())
        misuse("MurXmlSerializable::WriteXml", "document");
    MurPtr<MurIoFileStream> file(MurIoFileStream::Create(path, L"w"));
    const std::string& document = writer.GetDocument();
    file->Write(document.data(), static_cast<long>(document.size()));
    // Closed explicitly because Close reports an error, which the stream's destructor would
    // ignore.
    file->Close();
}
