#pragma once

#include "sid/support/FileSpec.h"
#include "sid/support/Status.h"

#include <string>
#include <vector>

namespace Sid {

/// One query item: a name, its value and "=".
struct Url_NVPair {
    Url_NVPair() = default;
    Url_NVPair(std::string name_, std::string value_) : name(std::move(name_)), value(std::move(value_)) {}
    Url_NVPair(const Url_NVPair& other) : name(other.name), value(other.value) {}
    Url_NVPair& operator=(const Url_NVPair& other)
    {
        name = other.name;
        value = other.value;
        return *this;
    }

    std::string name;
    std::string value;
    std::string delimiter = "=";

    /// Matches pairs by name, exactly or ignoring case.
    struct same_name {
        same_name(std::string name_, bool exact_) : name(std::move(name_)), exact(exact_) {}
        bool operator()(const Url_NVPair& pair) const;
        std::string name;
        bool exact;
    };
};

/// A location, either a local file path or a URL with protocol, host, port, directory, file and query.
class Url {
public:
    enum Type : int { kPath = 1, kUrl = 2, kEmpty = 3 };

    static const char* const URL_PROTOCOL_HTTP;
    static const char* const URL_PROTOCOL_FTP;
    static const char* const URL_PROTOCOL_FILE;
    static const char* const URL_PROTOCOL_MAILTO;

    Url() = default;
    explicit Url(const char* text);
    explicit Url(const FileSpec& spec);
    Url(const Url&) = default;
    Url& operator=(const Url&) = default;
    /// Parses the text; the other parts are cleared first.
    Url& operator=(const char* text);

    void setProtocol(const char* protocol);
    void setProtocolSeparator(const char* separator) { separator_ = separator ? separator : ""; }
    void setHost(const char* host);
    void setPort(int port) { port_ = port < 0 ? -1 : port; }
    void setDirectory(const char* directory);
    void setFile(const char* file);
    void updateType();

    const std::string& getProtocol() const { return protocol_; }
    const std::string& getProtocolSeparator() const { return separator_; }
    const std::string& getHost() const { return host_; }
    int getPort() const { return port_; }
    const std::string& getDirectory() const { return directory_; }
    const std::string& getFile() const { return file_; }
    Type getType() const { return type_; }
    const std::vector<Url_NVPair>& getQuery() const { return query_; }

    /// The value of the first pair of exactly that name, or null.
    const char* getValue(const char* name) const;
    void removeQueryItems(const char* name);
    void addQuery(const std::vector<Url_NVPair>& pairs);
    void clearQuery() { query_.clear(); }
    void normalizeQueryNames(bool lower);

    std::string toString() const;
    /// A new array for the caller to release with array delete, or null.
    char* toCString() const;
    bool operator==(const Url& other) const { return toString() == other.toString(); }
    /// The path of a "file" URL or of a plain path; 3050 for another protocol.
    Status getFileSpec(FileSpec& spec, bool utf8) const;

private:
    void parse(const std::string& text);
    void parsePath(const std::string& path);

    std::string protocol_;
    std::string host_;
    int port_ = -1;
    std::string directory_;
    std::string file_;
    std::string separator_;
    std::vector<Url_NVPair> query_;
    Type type_ = kEmpty;
    bool rooted_ = false; // a local file URL whose path begins at the root
};

class URLUtils {
public:
    /// Percent-encodes bytes of 0x80 and above and the characters that URLs reserve; a space is %20.
    static std::string encode(const char* text);
    /// "%" and two characters become a byte, "+" a space.
    static std::string unencode(const char* text);
    /// Hooks for platforms whose separator is not "/"; here they change nothing.
    static void normalizeSlashes(char*) {}
    static void normalizeSlashes(std::string&) {}
    static void denormalizeSlashes(char*) {}
    static void denormalizeSlashes(std::string&) {}
};

/// The components before the last `separator`, joined with "/"; empty without one, or when it is first.
std::string parseDirectory(const std::string& path, char separator);

} // namespace Sid
