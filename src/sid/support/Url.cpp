#include "sid/support/Url.h"

#include "sid/support/StringUtils.h"

#include "base/NumberText.h"
#include "base/Rounding.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace Sid {

const char* const Url::URL_PROTOCOL_HTTP = "http";
const char* const Url::URL_PROTOCOL_FTP = "ftp";
const char* const Url::URL_PROTOCOL_FILE = "file";
const char* const Url::URL_PROTOCOL_MAILTO = "mailto";

bool Url_NVPair::same_name::operator()(const Url_NVPair& pair) const
{
    return exact ? pair.name == name : StringUtils::compare_no_case(pair.name, name) == 0;
}

std::string parseDirectory(const std::string& path, char separator)
{
    const std::size_t last = path.rfind(separator);
    if (last == std::string::npos || last == 0)
        return {};
    std::string result;
    std::size_t start = 0;
    bool first = true;
    while (start <= last) {
        std::size_t end = path.find(separator, start);
        if (end == std::string::npos || end > last)
            end = last;
        if (!first)
            result += '/';
        result.append(path, start, end - start);
        first = false;
        start = end + 1;
        if (end == last)
            break;
    }
    return result;
}

Url::Url(const char* text)
{
    parse(text ? text : "");
}

Url::Url(const FileSpec& spec) : separator_("://")
{
    protocol_ = URL_PROTOCOL_FILE;
    std::string directory = spec.dirname().utf8() ? spec.dirname().utf8() : "";
    if (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    std::string file = spec.basename();
    if (!file.empty() && file.back() == '/')
        file.pop_back();
    if (!file.empty() && file.front() == '/')
        file.erase(0, 1);
    directory_ = directory;
    file_ = file;
    rooted_ = spec.absolute();
    type_ = spec.absolute() ? kUrl : kPath;
}

Url& Url::operator=(const char* text)
{
    *this = Url(text);
    return *this;
}

void Url::setProtocol(const char* protocol)
{
    protocol_ = StringUtils::toLower(protocol);
    if (protocol_ == URL_PROTOCOL_HTTP || protocol_ == URL_PROTOCOL_FTP)
        separator_ = "://";
    else if (protocol_ == URL_PROTOCOL_FILE)
        separator_ = ":/";
    else if (protocol_ == URL_PROTOCOL_MAILTO)
        separator_ = ":";
    updateType();
}

void Url::setHost(const char* host)
{
    host_ = StringUtils::toLower(host);
    updateType();
}

void Url::setDirectory(const char* directory)
{
    directory_ = directory ? directory : "";
    updateType();
}

void Url::setFile(const char* file)
{
    file_ = file ? file : "";
    updateType();
}

void Url::updateType()
{
    if (!protocol_.empty() && !host_.empty())
        type_ = kUrl;
    else if (!directory_.empty() || !file_.empty())
        type_ = kPath;
    else
        type_ = kEmpty;
}

void Url::parse(const std::string& text)
{
    port_ = -1;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        setProtocol("");
        type_ = kPath;
        parsePath(text);
        return;
    }
    type_ = kUrl;
    protocol_ = text.substr(0, colon);
    std::size_t after = colon + 1;
    separator_ = ":";
    while (after < text.size() && text[after] == '/' && separator_.size() < 3) {
        separator_ += '/';
        ++after;
    }
    const std::string rest = text.substr(after);
    if (StringUtils::compare_no_case(protocol_.c_str(), URL_PROTOCOL_FILE) == 0) {
        host_.clear();
        const bool local = !rest.empty() && rest[0] == '/' && (rest.size() < 2 || rest[1] != '/');
        std::string d = parseDirectory(rest, '/');
        const std::size_t bar = d.find('|');
        if (bar != std::string::npos && d.find('/') > bar)
            d[bar] = ':';
        if (!local) {
            std::size_t lead = 0;
            while (lead < d.size() && d[lead] == '/')
                ++lead;
            const std::size_t slash = d.find('/', lead);
            host_ = slash == std::string::npos ? d : d.substr(0, slash);
            directory_ = slash == std::string::npos ? std::string() : d.substr(slash + 1);
        } else {
            directory_ = d;
        }
        rooted_ = local;
        const std::size_t last = rest.rfind('/');
        file_ = last == std::string::npos ? rest : rest.substr(last + 1);
        return;
    }
    const std::size_t slash = rest.find('/');
    const std::string hostPart = rest.substr(0, slash);
    const std::size_t portColon = hostPart.find(':');
    if (portColon == std::string::npos) {
        host_ = hostPart;
    } else if (portColon + 1 == hostPart.size() && slash != std::string::npos) {
        host_ = hostPart;
    } else {
        host_ = hostPart.substr(0, portColon);
        port_ = Ovin::saturate<int>(Ovin::parseInteger(hostPart.substr(portColon + 1)).value_or(0));
    }
    if (slash != std::string::npos)
        parsePath(rest.substr(slash + 1));
}

void Url::parsePath(const std::string& path)
{
    if (path.empty()) {
        directory_.clear();
        return;
    }
    const std::size_t e = std::min(path.find('='), path.size());
    const std::size_t q = path.rfind('?', e);
    const std::size_t end = q == std::string::npos ? path.size() : q;
    const std::size_t s = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    if (s == std::string::npos || s == 0) {
        directory_.clear();
        file_ = path.substr(0, end);
    } else {
        directory_ = path.substr(0, s);
        file_ = path.substr(s + 1, end - s - 1);
    }
    if (q == std::string::npos || q + 1 >= path.size())
        return;
    const std::string query = path.substr(q + 1);
    std::size_t at = 0;
    while (at < query.size()) {
        const std::size_t equals = query.find('=', at);
        if (equals == std::string::npos)
            break;
        std::size_t amp = query.find('&', equals);
        if (amp == std::string::npos)
            amp = query.size();
        query_.emplace_back(query.substr(at, equals - at), query.substr(equals + 1, amp - equals - 1));
        at = amp + 1;
    }
}

const char* Url::getValue(const char* name) const
{
    if (!name)
        return nullptr;
    const auto found = std::find_if(query_.begin(), query_.end(), Url_NVPair::same_name(name, true));
    return found == query_.end() ? nullptr : found->value.c_str();
}

void Url::removeQueryItems(const char* name)
{
    if (name)
        std::erase_if(query_, Url_NVPair::same_name(name, true));
}

void Url::addQuery(const std::vector<Url_NVPair>& pairs)
{
    query_.insert(query_.end(), pairs.begin(), pairs.end());
}

void Url::normalizeQueryNames(bool lower)
{
    for (Url_NVPair& pair : query_)
        pair.name = lower ? StringUtils::toLower(pair.name.c_str()) : StringUtils::toUpper(pair.name.c_str());
}

std::string Url::toString() const
{
    if (type_ == kEmpty)
        return {};
    std::string text;
    if (type_ == kUrl) {
        text = protocol_ + separator_ + host_;
        if (port_ != -1)
            text += ":" + StringUtils::itoa(port_);
        if (directory_.empty() || directory_[0] != '/')
            text += '/';
    }
    if (!directory_.empty())
        text += directory_ + "/";
    if (!file_.empty()) {
        text += file_;
        for (std::size_t i = 0; i < query_.size(); ++i)
            text += (i == 0 ? "?" : "&") + query_[i].name + query_[i].delimiter + query_[i].value;
    }
    return text;
}

char* Url::toCString() const
{
    const std::string text = toString();
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

Status Url::getFileSpec(FileSpec& spec, bool utf8) const
{
    if (type_ == kUrl && protocol_ != URL_PROTOCOL_FILE)
        return kUrlNotAFile;
    std::string path;
    if (!host_.empty()) {
        const std::size_t lead = host_.find_first_not_of('/');
        path = "//" + (lead == std::string::npos ? std::string() : host_.substr(lead)) + "/";
    } else if (rooted_ && (directory_.empty() || directory_[0] != '/')) {
        path = "/"; // keeps the root of file:///a.sid
    }
    if (!directory_.empty())
        path += directory_ + "/";
    path += file_;
    if (utf8)
        spec.setUTF8(path.c_str());
    else
        spec = FileSpec(path.c_str());
    return kSuccess;
}

std::string URLUtils::encode(const char* text)
{
    std::string out;
    if (!text)
        return out;
    constexpr const char* kReserved = " \"#%+<>[\\]^`{|}~";
    for (const char* p = text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x80 || std::strchr(kReserved, *p))
            out += Ovin::printed("%%%.2X", byte);
        else
            out += *p;
    }
    return out;
}

std::string URLUtils::unencode(const char* text)
{
    std::string out;
    if (!text)
        return out;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 87;
    };
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '%' && i + 2 < length) {
            out += static_cast<char>((16 * digit(text[i + 1]) + digit(text[i + 2])) & 0xFF);
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace Sid
