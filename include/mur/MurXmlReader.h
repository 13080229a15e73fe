#pragma once

#include <mur/MurDisposable.h>
#include <mur/MurException.h>
#include <mur/MurIoFileStream.h>
#include <mur/MurXmlFlags.h>

#include <memory>
#include <string>
#include <vector>

/// Collects the errors that handlers report instead of throwing.
class MUR_API MurContext {
public:
    MurContext() = default;
    MurContext(const MurContext&) = delete;
    MurContext& operator=(const MurContext&) = delete;
    virtual ~MurContext();

    /// Keeps a reference to the exception; the caller still releases its own. Null is ignored.
    void AddError(MurException* exception);
    int GetErrorCount() const { return static_cast<int>(m_errors.size()); }
    /// The error at `index`, still owned by the context; null outside the list.
    MurException* GetError(int index) const;
    void ClearErrors();

private:
    std::vector<MurException*> m_errors;
};

/// The context of one reading: its error list and where in the document the reader stands.
class MUR_API MurXmlSaxContext : public MurContext {
public:
    long GetLineNumber() const { return m_line; }
    void SetLineNumber(long line) { m_line = line; }

private:
    long m_line = 0;
};

/// The attributes of one element, valid during the handler call that receives them.
class MUR_API MurXmlAttributeCollection {
public:
    struct Attribute {
        std::wstring uri, localName, qualifiedName, value;
    };

    int GetCount() const { return static_cast<int>(m_attributes.size()); }
    /// The attribute at `index`, or null outside the list.
    const Attribute* Get(int index) const;
    /// The value of the first attribute with this local name, or null.
    const wchar_t* GetValue(const wchar_t* localName) const;

    std::vector<Attribute>& Items() { return m_attributes; }

private:
    std::vector<Attribute> m_attributes;
};

/// Receives the events of a document. An element's start goes to the current handler; when that returns another
/// handler, the element's content goes to that one, and the element's end comes back to the handler that returned
/// it, after all of the content. A null return keeps the content with the current handler. The handler that
/// returns another keeps it alive until that end. An exception thrown from a handler ends the reading.
class MUR_API MurXmlSaxHandler {
public:
    virtual ~MurXmlSaxHandler() = default;

    virtual MurXmlSaxHandler* XmlStartElement(MurXmlSaxContext* context, const wchar_t* uri, const wchar_t* localName,
                                              const wchar_t* qualifiedName, MurXmlAttributeCollection* attributes);
    /// True stops the reading after this element; the rest of the document is not looked at.
    virtual bool XmlEndElement(MurXmlSaxContext* context, const wchar_t* uri, const wchar_t* localName,
                               const wchar_t* qualifiedName);
    /// A run of character data; an element's text may come in several runs.
    virtual void XmlCharacters(MurXmlSaxContext* context, const wchar_t* text, int length);
};

/// A handler that gathers the text of the element it is given.
class MUR_API MurXmlCharDataHandler : public MurXmlSaxHandler, public MurDisposable {
public:
    static MurXmlCharDataHandler* Create();

    void XmlCharacters(MurXmlSaxContext* context, const wchar_t* text, int length) override;
    const wchar_t* GetText() const { return m_text.c_str(); }

protected:
    MurXmlCharDataHandler() = default;

private:
    std::wstring m_text;
};

class MurXmlReader;

/// An object that reads itself from a document; it is the document's first handler.
class MUR_API MurXmlDeserializable : public MurXmlSaxHandler {
public:
    /// Reads the reader's document into this object. Raises what the reader raises.
    void ReadXml(MurXmlReader* reader, const MurXmlFlags* flags);
};

/// Reads one document from a stream with a SAX parser. Documents may declare no external entity and name no
/// external document type; references to either are refused.
class MUR_API MurXmlReader : public MurDisposable {
public:
    /// A reader that keeps a reference to `stream`. Raises the null-pointer message for a null stream.
    static MurXmlReader* Create(MurIoFileStream* stream);

    /// Parses the stream, driving `handler`. Malformed XML raises message 467 naming the file, the line and the
    /// fault; errors that handlers add to the context do not stop the parse and stay in `GetContext()`.
    void Parse(MurXmlSaxHandler* handler, const MurXmlFlags* flags);
    MurXmlSaxContext* GetContext() { return &m_context; }

protected:
    explicit MurXmlReader(MurIoFileStream* stream) : m_stream(stream) {}
    ~MurXmlReader() override;

private:
    MurIoFileStream* m_stream;
    MurXmlSaxContext m_context;
};
