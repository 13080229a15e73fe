#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Mur {

/// Receives the parser's events, in UTF-8 as the document holds them.
class ExpatEvents {
public:
    struct Name {
        std::string_view uri, localName, prefix;
    };
    struct Attribute {
        Name name;
        std::string_view value;
    };

    virtual void startElement(const Name& name, const std::vector<Attribute>& attributes) = 0;
    virtual void endElement(const Name& name) = 0;
    virtual void characters(std::string_view text) = 0;

protected:
    ~ExpatEvents() = default;
};

/// The one door to expat: a namespace-aware parser that refuses external entities and parameter entities.
/// Exceptions thrown by the events stop the parse and leave `feed` unchanged; its own faults come back as text.
class ExpatParser {
public:
    explicit ExpatParser(ExpatEvents& events);
    ~ExpatParser();
    ExpatParser(const ExpatParser&) = delete;
    ExpatParser& operator=(const ExpatParser&) = delete;

    /// Parses the next piece of the document (`last` for the final one, which may be empty). An empty result
    /// means all is well so far; otherwise it describes the fault.
    std::string feed(std::string_view bytes, bool last);
    long line() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Mur
