#pragma once

// What the fuzz targets share: the host's session, input files and the way a host reads an image.

#include <mur/MurException.h>
#include <ovin/base/OVINException.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ovin {
class ImageFormatCodec;
class RowProviderInterface;
} // namespace Ovin

namespace Fuzz {

/// Images of more pixels than this are read by region only: a damaged size may ask for any amount of work, and
/// the library does it as asked.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 20;

/// Starts the host's session once per process; false when it cannot start.
bool startSession();

/// A file that holds the input while it lives, in a folder of this process, under a name new to the session
/// (images are pooled by name) that ends in `suffix`.
class InputFile {
public:
    InputFile(const char* suffix, const std::uint8_t* data, std::size_t size);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    /// The path of another file beside this one, with the same base name and `suffix`.
    std::string beside(const char* suffix) const;

private:
    std::string path_;
};

/// Runs `body`; the library's own failures, thrown as pointers, are expected and let go.
template <class Body> void tolerated(Body body)
{
    try {
        body();
    } catch (Ovin::OVINException* exception) {
        delete exception;
    } catch (MurException* exception) {
        exception->Release();
    }
}

/// Reads every row of `rows` and deletes it; nothing for null.
void drain(Ovin::RowProviderInterface* rows);

/// Opens the file as a host does, through `codec` (or the session's choice for null), and for a few of its frames
/// queries the size, layout and properties, reads the frame whole, a region of it and a reduced copy.
void readAsHost(const std::string& path, const Ovin::ImageFormatCodec* codec);

} // namespace Fuzz
