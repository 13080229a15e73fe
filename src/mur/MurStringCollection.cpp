/*
 * Keeps an ordered list of strings that can be split out of one text and joined again with a
 * separator.
 */
#include <mur/MurException.h>
#include <mur/MurStringCollection.h>

#include <cwchar>

MurStringCollection* MurStringCollection::Create()
{
    return new MurStringCollection;
}

MurStringCollection* MurStringCollection::Create(const wchar_t* text, const wchar_t* delimiters, bool keepEmpty)
{
    auto* list = new MurStringCollection;
    // Null text gives an empty list, whereas empty text with keepEmpty gives a list of one empty
    // string.
    if (!text)
        return list;
    const std::wstring_view all(text);
    const std::wstring_view marks(delimiters ? delimiters : L"");
    std::size_t start = 0;
    while (true) {
        // Each character of delimiters separates on its own: "a,;b" with ",;" gives "a", "" and
        // "b", or just "a" and "b" without keepEmpty. With no delimiters nothing is found, and the
        // whole text is one piece.
        const std::size_t end = all.find_first_of(marks, start);
        const std::wstring_view piece = all.substr(start, end == std::wstring_view::npos ? end : end - start);
        if (keepEmpty || !piece.empty())
            list->m_strings.emplace_back(std::wstring(piece));
        if (end == std::wstring_view::npos)
            break;
        // After a trailing delimiter start equals the text's size, which substr still allows, so
        // "a," ends with an empty piece.
        start = end + 1;
    }
    return list;
}

int MurStringCollection::GetCount() const
{
    return static_cast<int>(m_strings.size());
}

void MurStringCollection::Clear()
{
    m_strings.clear();
}

MurStringP MurStringCollection::GetString(int index) const
{
    if (index < 0 || index >= GetCount())
        throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION",
                                          "MurStringCollection::GetString", "index");
    return m_strings[index];
}

void MurStringCollection::Add(const MurStringP& text)
{
    m_strings.push_back(text);
}

void MurStringCollection::Append(const MurStringCollection* list)
{
    if (!list)
        return;
    const std::vector<MurStringP> added = list->m_strings; // the list may be this one
    m_strings.insert(m_strings.end(), added.begin(), added.end());
}

MurStringP MurStringCollection::ToString(const wchar_t* separator) const
{
    std::wstring joined;
    for (std::size_t i = 0; i < m_strings.size(); ++i) {
        // The separator precedes each string but the first; a null one joins them directly.
        if (i && separator)
            joined += separator;
        joined += m_strings[i].Text();
    }
    return MurStringP(std::move(joined));
}
