/*
 * Keeps an atomic reference count, and the release that brings it to zero destroys the object
 * through Dispose.
 */
#include <mur/MurDisposable.h>
#include <mur/MurException.h>

long MurDisposable::AddRef()
{
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

long MurDisposable::Release()
{
    // Acquire-release ordering makes the other owners' earlier writes visible to the thread that
    // disposes.
    const long left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        Dispose();
    return left;
}

void MurDisposable::Dispose()
{
    delete this;
}

void MurPtrThrowNull()
{
    throw MurException::CreateMessage(MurInvalidInput, L"MUR_1_INVALID_INPUT_ON_CLASS_FUNCTION", "MurPtr::operator->",
                                      "p");
}
