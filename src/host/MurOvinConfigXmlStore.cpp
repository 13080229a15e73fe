/*
 * Moves a configuration's settings between the object and its XML file. On reading, the start of a
 * known element installs a text gatherer, and the end of the element hands the gathered text to
 * `storeValue`, which picks the setter by element name. On writing, `_writeXml` goes through the
 * same settings and takes its words from the tables that reading searches, so both directions
 * agree. Errors during parsing are caught in the element callbacks and go to the parser's context,
 * whereas errors during writing reach the caller.
 */
#include "host/MurOvinConfigXmlStore.h"

#include "base/NumberText.h"
#include "host/MurOvinGlobals.h"

#include <mur/MurIoFileStream.h>

#include <climits>
#include <cwchar>

namespace {

using Configuration = MurOvinConfiguration;
namespace G = MurOvinGlobals;

// The words of each enumerated setting, in the order of their values.
constexpr const wchar_t* kDelayLoadWords[] = {G::Disable, G::Enable, G::TreatAsDirectLoad};
// A word's index is cast straight to the enumeration's value and back, so reordering a table
// changes the meaning of existing files.
constexpr const wchar_t* kStrategyWords[] = {G::NoCache, G::FIFO, G::Memory};
constexpr const wchar_t* kKeepOpenWords[] = {G::Never, G::Always, G::MultiResOnly};
// False has to stay at index 0 and true at 1, because `storeValue` tests for `i == 1`.
constexpr const wchar_t* kBooleanWords[] = {G::False, G::True};

// The known settings, in the order in which element starts are matched.
constexpr const wchar_t* kKnownElements[] = {G::GrayInsteadBitonal, G::DelayLoadBehaviour,  G::ImageCacheStrategy,
                                             G::DisableDirectLoad,  G::ImageCacheTimeout,   G::ImageCacheSize,
                                             G::KeepImageFilesOpen, G::SwapFileDirectories, G::TileMemoryLimit};

// Folds the letters A to Z and no others, so the result does not depend on the locale.
bool sameIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b))
            return false;
    // The loop also ends when one text runs out first; the two are equal when both stand at their
    // terminator, so "Enable" does not match "Enabled".
    return *a == *b;
}

// The index of the word that the whole value names, ignoring case; -1 for none.
template <std::size_t N> int wordIndex(const wchar_t* value, const wchar_t* const (&words)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (sameIgnoringCase(value, words[i]))
            return static_cast<int>(i);
    return -1;
}

// A decimal number as strtol reads one in the C locale, held to the 32-bit range; no digits read 0.
int numberOf(const wchar_t* value)
{
    const MurStringP text(value);
    const std::optional<std::int64_t> number = Ovin::parseInteger(static_cast<const char*>(text));
    if (!number)
        return 0;
    // Clamping comes before the narrowing cast: 3000000000 gives 2147483647 instead of wrapping to
    // a negative number.
    return *number > INT_MAX ? INT_MAX : *number < INT_MIN ? INT_MIN : static_cast<int>(*number);
}

void invalidInput(const char* function, const char* argument)
{
    throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION", function, argument);
}

// Without a context there is no list to add to and the error is dropped; either way the caught
// exception is released here.
void report(MurXmlSaxContext* context, MurException* exception)
{
    if (context)
        context->AddError(exception);
    exception->Release();
}

template <std::size_t N> const wchar_t* wordFor(int value, const wchar_t* const (&words)[N], const char* element)
{
    // The negative test comes first, since the cast would turn -1 into a huge index.
    // `invalidInput` throws, so the lookup below sees valid indexes.
    if (value < 0 || static_cast<std::size_t>(value) >= N)
        invalidInput("MurOvinConfigXmlStore::_writeXml", element);
    return words[value];
}

void writeElement(MurXmlWriter* writer, const wchar_t* name, const wchar_t* text)
{
    writer->WriteStartElement(name);
    writer->WriteCharacters(text);
    writer->WriteEndElement();
}

} // namespace

MurOvinConfigXmlStore::MurOvinConfigXmlStore(MurOvinConfiguration* configuration) : m_configuration(configuration)
{
    if (m_configuration)
        m_configuration->AddRef();
}

// The gatherer is null when no known element was ever started, and the configuration when none was
// passed in.
MurOvinConfigXmlStore::~MurOvinConfigXmlStore()
{
    if (m_text)
        m_text->Release();
    if (m_configuration)
        m_configuration->Release();
}

MurXmlSaxHandler* MurOvinConfigXmlStore::XmlStartElement(MurXmlSaxContext* context, const wchar_t*,
                                                         const wchar_t* localName, const wchar_t*,
                                                         MurXmlAttributeCollection*)
{
    try {
        if (!context || !localName)
            invalidInput("MurOvinConfigXmlStore::XmlStartElement", "context/name");
        for (const wchar_t* known : kKnownElements) {
            // Element names must match exactly, case included, unlike the words inside them.
            if (std::wcscmp(localName, known) != 0)
                continue;
            // The new gatherer is created before the old one is released, so a failing `Create`
            // leaves `m_text` valid. The store keeps its reference until the next known element or
            // its own destruction, which keeps the returned pointer usable meanwhile.
            MurXmlCharDataHandler* text = MurXmlCharDataHandler::Create();
            if (m_text)
                m_text->Release();
            m_text = text;
            return m_text;
        }
    } catch (MurException* exception) {
        report(context, exception);
    }
    return nullptr;
}

bool MurOvinConfigXmlStore::XmlEndElement(MurXmlSaxContext* context, const wchar_t*, const wchar_t* localName,
                                          const wchar_t*)
{
    try {
        if (!context || !localName)
            invalidInput("MurOvinConfigXmlStore::XmlEndElement", "context/name");
        // `m_text` stays set after its element ends. The end of the root element therefore passes
        // the last text on once more, but under a name that `storeValue` matches to no setting.
        if (m_text)
            storeValue(localName, MurStringP(m_text->GetText()));
    } catch (MurException* exception) {
        report(context, exception);
    }
    return false;
}

// The added reference is the one the returned `MurPtr` releases.
MurPtr<MurOvinConfiguration> MurOvinConfigXmlStore::held() const
{
    if (m_configuration)
        m_configuration->AddRef();
    return MurPtr<MurOvinConfiguration>(m_configuration);
}

// A word outside its table leaves the setting as it was. Numbers have no such check: text without
// digits stores 0.
void MurOvinConfigXmlStore::storeValue(const wchar_t* name, const wchar_t* value)
{
    const MurPtr<MurOvinConfiguration> configuration = held();
    const auto is = [name](const wchar_t* known) { return std::wcscmp(name, known) == 0; };
    if (is(G::DelayLoadBehaviour)) {
        if (const int i = wordIndex(value, kDelayLoadWords); i >= 0)
            configuration->SetDelayLoadBehavior(static_cast<Configuration::MurOvinDelayLoadBehaviour>(i));
    } else if (is(G::ImageCacheStrategy)) {
        if (const int i = wordIndex(value, kStrategyWords); i >= 0)
            configuration->SetImageCacheStrategy(static_cast<Configuration::MurOvinImageCacheStrategy>(i));
    } else if (is(G::DisableDirectLoad)) {
        if (const int i = wordIndex(value, kBooleanWords); i >= 0)
            configuration->SetDisableDirectLoad(i == 1);
    } else if (is(G::GrayInsteadBitonal)) {
        if (const int i = wordIndex(value, kBooleanWords); i >= 0)
            configuration->SetGrayInsteadBitonal(i == 1);
    } else if (is(G::ImageCacheTimeout)) {
        configuration->SetImageCacheTimeout(numberOf(value));
    } else if (is(G::ImageCacheSize)) {
        configuration->SetImageCacheSize(numberOf(value));
    } else if (is(G::KeepImageFilesOpen)) {
        if (const int i = wordIndex(value, kKeepOpenWords); i >= 0)
            configuration->SetKeepImageFilesOpen(static_cast<Configuration::MurOvinKeepImageFilesOpen>(i));
    } else if (is(G::SwapFileDirectories)) {
        MurPtr<MurStringCollection> pieces(MurStringCollection::Create(value, G::SwapFileDirectoriesDelimiter, false));
        // The getter returns the configuration's own collection, so clearing and appending here
        // replaces its directories; with ";" as the delimiter, "/a;/b" becomes two entries.
        MurPtr<MurStringCollection> list(configuration->GetSwapFileDirectories());
        list->Clear();
        list->Append(pieces.Get());
    } else if (is(G::TileMemoryLimit)) {
        configuration->SetTileMemoryLimit(numberOf(value));
    }
}

void MurOvinConfigXmlStore::_writeXml(MurXmlWriter* writer, const MurXmlFlags* flags)
{
    if (!writer || !flags)
        invalidInput("MurOvinConfigXmlStore::_writeXml", "xmlWriter/flags");
    const MurPtr<MurOvinConfiguration> configuration = held();
    writer->WriteStartElement(G::OvinSessionConfiguration);
    writer->WriteAttribute(G::XMLNS_Name, G::XMLNS_Value);
    writer->WriteAttribute(G::XMLNS_XS_Name, G::XMLNS_XS_Value);
    writer->WriteAttribute(G::XMLNS_XSI_Name, G::XMLNS_XSI_Value);
    writer->WriteAttribute(G::XSI_SCHEMALOCATION_Name, G::XSI_SCHEMALOCATION_Value);

    // The word is looked up before `writeElement` runs, so a value out of range raises before this
    // element is started.
    writeElement(writer, G::DelayLoadBehaviour,
                 wordFor(configuration->GetDelayLoadBehavior(), kDelayLoadWords, "DelayLoadBehaviour"));
    writeElement(writer, G::ImageCacheStrategy,
                 wordFor(configuration->GetImageCacheStrategy(), kStrategyWords, "ImageCacheStrategy"));
    writeElement(writer, G::DisableDirectLoad, configuration->GetDisableDirectLoad() ? G::True : G::False);
    // The formatted text is a temporary that lives until the end of the statement, long enough for
    // the writer to take it.
    writeElement(writer, G::ImageCacheTimeout, MurStringP::Format(L"%d", configuration->GetImageCacheTimeout()));
    writeElement(writer, G::ImageCacheSize, MurStringP::Format(L"%d", configuration->GetImageCacheSize()));
    writeElement(writer, G::KeepImageFilesOpen,
                 wordFor(configuration->GetKeepImageFilesOpen(), kKeepOpenWords, "KeepImageFilesOpen"));
    MurPtr<MurStringCollection> directories(configuration->GetSwapFileDirectories());
    // Joined with the delimiter that `storeValue` splits on, so the list returns entry by entry.
    writeElement(writer, G::SwapFileDirectories, directories->ToString(G::SwapFileDirectoriesDelimiter));
    writeElement(writer, G::TileMemoryLimit, MurStringP::Format(L"%d", configuration->GetTileMemoryLimit()));
    writer->WriteEndElement();
}

namespace MurOvinHost {

// Settings whose elements are absent from the file keep the values they already had in
// `configuration`.
void readConfiguration(MurOvinConfiguration* configuration, const wchar_t* path)
{
    // The store's destructor is protected, so it is held by a `MurPtr` and ends through its
    // reference count, even when opening or parsing the file throws.
    MurPtr<MurOvinConfigXmlStore> store(new MurOvinConfigXmlStore(configuration));
    MurPtr<MurIoFileStream> stream(MurIoFileStream::Create(path, L"r"));
    MurPtr<MurXmlReader> reader(MurXmlReader::Create(stream.Get()));
    store->ReadXml(reader.Get(), nullptr);
}

void writeConfiguration(MurOvinConfiguration* configuration, const wchar_t* path)
{
    MurPtr<MurOvinConfigXmlStore> store(new MurOvinConfigXmlStore(configuration));
    store->WriteXml(path, nullptr);
}

} // namespace MurOvinHost
