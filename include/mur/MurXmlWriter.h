#pragma once

#include <mur/MurException.h>
#include <mur/MurXmlFlags.h>

#include <string>
#include <vector>

/// Writes a document in UTF-8, escaping text and attribute values. Raises the invalid-input message for a call out
/// of order or for a character that XML cannot carry.
class MUR_API MurXmlWriter {
public:
    MurXmlWriter();

    void WriteStartElement(const wchar_t* name);
    /// Only directly after `WriteStartElement` or another attribute.
    void WriteAttribute(const wchar_t* name, const wchar_t* value);
    void WriteCharacters(const wchar_t* text);
    /// Closes the innermost open element.
    void WriteEndElement();

    /// True once at least one element was written and all are closed.
    bool IsComplete() const { return m_open.empty() && m_started; }
    /// The document so far, declaration first.
    const std::string& GetDocument() const { return m_document; }

private:
    struct Open {
        std::wstring name;
        bool hasChildren = false, hasText = false;
    };
    void closeStartTag();

    std::string m_document;
    std::vector<Open> m_open;
    bool m_startTagOpen = false, m_started = false;
};

/// An object that writes itself as a document.
class MUR_API MurXmlSerializable {
public:
    virtual ~MurXmlSerializable() = default;

    /// Writes the document to `path`, created or emptied. The document is made whole first, so a failure while
    /// making it leaves the file untouched. Raises what the writer or the file raises.
    void WriteXml(const wchar_t* path, const MurXmlFlags* flags);

    /// Writes the whole document; `flags` is never null here.
    virtual void _writeXml(MurXmlWriter* writer, const MurXmlFlags* flags) = 0;
};
