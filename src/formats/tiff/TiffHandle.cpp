#include "formats/tiff/TiffHandle.h"

#include "base/GeoTiffLibrary.h"

#include <ovin/codec/DataStreamInterface.h>

#include <climits>
#include <cstring>

using Ovin::SeekableDataStreamInterface;

namespace {

SeekableDataStreamInterface* streamOf(thandle_t client)
{
    return static_cast<SeekableDataStreamInterface*>(client);
}

} // namespace

std::unique_ptr<TiffHandle> TiffHandle::openFile(const char* path)
{
    if (!path || !*path)
        return nullptr;
    registerGeoTiffTags();
    TIFF* tiff = TIFFOpen(path, "rm");
    if (!tiff)
        return nullptr;
    return std::make_unique<TiffHandle>(tiff);
}

std::unique_ptr<TiffHandle> TiffHandle::openStream(SeekableDataStreamInterface* stream)
{
    if (!stream)
        return nullptr;
    // libtiff reads the header at the current position.
    if (stream->seek(0, SeekableDataStreamInterface::kSeekStart) != 0)
        return nullptr;
    registerGeoTiffTags();
    TIFF* tiff = TIFFClientOpen("TIFF_STREAM", "rm", stream, TiffStreamProcedures::read, TiffStreamProcedures::write,
                                TiffStreamProcedures::seek, TiffStreamProcedures::close, TiffStreamProcedures::size,
                                TiffStreamProcedures::map, TiffStreamProcedures::unmap);
    if (!tiff)
        return nullptr;
    return std::make_unique<TiffHandle>(tiff);
}

std::unique_ptr<TiffHandle> TiffHandle::openDescriptorForWriting(int descriptor, const char* name, bool big)
{
    registerGeoTiffTags();
    TIFF* tiff = TIFFFdOpen(descriptor, name ? name : "", big ? "w8" : "w");
    if (!tiff)
        return nullptr;
    return std::make_unique<TiffHandle>(tiff);
}

TiffHandle::~TiffHandle()
{
    if (tiff_)
        TIFFClose(tiff_);
}

namespace TiffStreamProcedures {

tmsize_t read(thandle_t client, void* buffer, tmsize_t size)
{
    if (size < 0 || size > INT_MAX)
        return -1;
    int got = 0;
    streamOf(client)->read(int(size), static_cast<unsigned char*>(buffer), got);
    return got;
}

tmsize_t write(thandle_t client, void* buffer, tmsize_t size)
{
    if (size < 0 || size > INT_MAX)
        return -1;
    return streamOf(client)->write(int(size), static_cast<const unsigned char*>(buffer)) ? size : -1;
}

toff_t seek(thandle_t client, toff_t offset, int whence)
{
    // Streams move by int: offsets beyond 2 GiB cannot be reached.
    const auto signedOffset = static_cast<long long>(offset);
    if (signedOffset > INT_MAX || signedOffset < INT_MIN)
        return toff_t(-1);
    SeekableDataStreamInterface::SeekBase base = SeekableDataStreamInterface::kSeekStart;
    if (whence == SEEK_CUR)
        base = SeekableDataStreamInterface::kSeekCurrent;
    else if (whence == SEEK_END)
        base = SeekableDataStreamInterface::kSeekEnd;
    const int position = streamOf(client)->seek(int(signedOffset), base);
    return position < 0 ? toff_t(-1) : toff_t(position);
}

int close(thandle_t)
{
    // The stream belongs to the read file, which closes it once no frame uses it.
    return 0;
}

toff_t size(thandle_t client)
{
    SeekableDataStreamInterface* stream = streamOf(client);
    const int here = stream->seek(0, SeekableDataStreamInterface::kSeekCurrent);
    const int end = stream->seek(0, SeekableDataStreamInterface::kSeekEnd);
    if (here >= 0)
        stream->seek(here, SeekableDataStreamInterface::kSeekStart);
    return end < 0 ? 0 : toff_t(end);
}

int map(thandle_t client, void** base, toff_t* bytes)
{
    *base = nullptr;
    *bytes = size(client);
    return 0;
}

void unmap(thandle_t, void*, toff_t) {}

} // namespace TiffStreamProcedures
