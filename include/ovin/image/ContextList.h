#pragma once

#include <ovin/base/Export.h>

#include <map>
#include <mutex>

namespace Ovin {

class ImageContextImp;

/// The contexts registered with one image, by id. Safe from any thread. Contexts still registered when the list
/// goes are deleted with it.
class OVIN_API ContextList {
public:
    ContextList() = default;
    ContextList(const ContextList&) = delete;
    ContextList& operator=(const ContextList&) = delete;
    ~ContextList();

    /// Registers `context` and gives it its id.
    void add(ImageContextImp* context);
    void remove(unsigned id);

private:
    std::mutex mutex_;
    std::map<unsigned, ImageContextImp*> contexts_;
    unsigned next_ = 0;
};

} // namespace Ovin
