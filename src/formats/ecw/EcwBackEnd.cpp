/*
 * Holds the process-wide pointer to the ECW decoder maker and opens files through it.
 */
#include "formats/ecw/EcwBackEnd.h"

#include <atomic>

namespace Ecw {
namespace {

std::atomic<ReaderMaker> gMaker{nullptr};

} // namespace

ReaderMaker installReaderMaker(ReaderMaker maker)
{
    return gMaker.exchange(maker);
}

std::unique_ptr<InternalFormats::RasterReader> openReader(const std::string& path)
{
    // Loaded once, so that the test and the call below use the same maker even during a concurrent
    // exchange.
    const ReaderMaker maker = gMaker.load();
    std::unique_ptr<InternalFormats::RasterReader> reader = maker ? maker() : nullptr;
    if (!reader || !reader->open(path))
        return nullptr;
    return reader;
}

} // namespace Ecw
