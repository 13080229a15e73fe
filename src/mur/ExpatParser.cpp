/*
 * Feeds a document to expat in pieces and hands its elements and text to an `ExpatEvents`. Expat
 * calls the static handlers with the `State` as user data, and they split the names and forward
 * the event. No exception may pass through expat's C code, so a handler stores it in the `State`
 * and stops the parser; refusals are stored likewise. `feed` looks at both once `XML_Parse` has
 * returned.
 */
#include "mur/ExpatParser.h"

#include <expat.h>

#include <climits>
#include <utility>

namespace Mur {

namespace {

// Namespace-qualified names come as "uri<sep>local<sep>prefix"; the separator cannot occur in a name.
constexpr char kSeparator = '\x01';

// A name without separator has no namespace and is all local name; one with a single separator has
// no prefix. The views point into expat's string, so they hold only during the callback.
ExpatEvents::Name splitName(const char* name)
{
    const std::string_view all(name);
    const std::size_t first = all.find(kSeparator);
    if (first == std::string_view::npos)
        return {{}, all, {}};
    const std::size_t second = all.find(kSeparator, first + 1);
    const std::string_view local =
        all.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    return {all.substr(0, first), local,
            second == std::string_view::npos ? std::string_view{} : all.substr(second + 1)};
}

} // namespace

struct ExpatParser::State {
    struct Free {
        void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
    };
    std::unique_ptr<XML_ParserStruct, Free> parser;
    ExpatEvents* events = nullptr;
    std::exception_ptr thrown;
    std::string refusal;

    // `XML_FALSE` makes the stop final: the parser cannot be resumed.
    void stop(std::exception_ptr exception)
    {
        thrown = std::move(exception);
        XML_StopParser(parser.get(), XML_FALSE);
    }

    static State& of(void* data) { return *static_cast<State*>(data); }

    static void onStart(void* data, const char* name, const char** attributes)
    {
        State& state = of(data);
        try {
            std::vector<ExpatEvents::Attribute> list;
            // Names and values alternate, and a null name ends the list.
            for (const char** a = attributes; *a; a += 2)
                list.push_back({splitName(a[0]), a[1]});
            state.events->startElement(splitName(name), list);
        } catch (...) {
            state.stop(std::current_exception());
        }
    }

    static void onEnd(void* data, const char* name)
    {
        State& state = of(data);
        try {
            state.events->endElement(splitName(name));
        } catch (...) {
            state.stop(std::current_exception());
        }
    }

    // Expat may deliver one run of text in several calls, and the text has no terminating null.
    static void onText(void* data, const char* text, int length)
    {
        State& state = of(data);
        try {
            state.events->characters(std::string_view(text, static_cast<std::size_t>(length)));
        } catch (...) {
            state.stop(std::current_exception());
        }
    }

    // External entities are never fetched; declaring one, or naming an external document type, ends the parse.
    static void onEntity(void* data, const char*, int, const char*, int, const char*, const char* systemId, const char*,
                         const char*)
    {
        // Entities declared with their value in the document have no system id and pass.
        if (systemId)
            of(data).refuse("external entities are not accepted");
    }

    static void onDoctype(void* data, const char*, const char* systemId, const char*, int)
    {
        if (systemId)
            of(data).refuse("external document types are not accepted");
    }

    void refuse(const char* why)
    {
        // Never cleared, so each later `feed` returns the same text.
        refusal = why;
        XML_StopParser(parser.get(), XML_FALSE);
    }
};

ExpatParser::ExpatParser(ExpatEvents& events) : m_state(std::make_unique<State>())
{
    m_state->events = &events;
    m_state->parser.reset(XML_ParserCreateNS("UTF-8", kSeparator));
    if (!m_state->parser)
        throw std::bad_alloc();
    XML_Parser parser = m_state->parser.get();
    // Adds the prefix as the third part of a name; without it `splitName` would find no prefix.
    XML_SetReturnNSTriplet(parser, 1);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUserData(parser, m_state.get());
    XML_SetElementHandler(parser, &State::onStart, &State::onEnd);
    XML_SetCharacterDataHandler(parser, &State::onText);
    XML_SetEntityDeclHandler(parser, &State::onEntity);
    XML_SetStartDoctypeDeclHandler(parser, &State::onDoctype);
}

ExpatParser::~ExpatParser() = default;

std::string ExpatParser::feed(std::string_view bytes, bool last)
{
    XML_Parser parser = m_state->parser.get();
    while (true) {
        // `XML_Parse` takes an int length, so 3,000,000,000 bytes go in as 2,147,483,647 and then
        // 852,516,353. Only the piece that ends the input may be marked final. An empty last piece
        // still makes one call, which lets expat check that the document is complete.
        const std::size_t piece = bytes.size() > INT_MAX ? INT_MAX : bytes.size();
        const bool final = last && piece == bytes.size();
        const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(piece), final);
        // Both stored causes come before the status, since a stopped parser reports only that it
        // was aborted. The exchange empties `thrown`, so the exception is raised once.
        if (m_state->thrown)
            std::rethrow_exception(std::exchange(m_state->thrown, nullptr));
        if (!m_state->refusal.empty())
            return m_state->refusal;
        if (status != XML_STATUS_OK)
            return XML_ErrorString(XML_GetErrorCode(parser));
        bytes.remove_prefix(piece);
        if (bytes.empty())
            return {};
    }
}

long ExpatParser::line() const
{
    return static_cast<long>(XML_GetCurrentLineNumber(m_state->parser.get()));
}

} // namespace Mur
