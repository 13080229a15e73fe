#pragma once

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/georef/CorrelationPropertySetIterator.h>

#include "formats/common/FilePath.h"

#include <memory>

namespace InternalFormats {

/// The description of the one frame of such a file: its size, the properties set on it, in the codec's own list,
/// and the side files it writes beside a path.
template <class PropertySet> class OneFrameWriteFileFrame : public Ovin::WriteImageFileFrameInterface {
public:
    void setDimensions(int rows, int columns) override
    {
        height_ = rows;
        width_ = columns;
    }
    void resetProperties() override { properties_ = std::make_unique<PropertySet>(); }

protected:
    /// Takes `sideFiles` (may be null).
    explicit OneFrameWriteFileFrame(CorrelationPropertySetIterator* sideFiles) : sideFiles_(sideFiles) {}

    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<CorrelationPropertySetIterator> sideFiles_;
    std::unique_ptr<PropertySet> properties_ = std::make_unique<PropertySet>();
};

/// Such a frame of a format without palettes.
template <class PropertySet> class PalettelessWriteFileFrame : public OneFrameWriteFileFrame<PropertySet> {
public:
    /// Always throws "Invalid parameter" (type 6).
    void setNumPaletteEntries(int) override { refusePalette(); }
    /// Always throws "Invalid parameter" (type 6).
    void setPaletteEntries(const unsigned char*) override { refusePalette(); }

protected:
    using OneFrameWriteFileFrame<PropertySet>::OneFrameWriteFileFrame;

private:
    [[noreturn]] static void refusePalette()
    {
        throw new Ovin::FormatCodecException(Ovin::AsciiStringBuffer("Invalid parameter"),
                                             Ovin::FormatCodecException::kInvalidParameter);
    }
};

/// A file of at most one frame being written to a path or to a stream. `Frame` takes the side files it writes
/// beside a path (null for a stream).
template <class Frame> class OneFrameWriteFile : public Ovin::WriteImageFileInterface {
public:
    explicit OneFrameWriteFile(const Ovin::ImageFormatCodec& codec) : codec_(&codec) {}
    /// The stream stays the caller's; it is closed once the image is written.
    OneFrameWriteFile(const Ovin::ImageFormatCodec& codec, Ovin::DataStreamInterface* stream)
        : stream_(stream), codec_(&codec)
    {}

    /// Null while no output is named.
    Ovin::WriteImageFileFrameInterface* newWriteImageFileFrameInterface() override
    {
        if (stream_)
            return new Frame(nullptr);
        if (pathOf(file_).empty())
            return nullptr;
        return new Frame(
            new CorrelationPropertySetIterator(CorrelationPropertySetIterator::kWriting, *codec_, file_, nullptr));
    }
    const Ovin::ImageFormatCodec* formatCodec() const override { return codec_; }
    /// Only file-system paths in a folder where a file can be made, and not a folder themselves.
    bool setFileName(const Ovin::FileSpecifier& file) override
    {
        if (file.type() != Ovin::FileSpecifier::kPath || !canWriteAt(pathOf(file)))
            return false;
        file_ = file;
        return true;
    }
    const Ovin::FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    Ovin::FileSpecifier getClosureSetMember(int) const override { return file_; }

protected:
    Ovin::FileSpecifier file_;
    Ovin::DataStreamInterface* stream_ = nullptr;
    const Ovin::ImageFormatCodec* codec_;
    bool written_ = false;
};

} // namespace InternalFormats
