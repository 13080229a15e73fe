#pragma once

#include <mur/MurExport.h>

#include <atomic>

/// What every counted object of the host API offers.
class MUR_API MurIDisposable {
public:
    virtual ~MurIDisposable() = default;
    /// Adds a reference and returns the new count.
    virtual long AddRef() = 0;
    /// Drops a reference and returns the new count; the object is disposed of when it reaches 0.
    virtual long Release() = 0;
};

/// Base of counted objects: a new object holds one reference, owned by whoever made it.
/// The count is atomic, so references may be added and dropped from any thread.
class MUR_API MurDisposable : public MurIDisposable {
public:
    MurDisposable(const MurDisposable&) = delete;
    MurDisposable& operator=(const MurDisposable&) = delete;

    long AddRef() override;
    long Release() override;

protected:
    MurDisposable() = default;
    ~MurDisposable() override = default;
    /// Called when the last reference goes; deletes the object.
    virtual void Dispose();

private:
    std::atomic<long> m_references{1};
};

/// Raises the host's invalid-input message for a member taken through a null `MurPtr`.
[[noreturn]] MUR_API void MurPtrThrowNull();

/// Holds one reference to a counted object and drops it when it goes.
/// Made from a raw pointer it takes over that reference (as from a `Create`), it does not add one.
template <class T> class MurPtr {
public:
    MurPtr() = default;
    explicit MurPtr(T* object) : m_p(object) {}
    MurPtr(const MurPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    MurPtr(MurPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    MurPtr& operator=(MurPtr other) noexcept
    {
        T* old = m_p;
        m_p = other.m_p;
        other.m_p = old;
        return *this;
    }
    ~MurPtr()
    {
        if (m_p)
            m_p->Release();
    }

    /// Raises the invalid-input message ("MurPtr::operator->", "p") when null.
    T* operator->() const
    {
        if (!m_p)
            MurPtrThrowNull();
        return m_p;
    }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    /// Gives the reference up to the caller.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};
