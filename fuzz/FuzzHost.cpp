/*
 * Feeds an input to the library through a temporary file and reads it back along several paths,
 * throwing the pixels away, since only the library's behaviour on the way matters. A read opens
 * the descriptor, then for each of the first few frames queries properties and pulls rows whole,
 * by region and scaled. Each stage runs in its own `tolerated`, so a library exception ends that
 * stage alone. The folder, the file counter and the session's start are function-local statics,
 * made on first use and kept for the process.
 */
#include "FuzzHost.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FileReadDescriptor.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecPropertyInterface.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/image/Image.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/RowProviderInterface.h>
#include <ovin/transform/Resampler.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace Fuzz {

using namespace Ovin;

namespace {

/// The process's own folder for input files, removed at exit.
const std::string& folder()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        // `mkdtemp` replaces the six X's in place, so after the call `pattern` holds the real
        // folder name.
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/ovin-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        // `atexit` takes a plain function pointer, so the lambda can't capture and reads the name
        // from a static. That static is constructed before the handler is registered, hence
        // destroyed after it runs. `rmdir` removes only an empty folder, which relies on each
        // `InputFile` having unlinked its file.
        static const std::string removed = pattern;
        std::atexit([] { ::rmdir(removed.c_str()); });
        return pattern;
    }();
    return path;
}

FileSpecifier pathOf(const std::string& path)
{
    return FileSpecifier(AsciiStringBuffer(path.c_str()), FileSpecifier::kPath);
}

void queryProperties(const FileReadDescriptor& descriptor)
{
    std::unique_ptr<FormatCodecPropertySetIterator> properties(descriptor.newPropertySetIterator());
    if (properties) {
        for (properties->start(); !properties->endOfList(); properties->step()) {
            FormatCodecPropertyInterface* property = properties->openProperty();
            if (property == nullptr)
                continue;
            (void)property->getName().numDataBytes();
            std::unique_ptr<FormatCodecPropertyInterface> copy(property->clone());
            properties->closeProperty();
        }
    }
    std::unique_ptr<FormatCodecPropertyInterface> property(descriptor.getProperty(kPropertyCorrelation));
    if (auto* correlation = dynamic_cast<FormatCodecCorrelation*>(property.get()); correlation != nullptr) {
        Point3d origin;
        Vector2d scale;
        double rotation = 0;
        (void)correlation->isValid();
        correlation->getInsertionPoint(origin);
        correlation->getScale(scale);
        correlation->getRotation(rotation);
    }
}

/// A region in the middle of the frame through the session's pooled image, as a host pans over it.
void readRegion(FileReadDescriptor& descriptor, Size size)
{
    Image* image = MurOvinSession::GetImage(&descriptor);
    if (image == nullptr)
        return;
    // A failed read is caught here, so the pooled image is still released below.
    tolerated([&] {
        const Size region(std::min(size.width, 67), std::min(size.height, 43));
        // Centres the region: a 100 by 50 frame gives 67 by 43 at (16, 3), while a frame smaller
        // than that is read whole from (0, 0).
        const Offset at((size.width - region.width) / 2, (size.height - region.height) / 2);
        drain(image->read(region, at, descriptor.dataOrientation()));
    });
    MurOvinSession::ReleaseImage(image, true);
}

void readFrame(FileReadDescriptor& descriptor)
{
    Size size;
    descriptor.getOrientedSize(size);
    if (descriptor.dataModel() == nullptr || size.width <= 0 || size.height <= 0)
        return;
    queryProperties(descriptor);
    // Widened before multiplying, as 65536 by 65536 would overflow an int.
    const bool small = std::int64_t{size.width} * size.height <= kMaxPixels;
    if (small)
        tolerated([&] { drain(descriptor.read()); });
    tolerated([&] { readRegion(descriptor, size); });
    if (small)
        tolerated([&] {
            const double scale = 0.3;
            drain(descriptor.scaledRead(scale, Resample::kTriangle));
        });
}

} // namespace

bool startSession()
{
    // A failed start is remembered too: later calls answer false without trying again.
    static const bool started = [] {
        try {
            MurOvinSession::InitializeOvinSession();
            return true;
        } catch (MurException* exception) {
            std::fprintf(stderr, "the session does not start: %ls\n", exception->GetMessage());
            exception->Release();
        } catch (OVINException* exception) {
            std::fprintf(stderr, "the session does not start\n");
            delete exception;
        }
        return false;
    }();
    return started;
}

InputFile::InputFile(const char* suffix, const std::uint8_t* data, std::size_t size)
{
    static unsigned long counter = 0;
    path_ = folder() + "/input-" + std::to_string(++counter) + suffix;
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    // An empty input skips `fwrite` and leaves an empty file. Failing to store the input aborts,
    // because a run on a partial file would test something else.
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path_.c_str());
        std::abort();
    }
}

InputFile::~InputFile()
{
    ::unlink(path_.c_str());
}

std::string InputFile::beside(const char* suffix) const
{
    // Swaps the part from the last dot on: `input-7.tif` with `.tfw` gives `input-7.tfw`.
    return path_.substr(0, path_.rfind('.')) + suffix;
}

void drain(RowProviderInterface* rowsIn)
{
    // Owns the rows from here, so they are deleted even when `getNextRow` throws.
    std::unique_ptr<RowProviderInterface> rows(rowsIn);
    if (!rows)
        return;
    DataBuffer row(rows->bytesPerRow());
    while (rows->rowsRemaining() > 0)
        rows->getNextRow(row);
}

void readAsHost(const std::string& path, const ImageFormatCodec* codec)
{
    tolerated([&] {
        std::unique_ptr<FileReadDescriptor> descriptor = codec != nullptr
                                                             ? std::make_unique<FileReadDescriptor>(pathOf(path), codec)
                                                             : std::make_unique<FileReadDescriptor>(pathOf(path));
        // At most three frames, however many a damaged header claims; zero or fewer reads none.
        const int frames = std::min(descriptor->numFrames(), 3);
        for (int frame = 0; frame < frames; ++frame)
            tolerated([&] {
                if (descriptor->setFrame(frame))
                    readFrame(*descriptor);
            });
    });
}

} // namespace Fuzz
