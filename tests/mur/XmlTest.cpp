/*
 * Tests reading XML through handler callbacks and writing it with escaping. A recording handler
 * turns callbacks into lines of text, and a helper puts a document into a temporary file, reads it
 * and returns those lines with the error count and any failure message. A handler may return
 * another one for the content of an element, while the end of that element comes back to the
 * first, which then collects the gathered text. The writer tests read their output back for
 * comparison and check that a refused document leaves an existing file unchanged.
 */
#include <mur/MurXmlReader.h>
#include <mur/MurXmlWriter.h>

#include "support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each byte becomes one wide character, which is right only for ASCII; it is used here for file
// paths.
std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string narrow(const std::wstring& text)
{
    // The converted text belongs to a temporary, so it is copied into the returned string before
    // that temporary goes.
    return static_cast<const char*>(MurStringP(text));
}

// Records every call it gets as a line, and hands the content of elements named "text" to a gatherer.
class Recorder : public MurXmlDeserializable {
public:
    std::vector<std::string> calls;
    // Holds the gatherer between the start and the end of a text element, since the reader is
    // given only a raw pointer.
    MurPtr<MurXmlCharDataHandler> gatherer;
    // Local name of the elements whose start adds an error to the context.
    std::string failOn;
    // Local name of the element whose end asks the reader to stop.
    std::string stopAfter;

    MurXmlSaxHandler* XmlStartElement(MurXmlSaxContext* context, const wchar_t* uri, const wchar_t* localName,
                                      const wchar_t* qualifiedName, MurXmlAttributeCollection* attributes) override
    {
        std::string call = "start " + narrow(uri) + " " + narrow(localName) + " " + narrow(qualifiedName);
        for (int i = 0; i < attributes->GetCount(); ++i)
            call += " " + narrow(attributes->Get(i)->qualifiedName) + "=" + narrow(attributes->Get(i)->value);
        calls.push_back(call);
        if (narrow(localName) == failOn) {
            // The error is added and not thrown, so reading goes on. The reference from Create is
            // given back here.
            MurException* error = MurException::Create(L"bad element");
            context->AddError(error);
            error->Release();
        }
        // With null returned, the content of the element keeps coming to this recorder.
        if (std::wstring(localName) != L"text")
            return nullptr;
        gatherer = MurPtr<MurXmlCharDataHandler>(MurXmlCharDataHandler::Create());
        return gatherer.Get();
    }

    bool XmlEndElement(MurXmlSaxContext*, const wchar_t*, const wchar_t* localName, const wchar_t*) override
    {
        std::string call = "end " + narrow(localName);
        if (std::wstring(localName) == L"text")
            call += " [" + narrow(gatherer->GetText()) + "]";
        calls.push_back(call);
        // True ends the reading at once, and what follows in the document is not looked at.
        return narrow(localName) == stopAfter;
    }

    void XmlCharacters(MurXmlSaxContext*, const wchar_t* text, int length) override
    {
        const std::string run = narrow(std::wstring(text, static_cast<std::size_t>(length)));
        // Runs of only blanks and newlines are dropped, so indentation does not appear in the
        // expected calls.
        if (run.find_first_not_of(" \n") != std::string::npos)
            calls.push_back("chars " + run);
    }
};

// An empty failure means that nothing was thrown. After a throw errors stays 0, because the count
// is taken only once ReadXml has returned.
struct Read {
    std::vector<std::string> calls;
    int errors = 0;
    std::wstring failure;
};

// The recorder is taken by value, so a test's own object keeps its settings and collects no calls.
Read readDocument(const std::string& document, Recorder recorder = {})
{
    Testing::TempDir dir;
    Testing::writeText(dir.file("doc.xml"), document);
    Read result;
    try {
        MurPtr<MurIoFileStream> stream(MurIoFileStream::Create(wide(dir.file("doc.xml")).c_str(), L"r"));
        MurPtr<MurXmlReader> reader(MurXmlReader::Create(stream.Get()));
        recorder.ReadXml(reader.Get(), nullptr);
        result.errors = reader->GetContext()->GetErrorCount();
    } catch (MurException* exception) {
        result.failure = exception->GetMessage();
        exception->Release();
    }
    // Copied after the catch, so the calls made before a failure are returned as well.
    result.calls = recorder.calls;
    return result;
}

} // namespace

TEST(MurXmlReader, SendsContentToTheReturnedHandlerAndTheEndBack)
{
    const Read read = readDocument("<?xml version=\"1.0\"?>\n"
                                   "<r:root xmlns:r=\"urn:r\" xmlns=\"urn:d\" a=\"1\" r:b=\"&lt;2&gt;\">\n"
                                   "  loose\n"
                                   "  <text>one &amp; <inner>two</inner> caf\xC3\xA9</text>\n"
                                   "  <other/>\n"
                                   "</r:root>\n");
    EXPECT_EQ(read.failure, L"");
    // The namespace declarations do not arrive as attributes. The inner element leaves no lines of
    // its own because the gatherer receives it, and only its text shows up in the end of text.
    const std::vector<std::string> expected = {
        "start urn:r root r:root a=1 r:b=<2>",
        "chars \n  loose\n  ",
        "start urn:d text text",
        "end text [one & two caf\xC3\xA9]",
        "start urn:d other other",
        "end other",
        "end root",
    };
    EXPECT_EQ(read.calls, expected);
}

TEST(MurXmlReader, KeepsHandlerErrorsAndStopsWhenAsked)
{
    Recorder failing;
    failing.failOn = "b";
    const Read errors = readDocument("<a><b/><b/><c/></a>", failing);
    EXPECT_EQ(errors.failure, L"");
    EXPECT_EQ(errors.errors, 2);
    // Four elements with a start and an end each: the errors on b suppress no call.
    EXPECT_EQ(errors.calls.size(), 8u);

    Recorder stopping;
    stopping.stopAfter = "b";
    // The broken tail would make the reading fail if the reader went on after b. An empty
    // namespace leaves the two blanks in "start  a a".
    const Read stopped = readDocument("<a><b/><c/></a><broken", stopping);
    EXPECT_EQ(stopped.failure, L"");
    EXPECT_EQ(stopped.calls, (std::vector<std::string>{"start  a a", "start  b b", "end b"}));
}

TEST(MurXmlReader, RefusesMalformedDocumentsAndExternalEntities)
{
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"mismatched", "<a>\n<b></a>"},
        {"unclosed", "<a>"},
        {"empty", ""},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"},
        {"external parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><a/>"},
        {"external document type", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"},
        {"undefined entity", "<a>&nothing;</a>"},
    };
    for (const auto& c : cases) {
        const Read read = readDocument(c.document);
        EXPECT_NE(read.failure, L"") << c.name;
        EXPECT_NE(read.failure.find(L"doc.xml:"), std::wstring::npos) << c.name << ": " << narrow(read.failure);
        // Had the outside file been read, its content would appear in a call; "root:" is the usual
        // start of that file.
        for (const std::string& call : read.calls)
            EXPECT_EQ(call.find("root:"), std::string::npos) << c.name << ": " << call;
    }
    // An entity declared inside the document is harmless and expands.
    const Read internal = readDocument("<!DOCTYPE a [<!ENTITY e \"x\">]><a><text>&e;&e;</text></a>");
    EXPECT_EQ(internal.failure, L"");
    // The first two calls are the starts of a and text, so the gathered text is in the third.
    EXPECT_EQ(internal.calls.at(2), "end text [xx]");
}

namespace {

class Document : public MurXmlSerializable {
public:
    std::wstring text = L"a < b & \"c\" > d\n\te";
    // A parser turns a raw newline or tab in an attribute into a blank, so these survive only if
    // the writer escapes them as character references.
    std::wstring attribute = L"x \"y\" <&>\n\tz";
    // When false, the root element is left open, which WriteXml must refuse.
    bool closeRoot = true;

    void _writeXml(MurXmlWriter* writer, const MurXmlFlags* flags) override
    {
        // The tests pass null flags to WriteXml, yet the flags must have been filled in by the
        // time they get here.
        EXPECT_NE(flags, nullptr);
        writer->WriteStartElement(L"root");
        writer->WriteAttribute(L"xmlns", L"urn:test");
        writer->WriteAttribute(L"value", attribute.c_str());
        writer->WriteStartElement(L"text");
        writer->WriteCharacters(text.c_str());
        writer->WriteEndElement();
        writer->WriteStartElement(L"empty");
        writer->WriteEndElement();
        if (closeRoot)
            writer->WriteEndElement();
    }
};

} // namespace

TEST(MurXmlWriter, EscapesSoThatTheReaderGetsTheSameBack)
{
    Testing::TempDir dir;
    const std::wstring path = wide(dir.file("out.xml"));
    Document document;
    // Adds a two-byte and a four-byte character, and the sequence ]]>, which may not stand
    // unescaped in character data.
    document.text += L"\u00E9\U0001D11E]]>";
    document.WriteXml(path.c_str(), nullptr);
    const std::string written = Testing::readText(dir.file("out.xml"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root xmlns=\"urn:test\" value=", 0), 0u)
        << written;
    EXPECT_NE(written.find("\n  <empty/>\n</root>\n"), std::string::npos) << written;

    class Checker : public MurXmlDeserializable {
    public:
        std::wstring attribute, text;
        MurPtr<MurXmlCharDataHandler> gatherer;
        MurXmlSaxHandler* XmlStartElement(MurXmlSaxContext*, const wchar_t*, const wchar_t* localName, const wchar_t*,
                                          MurXmlAttributeCollection* attributes) override
        {
            if (std::wstring(localName) == L"root")
                attribute = attributes->GetValue(L"value");
            if (std::wstring(localName) != L"text")
                return nullptr;
            gatherer = MurPtr<MurXmlCharDataHandler>(MurXmlCharDataHandler::Create());
            return gatherer.Get();
        }
        bool XmlEndElement(MurXmlSaxContext*, const wchar_t*, const wchar_t* localName, const wchar_t*) override
        {
            if (std::wstring(localName) == L"text")
                text = gatherer->GetText();
            // False lets the reader go on to the end of the document.
            return false;
        }
    } checker;
    MurPtr<MurIoFileStream> stream(MurIoFileStream::Create(path.c_str(), L"r"));
    MurPtr<MurXmlReader> reader(MurXmlReader::Create(stream.Get()));
    checker.ReadXml(reader.Get(), nullptr);
    EXPECT_EQ(checker.text, document.text);
    EXPECT_EQ(checker.attribute, document.attribute);
}

TEST(MurXmlWriter, RefusesWhatXmlCannotHoldAndLeavesTheFileAlone)
{
    Testing::TempDir dir;
    const std::string file = dir.file("out.xml");
    Testing::writeText(file, "old");
    const std::wstring path = wide(file);

    Document control;
    // The bell is a control character that XML 1.0 cannot hold even as a character reference.
    control.text = std::wstring(L"bell \a");
    Document unclosed;
    unclosed.closeRoot = false;
    for (Document* document : {&control, &unclosed}) {
        try {
            document->WriteXml(path.c_str(), nullptr);
            ADD_FAILURE() << "wrote an unreadable document";
        } catch (MurException* exception) {
            exception->Release();
        }
        // One document fails in the middle and the other at its end, so the old content survives
        // only if nothing goes into the target before the document is complete.
        EXPECT_EQ(Testing::readText(file), "old");
    }

    MurXmlWriter writer;
    // No document is being written to a file here, so the call itself has to refuse the name:
    // empty, starting with a digit, or holding a blank or a markup character.
    for (const wchar_t* name : {L"", L"1a", L"a b", L"a<"}) {
        try {
            writer.WriteStartElement(name);
            ADD_FAILURE() << "took the name " << narrow(name);
        } catch (MurException* exception) {
            exception->Release();
        }
    }
}
