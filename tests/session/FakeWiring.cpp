/*
 * Supplies the test program's sessionWiring, which returns whatever wiring a live WiredSession has
 * installed, or null. A session started under the guard gets its pager from FakeWiring, and the
 * pager writes to a log that outlives it.
 */
#include "FakeWiring.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/session/OVINSession.h>

namespace {

Ovin::SessionWiringInterface* installed = nullptr;

} // namespace

// The test program's own wiring takes the place of the library's.
Ovin::SessionWiringInterface* Ovin::sessionWiring()
{
    return installed;
}

namespace Testing {

bool FakePager::addVolume(const Ovin::FileSpecifier& file, long long limit, int& index)
{
    // A file /tmp/swap with limit 1048576 is logged as "/tmp/swap 1048576".
    log_.volumes.push_back(reinterpret_cast<const char*>(file.string().data()) + (" " + std::to_string(limit)));
    index = static_cast<int>(log_.volumes.size()) - 1;
    return true;
}

Ovin::SessionPagerInterface* FakeWiring::newSwapPager(const Ovin::FileSpecifier& pageFile, long long limit)
{
    // Zero is a real failure code, so the test is for negative values.
    if (failWithCode >= 0)
        Ovin::OVINSession::throwPageFileFailure(failWithCode);
    auto made = std::make_unique<FakePager>(pager);
    int index = 0;
    made->addVolume(pageFile, limit, index);
    return made.release();
}

WiredSession::WiredSession(FakeWiring& wiring)
{
    installed = &wiring;
}

WiredSession::~WiredSession()
{
    deleteOVINSession();
    installed = nullptr;
}

} // namespace Testing
