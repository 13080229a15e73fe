#pragma once

#include <mur/MurDisposable.h>
#include <mur/MurString.h>

#include <vector>

/// A counted list of strings.
class MUR_API MurStringCollection : public MurDisposable {
public:
    /// An empty list, holding one reference for the caller.
    static MurStringCollection* Create();
    /// The pieces of `text` between any of the `delimiters`, in order. Empty pieces are kept only with
    /// `keepEmpty`; a null text gives an empty list.
    static MurStringCollection* Create(const wchar_t* text, const wchar_t* delimiters, bool keepEmpty);

    virtual int GetCount() const;
    virtual void Clear();

    /// Raises the invalid-input message for an index outside the list.
    MurStringP GetString(int index) const;
    void Add(const MurStringP& text);
    /// Adds the entries of `list` at the end; null adds nothing.
    void Append(const MurStringCollection* list);
    /// The entries joined by `separator` (null: nothing between them).
    MurStringP ToString(const wchar_t* separator) const;

protected:
    MurStringCollection() = default;

private:
    std::vector<MurStringP> m_strings;
};
