/*
 * Reads XML from a file stream and delivers it as calls to handler objects. Parse feeds blocks to
 * the parser, whose events reach a dispatcher that converts them to wide text and keeps a stack of
 * open elements. The handler in charge of an element may name another one for its content, or end
 * the parse when the element closes. One context accompanies the handler calls and carries the
 * current line number; it also has a list of errors that holds references to its exceptions.
 */
#include <mur/MurXmlReader.h>

#include "mur/ExpatParser.h"
#include "mur/Formatter.h"

#include <cwchar>

MurContext::~MurContext()
{
    ClearErrors();
}

void MurContext::AddError(MurException* exception)
{
    if (!exception)
        return;
    // The list holds a reference of its own, which ClearErrors gives back.
    exception->AddRef();
    m_errors.push_back(exception);
}

// The pointer is borrowed: without an AddRef of its own, the caller may use it only while the list
// still holds the exception. An index out of range gives null.
MurException* MurContext::GetError(int index) const
{
    return index >= 0 && index < GetErrorCount() ? m_errors[index] : nullptr;
}

void MurContext::ClearErrors()
{
    for (MurException* error : m_errors)
        error->Release();
    m_errors.clear();
}

const MurXmlAttributeCollection::Attribute* MurXmlAttributeCollection::Get(int index) const
{
    return index >= 0 && index < GetCount() ? &m_attributes[index] : nullptr;
}

// Compares the local name only, whatever the namespace, and returns the first match. Null means
// absent, whereas an attribute without content gives an empty string.
const wchar_t* MurXmlAttributeCollection::GetValue(const wchar_t* localName) const
{
    if (!localName)
        return nullptr;
    for (const Attribute& attribute : m_attributes)
        if (attribute.localName == localName)
            return attribute.value.c_str();
    return nullptr;
}

MurXmlSaxHandler* MurXmlSaxHandler::XmlStartElement(MurXmlSaxContext*, const wchar_t*, const wchar_t*, const wchar_t*,
                                                    MurXmlAttributeCollection*)
{
    // Null leaves the current handler in charge of the element's content.
    return nullptr;
}

bool MurXmlSaxHandler::XmlEndElement(MurXmlSaxContext*, const wchar_t*, const wchar_t*, const wchar_t*)
{
    // False lets the parse go on; an override that returns true ends it.
    return false;
}

void MurXmlSaxHandler::XmlCharacters(MurXmlSaxContext*, const wchar_t*, int) {}

MurXmlCharDataHandler* MurXmlCharDataHandler::Create()
{
    return new MurXmlCharDataHandler;
}

void MurXmlCharDataHandler::XmlCharacters(MurXmlSaxContext*, const wchar_t* text, int length)
{
    // Appends, because child elements split the text of an element into several calls.
    if (text && length > 0)
        m_text.append(text, static_cast<std::size_t>(length));
}

void MurXmlDeserializable::ReadXml(MurXmlReader* reader, const MurXmlFlags* flags)
{
    if (!reader)
        throw MurException::CreateMessage(MurNullPointer, L"MUR_60_NULL_POINTER");
    // The object is itself the root handler, so its own overrides receive the events.
    reader->Parse(this, flags);
}

namespace {

struct Names {
    // The order of these members matters: qualifiedName is built from localName, which must be
    // initialised first.
    std::wstring uri, localName, qualifiedName;

    explicit Names(const Mur::ExpatEvents::Name& name)
        : uri(Mur::wideFromUtf8(name.uri)),
          localName(Mur::wideFromUtf8(name.localName)),
          qualifiedName(name.prefix.empty() ? localName : Mur::wideFromUtf8(name.prefix) + L":" + localName)
    {}
};

// Turns the parser's events into handler calls along the stack of open elements.
class Dispatcher final : public Mur::ExpatEvents {
public:
    Dispatcher(MurXmlSaxHandler* root, MurXmlSaxContext& context, Mur::ExpatParser*& parser)
        : m_root(root), m_context(context), m_parser(parser)
    {}

    bool stopped() const { return m_stopped; }

    void startElement(const Name& name, const std::vector<Attribute>& attributes) override
    {
        // The parser may still deliver events from the rest of the block after a handler has ended
        // the parse.
        if (m_stopped)
            return;
        // Pending text belongs to the enclosing element, so it must go out before the stack
        // changes.
        flushText();
        MurXmlSaxHandler* current = this->current();
        const Names names(name);
        MurXmlAttributeCollection list;
        for (const Attribute& a : attributes) {
            const Names attribute(a.name);
            list.Items().push_back(
                {attribute.uri, attribute.localName, attribute.qualifiedName, Mur::wideFromUtf8(a.value)});
        }
        m_context.SetLineNumber(m_parser->line());
        // The strings and the attribute list last only for this call, so a handler must copy what
        // it keeps.
        MurXmlSaxHandler* inner = current->XmlStartElement(&m_context, names.uri.c_str(), names.localName.c_str(),
                                                           names.qualifiedName.c_str(), &list);
        // If A receives the start of an element and returns B, then B gets the text and children
        // inside and A gets the end.
        m_open.push_back({current, inner ? inner : current});
    }

    void endElement(const Name& name) override
    {
        if (m_stopped)
            return;
        // Flushed before the pop, while the handler for the element's content is still on top.
        flushText();
        const Frame frame = m_open.back();
        m_open.pop_back();
        const Names names(name);
        m_context.SetLineNumber(m_parser->line());
        if (frame.owner->XmlEndElement(&m_context, names.uri.c_str(), names.localName.c_str(),
                                       names.qualifiedName.c_str()))
            m_stopped = true;
    }

    void characters(std::string_view text) override
    {
        // Expat may split one run of text over several events, so the bytes are gathered and
        // converted together. Text outside the root element is dropped.
        if (!m_stopped && !m_open.empty())
            m_text.append(text);
    }

private:
    struct Frame {
        MurXmlSaxHandler* owner;   // received the start and receives the end
        MurXmlSaxHandler* content; // receives what lies inside
    };

    MurXmlSaxHandler* current() const { return m_open.empty() ? m_root : m_open.back().content; }

    void flushText()
    {
        if (m_text.empty())
            return;
        const std::wstring wide = Mur::wideFromUtf8(m_text);
        m_text.clear();
        current()->XmlCharacters(&m_context, wide.c_str(), static_cast<int>(wide.size()));
    }

    MurXmlSaxHandler* m_root;
    MurXmlSaxContext& m_context;
    Mur::ExpatParser*& m_parser;
    std::vector<Frame> m_open;
    std::string m_text;
    bool m_stopped = false;
};

} // namespace

MurXmlReader* MurXmlReader::Create(MurIoFileStream* stream)
{
    if (!stream)
        throw MurException::CreateMessage(MurNullPointer, L"MUR_60_NULL_POINTER");
    // The reader shares ownership of the stream until its destructor releases it.
    stream->AddRef();
    return new MurXmlReader(stream);
}

MurXmlReader::~MurXmlReader()
{
    m_stream->Release();
}

void MurXmlReader::Parse(MurXmlSaxHandler* handler, const MurXmlFlags*)
{
    if (!handler)
        throw MurException::CreateMessage(MurNullPointer, L"MUR_60_NULL_POINTER");
    // The dispatcher and the parser need each other, so the dispatcher refers to this pointer,
    // which is set once the parser exists and before the first event.
    Mur::ExpatParser* parser = nullptr;
    Dispatcher dispatcher(handler, m_context, parser);
    Mur::ExpatParser expat(dispatcher);
    parser = &expat;

    std::string fault;
    char buffer[16384];
    while (fault.empty() && !dispatcher.stopped()) {
        const long got = m_stream->Read(buffer, sizeof buffer);
        // The empty block at the end of the file is fed as well, marked as final, so that the
        // parser can report a document that breaks off.
        fault = expat.feed(std::string_view(buffer, static_cast<std::size_t>(got)), got == 0);
        if (got == 0)
            break;
    }
    // A fault found after a handler has ended the parse is not reported.
    if (!fault.empty() && !dispatcher.stopped()) {
        const std::string where = Mur::utf8FromWide(m_stream->GetPath());
        const std::string text = where + ":" + std::to_string(expat.line()) + ": " + fault;
        // The text is passed as an argument, so a percent sign in the path is not taken for a
        // conversion.
        throw MurException::CreateMessage(MurText, L"%1$s", text.c_str());
    }
}
