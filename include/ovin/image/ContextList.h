#pragma once

#include <ovin/base/Export.h>

#include <functional>
#include <map>
#include <mutex>

namespace Ovin {

class ImageContext;
class ImageContextImp;

/// The contexts registered with one image, by id, and the image's default context. Safe from any thread. Contexts
/// still registered when the list goes are deleted with it, the default one first.
///
/// The flushes run under the list's lock, so that no context is made or deleted while they walk it: a context being
/// deleted on another thread leaves the list only once a flush under way is done with it. Each context keeps its
/// own thread out while it is flushed.
class OVIN_API ContextList {
public:
    ContextList() = default;
    ContextList(const ContextList&) = delete;
    ContextList& operator=(const ContextList&) = delete;
    ~ContextList();

    /// Registers `context` and gives it its id.
    void add(ImageContextImp* context);
    void remove(unsigned id);

    /// The default context, first made by `make`, registered and wrapped, all under the list's lock, so that
    /// threads asking at once get the same one. What `make` throws passes to the caller.
    ImageContext* defaultContext(const std::function<ImageContextImp*()>& make);
    /// Writes back and drops the default context's tile copies, when there is one.
    void flushDefault() const;
    /// Stores what every context open for writing over the image's tiles has changed, and drops their copies. What
    /// a store throws passes to the caller; the contexts not reached keep their copies.
    void flushWriters() const;
    /// Deletes the default context, when there is one; the next `defaultContext` makes a new one.
    void releaseDefault();

private:
    void insert(ImageContextImp* context);

    mutable std::mutex mutex_;
    std::map<unsigned, ImageContextImp*> contexts_;
    ImageContext* default_ = nullptr;
    unsigned next_ = 0;
};

} // namespace Ovin
