/*
 * Serves and records images without touching the disk, deriving each answer from the path's text.
 * For reading, control runs from FakeCodec::openImage() through a FakeReadFile and its
 * FakeReadFrame to a FakeRowIterator, which computes pixels on demand. For writing, a
 * FakeWriteFile must be given a name before it hands out frames, and then copies the caller's rows
 * into the codec's list. Files, frames and iterators point back into the codec that made them, so
 * it must outlive them.
 */
#pragma once

// A codec of made-up files, for tests of what speaks to codecs. A path "NAME-WxH.fake" names a decodable file of
// two 8-bit gray frames, W x H and half that, whose pixel (x, y) of frame f is (x + 3y + 17f) mod 256; a path
// ending in "broken.fake" is recognised but damaged; any other is not this codec's. Frames of a path holding
// "reduced" also claim reduced-resolution regions. Written frames are kept in `FakeCodec::written`; `FakeCodec::log`
// counts the rows read, and a path put into its `removed` can no longer be opened or read.

#include <ovin/base/FileSpecifier.h>
#include <ovin/base/StringBuffer.h>
#include <ovin/codec/CodecVersion.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/codec/WriteImageFileFrameInterface.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModelAttributes.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Testing {

using namespace Ovin;

// Reads the specifier's characters up to the first zero byte; a specifier without data gives an
// empty string, which then fails the suffix tests of the codec.
inline std::string pathOf(const FileSpecifier& file)
{
    const StringBuffer& path = file.string();
    return path.data() ? std::string(reinterpret_cast<const char*>(path.data())) : std::string();
}

// The cast keeps the low eight bits: pixel (100, 60) of frame 1 is 100 + 180 + 17 = 297, stored as
// 41.
inline unsigned char fakePixel(int x, int y, int frame)
{
    return static_cast<unsigned char>(x + 3 * y + 17 * frame);
}

/// What the fake codec's files tell the tests: rows read, and paths that went away. `reading`, when set, is called
/// with the path whenever rows of a frame are asked for, so that a test can hold a reader up; when it answers false
/// the rows cannot be read.
struct FakeFileLog {
    // Atomic so that iterators running on several threads can count together. The two fields below
    // have no such protection and should be set before other threads start to read.
    std::atomic<int> rowsRead{0};
    std::set<std::string> removed;
    // Called from FakeReadFrame::getRowIterator(), once for each iterator asked for and not for
    // each row, on the thread that asks. Blocking inside it therefore stops a reader before its
    // first row.
    std::function<bool(const std::string& path)> reading;
};

/// Rows of a region of a fake frame.
class FakeRowIterator final : public SubRegionRowIteratorInterface {
public:
    // Width and height must be at least 1, because clamped() needs a range that is not empty. A
    // null log turns the counting off.
    FakeRowIterator(int width, int height, int frame, FakeFileLog* log = nullptr)
        : width_(width), height_(height), frame_(frame), log_(log)
    {
        // Needs width_ and height_ already set, since the bounds are clamped against them.
        setRegionToExtents();
    }

    int rowBytes() const override { return numColumns(); }
    // Computes the current row from its place in the whole frame, so a sub-region shows the same
    // values as the full image there. With a region starting at column 5, row 2, the second row
    // begins with pixel (5, 3), which is 5 + 9 = 14 in frame 0. Each call counts as a row read,
    // even for a row fetched before.
    void getRow(DataBuffer* row) override
    {
        if (log_)
            ++log_->rowsRead;
        // Stops at the shorter of region and buffer, so a small buffer receives the left part of
        // the row.
        for (int x = 0; x < numColumns() && x < row->numBytes(); ++x)
            row->dataPtr()[x] = fakePixel(start_.width + x, start_.height + row_, frame_);
    }
    // Answers whether another row follows, so it is false after the last one: for three rows the
    // answers are true, true, false. FakeWriteFile::writeImageFileFrame() has to tell that false
    // from a request to stop.
    bool incrementRowPointer() override { return ++row_ < numRows(); }
    // Start and end both belong to the region, hence the + 1: rows 2 to 4 are three rows.
    int numRows() const override { return end_.height - start_.height + 1; }
    int numColumns() const override { return end_.width - start_.width + 1; }
    // Goes back to the first row of the region. setStart() and setEnd() leave the row pointer
    // alone, so call this after moving the region.
    void beginReadingRows() override { row_ = 0; }
    void doneReadingRows() override {}
    void setRegionToExtents() override
    {
        setStart(0, 0);
        setEnd(height_ - 1, width_ - 1);
    }
    void setStart(int row, int column) override { start_ = clamped(row, column); }
    void getStart(int& row, int& column) const override
    {
        row = start_.height;
        column = start_.width;
    }
    void setEnd(int row, int column) override { end_ = clamped(row, column); }
    void getEnd(int& row, int& column) const override
    {
        row = end_.height;
        column = end_.width;
    }

private:
    // Takes (row, column) but returns a Size, which holds the column as width and the row as
    // height. Values outside the frame move to its nearest edge: (99, -4) in a frame 8 wide and 6
    // high becomes column 0, row 5.
    Size clamped(int row, int column) const
    {
        return Size(std::clamp(column, 0, width_ - 1), std::clamp(row, 0, height_ - 1));
    }

    int width_, height_, frame_;
    FakeFileLog* log_;
    Size start_, end_; // (column, row)
    int row_ = 0;
};

class FakeReadFrame final : public ReadImageFileFrameInterface {
public:
    // The path is what the frame looks up in the log. Without a log neither removal nor the hook
    // applies.
    FakeReadFrame(int index, int width, int height, FakeFileLog* log = nullptr, std::string path = {})
        : index_(index), width_(width), height_(height), log_(log), path_(std::move(path))
    {}

    // The word is searched for in the whole path, so a folder name containing it counts too.
    bool isSupportedAccessMethod(AccessMethod method) const override
    {
        return method == kAccessRows || method == kAccessSubRegion ||
               (method == kAccessReducedRegion && path_.find("reduced") != std::string::npos);
    }
    int index() const override { return index_; }
    // Rows come first here, the reverse of the constructor's width and height.
    void dimensions(int& rows, int& columns) const override
    {
        rows = height_;
        columns = width_;
    }
    DataModelAttributes::DataModelType dataModel() const override { return DataModelAttributes::kModelGray; }
    DataModelAttributes::BitsPerPixel bitsPerPixel() const override { return DataModelAttributes::kBits8; }
    int bitsUsedPerPixel() const override { return 8; }
    DataModelAttributes::DataType dataType() const override { return DataModelAttributes::kDataUnsigned; }
    DataModelAttributes::BitFields bitFields() const override { return DataModelAttributes::kFieldsNone; }
    Orientation dataOrientation() override { return kOrientationNormal; }
    int numPaletteEntries() override { return 0; }
    void getPaletteEntries(int, unsigned char*) override {}
    /// Null once the file went away.
    RowIteratorInterface* getRowIterator() override
    {
        // Looked up at each call, so a path removed after the file was opened still stops later
        // reads. It is tested before the hook, which is therefore not called for a removed path.
        if (log_ && log_->removed.count(path_))
            return nullptr;
        if (log_ && log_->reading && !log_->reading(path_))
            return nullptr;
        // The frame does not keep the pointer, so the caller has to delete it. The iterator copies
        // the sizes and holds the log's address, and so does not depend on this frame staying
        // alive.
        return new FakeRowIterator(width_, height_, index_, log_);
    }
    bool canProvideTileSize(int, int*) const override { return false; }
    FormatCodecPropertySetIterator* newPropertySetIterator() override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier) override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }

private:
    int index_, width_, height_;
    FakeFileLog* log_;
    std::string path_;
};

class FakeReadFile final : public ReadImageFileInterface {
public:
    FakeReadFile(const ImageFormatCodec& codec, const FileSpecifier& file, int width, int height,
                 FakeFileLog* log = nullptr)
        : codec_(codec), file_(file), width_(width), height_(height), log_(log)
    {}

    const ImageFormatCodec* formatCodec() const override { return &codec_; }
    const FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    FileSpecifier getClosureSetMember(int index) const override { return index == 0 ? file_ : FileSpecifier(); }
    int numFrames() const override { return 2; }
    ReadImageFileFrameInterface* getFrame(int index) override
    {
        // An index outside 0 and 1 gives null.
        if (index < 0 || index >= numFrames())
            return nullptr;
        // Shifting by the index halves the size for frame 1, rounded down, and the maximum keeps
        // it from vanishing: a 101 x 1 file has a second frame of 50 x 1.
        return new FakeReadFrame(index, std::max(1, width_ >> index), std::max(1, height_ >> index), log_,
                                 pathOf(file_));
    }

private:
    const ImageFormatCodec& codec_;
    FileSpecifier file_;
    int width_, height_;
    FakeFileLog* log_;
};

/// What a fake writer received for one frame.
struct FakeWrittenFrame {
    // Empty in the frame object a caller fills in; writeImageFileFrame() sets it from the file
    // name when the rows are stored.
    std::string path;
    int width = 0, height = 0;
    DataModelAttributes::DataModelType model = DataModelAttributes::kModelData;
    int bitsPerPixel = 0;
    // One entry per row received, each rowBytes() long and stored as it came. A write that was
    // stopped leaves fewer entries than `height`.
    std::vector<std::vector<unsigned char>> rows;
};

class FakeWriteFrame final : public WriteImageFileFrameInterface {
public:
    // Takes rows before columns. The values are recorded as told and not compared with the rows
    // that arrive later.
    void setDimensions(int rows, int columns) override
    {
        frame.height = rows;
        frame.width = columns;
    }
    void setDataModel(DataModelAttributes::DataModelType model) override { frame.model = model; }
    void setBitsPerPixel(int bits) override { frame.bitsPerPixel = bits; }
    void setBitsUsedPerPixel(int) override {}
    void setNumPaletteEntries(int) override {}
    void setPaletteEntries(const unsigned char*) override {}
    FormatCodecPropertySetIterator* newPropertySetIterator() override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier) override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }
    bool setProperty(const FormatCodecPropertyInterface*) override { return false; }
    void resetProperties() override {}
    bool requiredPropertiesSet() const override { return true; }

    // Public because FakeWriteFile::writeImageFileFrame() copies it as the start of its record.
    FakeWrittenFrame frame;
};

class FakeWriteFile final : public WriteImageFileInterface {
public:
    // Holds a reference to the codec's list, so frames from several writers of one codec gather
    // there in the order written.
    FakeWriteFile(const ImageFormatCodec& codec, std::vector<FakeWrittenFrame>& written)
        : codec_(codec), written_(written)
    {}

    WriteImageFileFrameInterface* newWriteImageFileFrameInterface() override
    {
        // The type test passes once setFileName() has stored a name, since the codec accepts path
        // specifiers alone.
        return file_.type() == FileSpecifier::kPath ? new FakeWriteFrame : nullptr;
    }
    const ImageFormatCodec* formatCodec() const override { return &codec_; }
    // A refused name leaves the previous one in place.
    bool setFileName(const FileSpecifier& file) override
    {
        if (!codec_.isValidFileName(file))
            return false;
        file_ = file;
        return true;
    }
    const FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    FileSpecifier getClosureSetMember(int index) const override { return index == 0 ? file_ : FileSpecifier(); }
    /// Stops where `incrementRowPointer()` asks to, and then answers false.
    bool writeImageFileFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) override
    {
        // The cast turns a null frame, or one of another codec, into null, and the call then fails
        // before a row is read or anything is recorded.
        auto* fake = dynamic_cast<FakeWriteFrame*>(frame);
        if (!fake || !rows)
            return false;
        // Works on a copy, so the caller's frame stays unchanged and can be written again.
        FakeWrittenFrame result = fake->frame;
        result.path = pathOf(file_);
        // At least one byte, so that a row width of zero does not ask for an empty buffer.
        DataBuffer row(std::max(1, rows->rowBytes()));
        rows->beginReadingRows();
        bool complete = true;
        for (int y = 0; y < rows->numRows() && complete; ++y) {
            rows->getRow(&row);
            result.rows.emplace_back(row.dataPtr(), row.dataPtr() + rows->rowBytes());
            // A false answer on the last row is the normal end and must not count as a stop. With
            // three rows, false at y = 2 still completes because 2 + 1 = 3, while false at y = 0
            // ends the loop after one row.
            complete = rows->incrementRowPointer() || y + 1 == rows->numRows();
        }
        rows->doneReadingRows();
        // An interrupted frame is recorded too, so a test can see how far the writing got.
        written_.push_back(std::move(result));
        return complete;
    }

private:
    const ImageFormatCodec& codec_;
    std::vector<FakeWrittenFrame>& written_;
    FileSpecifier file_;
};

class FakeCodec final : public ImageFormatCodec {
public:
    static constexpr const char* kVersion = ",6,0,1,2,103,22,FakeFormatCodec,OVINTHEBUILD";

    void getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const override
    {
        codecVersionFromText(kVersion, major, minor, revision);
    }
    void getApiVersionInfo(unsigned& major, unsigned& minor) const override
    {
        major = kCodecApiMajorVersion;
        minor = kCodecApiMinorVersion;
    }
    Capability codecCapability() const override { return kDecodeAndEncode; }
    // Judges the name alone; the suffix is matched with its case.
    bool isValidFileName(const FileSpecifier& file) const override
    {
        return file.type() == FileSpecifier::kPath && pathOf(file).ends_with(".fake");
    }
    DecodabilityType getFormatDecodabilityType() const override { return kFirstPass; }
    int getFormatOrganization() const override { return 0; }
    int getFormatFrameType() const override { return 0; }
    bool isFormatFeature(FormatFeature feature) const override { return feature == kFeature0; }
    bool isSupportedProperty(PropertyIdentifier, StringBuffer*) const override { return false; }
    int getNumExtensions() const override { return 1; }
    bool getExtensionText(int index, StringBuffer& text) const override
    {
        if (index != 0)
            return false;
        text = AsciiStringBuffer("fake");
        return true;
    }
    bool getFormatName(StringBuffer& text) const override
    {
        text = AsciiStringBuffer("Fake");
        return true;
    }
    bool getDescriptionText(StringBuffer& text) const override { return getFormatName(text); }
    bool getCopyrightText(StringBuffer& text) const override { return getFormatName(text); }
    // Classifies by name without consulting `log.removed`: a removed path still counts as
    // decodable, and the refusal comes from openImage().
    Decodability isDecodableFile(const FileSpecifier& file, FindFileInterface*) const override
    {
        int width = 0, height = 0;
        if (!isValidFileName(file))
            return kNotDecodable;
        // Must come before the size is parsed. A name such as "a-8x8broken.fake" yields a valid 8
        // x 8, because sscanf stops after the second number, and would otherwise be decodable.
        if (pathOf(file).ends_with("broken.fake"))
            return kRecognisedDamaged;
        return sizeOf(file, width, height) ? kDecodable : kRecognisedNotDecodable;
    }
    // Asks for the gray model and a size that is not empty; the bit depth is not looked at.
    bool isEncodableImage(const DataModelAttributes& model, Size size) const override
    {
        return model.dataModelType() == DataModelAttributes::kModelGray && size.width > 0 && size.height > 0;
    }
    ReadImageFileInterface* openImage(const FileSpecifier* file) const override
    {
        int width = 0, height = 0;
        // isDecodableFile() keeps the size it parsed to itself, so sizeOf() runs again here to
        // fill in width and height.
        if (!file || isDecodableFile(*file, nullptr) != kDecodable || !sizeOf(*file, width, height) ||
            log.removed.count(pathOf(*file)))
            return nullptr;
        return new FakeReadFile(*this, *file, width, height, &log);
    }
    ReadImageFileInterface* openImage(const FileSpecifier* file, FindFileInterface&) const override
    {
        return openImage(file);
    }
    WriteImageFileInterface* writeImage() const override { return new FakeWriteFile(*this, written); }
    // Opens the file anew by its name, so cloning fails once the path has been removed, even while
    // the original is still open.
    ReadImageFileInterface* cloneOpenImage(const ReadImageFileInterface* file) const override
    {
        return file ? openImage(&file->fileName()) : nullptr;
    }

    // Mutable, like the log, because the const methods writeImage() and openImage() hand out
    // access to them.
    mutable std::vector<FakeWrittenFrame> written;
    mutable FakeFileLog log;

private:
    // Parses after the last dash, so "a-b-64x48.fake" gives 64 and 48 and the suffix is ignored. A
    // missing dash, a missing number or a zero fails; the outputs may have been written by then,
    // so use them after a true answer.
    static bool sizeOf(const FileSpecifier& file, int& width, int& height)
    {
        const std::string path = pathOf(file);
        const auto dash = path.rfind('-');
        return dash != std::string::npos && std::sscanf(path.c_str() + dash + 1, "%dx%d", &width, &height) == 2 &&
               width > 0 && height > 0;
    }
};

} // namespace Testing
