/*
 * Provides an in-memory codec whose answers come from public fields that a test fills in before
 * use. Opening a file leads from the codec to a file, from there to a frame picked by its
 * FrameScript, and on to a row iterator; writing leads to a file and a frame that record what they
 * are given. The objects handed out hold references to the codec's scripts, property lists and
 * logs, so the codec must outlive them. The logs belong to the codec and are shared by all its
 * files, so entries add up over several opens. Objects come from plain new, and the caller owns
 * them.
 */
#pragma once

// A codec whose one file has frames of any layout the test describes, for what the fake codec's gray files
// cannot show: palettes, RGB, packed 16-bit RGB, direct tiles, reduced reads, streams and properties.

#include <ovin/codec/DirectTileReadInterface.h>
#include <ovin/codec/FormatCodecCorrelation.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>

#include "support/FakeCodec.h"

#include <memory>
#include <vector>

namespace Testing {

using namespace Ovin;

// The defaults describe an upright 8-bit gray frame of 6 by 3 pixels without palette, tiles or
// reduced sizes, so a test sets just the fields it is about.
struct FrameScript {
    DataModelAttributes::DataModelType model = DataModelAttributes::kModelGray;
    DataModelAttributes::BitsPerPixel bitsPerPixel = DataModelAttributes::kBits8;
    int bitsUsed = 8;
    DataModelAttributes::DataType dataType = DataModelAttributes::kDataUnsigned;
    DataModelAttributes::BitFields bitFields = DataModelAttributes::kFieldsNone;
    Orientation orientation = kOrientationNormal;
    int paletteEntries = 0;
    int width = 6, height = 3;
    int tileEdge = 0;         ///< a direct-tile frame when above 0
    bool subSampling = false; ///< a frame with reduced resolutions
    int damagedRow = -1;      ///< reading this row of a read, or starting the read for 0, throws; -1 for none
};

/// What the scripted frames were asked.
struct ScriptLog {
    // Stays -1 until a palette is asked for, which tells "not asked" from "asked for 0 entries".
    int paletteEntriesAsked = -1;
    // Sizes in the order they were requested, repeats included.
    std::vector<Size> scaledSizes;
};

// Delegates region and pixel work to a FakeRowIterator and adds two things: a failure at a chosen
// row and a log of the scaled sizes requested.
class ScriptedRows final : public SubSamplingRowIteratorInterface {
public:
    ScriptedRows(int width, int height, int damagedRow, ScriptLog& log)
        : rows_(width, height, 0), damagedRow_(damagedRow), log_(log)
    {}
    int rowBytes() const override { return rows_.rowBytes(); }
    void getRow(DataBuffer* row) override
    {
        // row_ counts from the start of the read, not from the top of the image. With setStart(2,
        // 0) and damagedRow 1, image row 2 is delivered and image row 3 throws.
        if (row_ == damagedRow_)
            damaged();
        rows_.getRow(row);
    }
    bool incrementRowPointer() override
    {
        // Counted before the inner iterator answers, so row_ moves on even when that returns
        // false.
        ++row_;
        return rows_.incrementRowPointer();
    }
    int numRows() const override { return rows_.numRows(); }
    int numColumns() const override { return rows_.numColumns(); }
    void beginReadingRows() override
    {
        // Damage at row 0 shows here already, before the inner iterator is started. A reader
        // therefore meets the exception at the start of the read, while any other row fails in
        // getRow.
        if (damagedRow_ == 0)
            damaged();
        row_ = 0;
        rows_.beginReadingRows();
    }
    void doneReadingRows() override {}
    void setRegionToExtents() override { rows_.setRegionToExtents(); }
    void setStart(int row, int column) override { rows_.setStart(row, column); }
    void getStart(int& row, int& column) const override { rows_.getStart(row, column); }
    void setEnd(int row, int column) override { rows_.setEnd(row, column); }
    void getEnd(int& row, int& column) const override { rows_.getEnd(row, column); }
    // Accepts any size but does not pass it on: numRows, numColumns and the delivered pixels stay
    // those of the unscaled region. Tests look at the logged size, not at scaled pixels.
    bool setScaledSize(const Size& size) override
    {
        log_.scaledSizes.push_back(size);
        return true;
    }
    // Nothing to undo, because setScaledSize changes no state apart from the log.
    void resetScaleFactor() override {}

private:
    // Throws a pointer, so the catcher must delete the exception.
    [[noreturn]] static void damaged()
    {
        throw new FormatCodecException(AsciiStringBuffer("damaged row"), FormatCodecException::kCorruptImageFile);
    }

    FakeRowIterator rows_;
    int damagedRow_;
    int row_ = 0;
    ScriptLog& log_;
};

// Answers the frame queries straight from its script. The script is copied, so later edits to the
// codec's frames do not reach a frame already made; properties and log are references and stay
// shared.
class ScriptedFrame : public ReadImageFileFrameInterface {
public:
    ScriptedFrame(int index, const FrameScript& script, const FormatCodecPropertySetIterator& properties,
                  ScriptLog& log)
        : index_(index), script_(script), properties_(properties), log_(log)
    {}

    // Rows and sub-regions work for any script; the two special methods depend on the script
    // fields that also decide which frame class getFrame creates.
    bool isSupportedAccessMethod(AccessMethod method) const override
    {
        return method == kAccessRows || method == kAccessSubRegion ||
               (method == kAccessDirectTiles && script_.tileEdge > 0) ||
               (method == kAccessReducedRegion && script_.subSampling);
    }
    int index() const override { return index_; }
    void dimensions(int& rows, int& columns) const override
    {
        rows = script_.height;
        columns = script_.width;
    }
    DataModelAttributes::DataModelType dataModel() const override { return script_.model; }
    DataModelAttributes::BitsPerPixel bitsPerPixel() const override { return script_.bitsPerPixel; }
    int bitsUsedPerPixel() const override { return script_.bitsUsed; }
    DataModelAttributes::DataType dataType() const override { return script_.dataType; }
    DataModelAttributes::BitFields bitFields() const override { return script_.bitFields; }
    Orientation dataOrientation() override { return script_.orientation; }
    int numPaletteEntries() override { return script_.paletteEntries; }
    /// Entry i is (i, 2i, 3i).
    void getPaletteEntries(int count, unsigned char* rgb) override
    {
        log_.paletteEntriesAsked = count;
        for (int i = 0; i < count; ++i) {
            rgb[3 * i] = static_cast<unsigned char>(i);
            rgb[3 * i + 1] = static_cast<unsigned char>(2 * i);
            rgb[3 * i + 2] = static_cast<unsigned char>(3 * i);
        }
    }
    // Makes a new iterator per call, so reads do not share a row position; they do share the log.
    RowIteratorInterface* getRowIterator() override
    {
        return new ScriptedRows(script_.width, script_.height, script_.damagedRow, log_);
    }
    bool canProvideTileSize(int, int*) const override { return false; }
    FormatCodecPropertySetIterator* newPropertySetIterator() override
    {
        // The caller gets its own iterator to delete, and the shared list is left as it is.
        return new FormatCodecPropertySetIterator(properties_);
    }
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier identifier) override
    {
        // Searches a local copy because properties_ is const. The copy ends with this method, so a
        // clone is returned, which the caller owns; null means the identifier is not listed.
        FormatCodecPropertySetIterator copy(properties_);
        auto* found = copy.openProperty(identifier);
        return found ? found->clone() : nullptr;
    }
    FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }

protected:
    int index_;
    FrameScript script_;
    // Refers to the list handed in, so entries added there later are seen by frames that already
    // exist.
    const FormatCodecPropertySetIterator& properties_;
    ScriptLog& log_;
};

// Announces a tile edge but delivers no tile: getTileData returns false and leaves the buffer
// untouched. This lets a test see what a reader does when a direct tile read fails.
class TiledFrame final : public ScriptedFrame, public DirectTileReadInterface {
public:
    using ScriptedFrame::ScriptedFrame;
    int getTileSize(int) override { return script_.tileEdge; }
    bool getTileData(unsigned, unsigned, unsigned char*) override { return false; }
};

class ReducingFrame final : public ScriptedFrame, public SubSamplingInterface {
public:
    using ScriptedFrame::ScriptedFrame;
    // Grants exactly the wanted size, whatever the full size is, and reports the same value as the
    // size to read.
    bool getAvailableResolution(const Size&, const Size& wanted, Size& available, Size& readSize) override
    {
        available = readSize = wanted;
        return true;
    }
};

// Copies the file name but refers to the frame list, so numFrames follows changes to that list
// even after opening.
class ScriptedFile final : public ReadImageFileInterface {
public:
    ScriptedFile(const ImageFormatCodec& codec, const FileSpecifier& file, const std::vector<FrameScript>& frames,
                 const FormatCodecPropertySetIterator& properties, ScriptLog& log)
        : codec_(codec), file_(file), frames_(frames), properties_(properties), log_(log)
    {}
    const ImageFormatCodec* formatCodec() const override { return &codec_; }
    const FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 2; }
    // The set has two members: index 1 is the file itself, and any other index gives a default
    // FileSpecifier.
    FileSpecifier getClosureSetMember(int index) const override { return index == 1 ? file_ : FileSpecifier(); }
    int numFrames() const override { return int(frames_.size()); }
    ReadImageFileFrameInterface* getFrame(int index) override
    {
        // Guards the vector access below: with one frame, both -1 and 1 give null.
        if (index < 0 || index >= numFrames())
            return nullptr;
        const FrameScript& script = frames_[std::size_t(index)];
        // Tiles are tested first, so a script with both a tile edge and subSampling becomes a
        // TiledFrame.
        if (script.tileEdge > 0)
            return new TiledFrame(index, script, properties_, log_);
        if (script.subSampling)
            return new ReducingFrame(index, script, properties_, log_);
        return new ScriptedFrame(index, script, properties_, log_);
    }

private:
    const ImageFormatCodec& codec_;
    FileSpecifier file_;
    const std::vector<FrameScript>& frames_;
    const FormatCodecPropertySetIterator& properties_;
    ScriptLog& log_;
};

/// What a scripted writer frame was given.
struct WriterLog {
    int bitsUsed = 0;
    // Also the length that setPaletteEntries relies on, since that call brings a pointer without a
    // count.
    int paletteEntries = 0;
    std::vector<unsigned char> palette;
    // Clones owned by the log, so a test can inspect them after the writer frame is gone.
    std::vector<std::unique_ptr<FormatCodecPropertyInterface>> accepted;
    int resets = 0;
};

// Records bits used, palette and properties in the shared WriterLog and ignores dimensions, model
// and bits per pixel.
class ScriptedWriteFrame final : public WriteImageFileFrameInterface {
public:
    ScriptedWriteFrame(WriterLog& log, const FormatCodecPropertySetIterator& own) : log_(log), own_(own) {}
    void setDimensions(int, int) override {}
    void setDataModel(DataModelAttributes::DataModelType) override {}
    void setBitsPerPixel(int) override {}
    void setBitsUsedPerPixel(int bits) override { log_.bitsUsed = bits; }
    void setNumPaletteEntries(int count) override { log_.paletteEntries = count; }
    void setPaletteEntries(const unsigned char* rgb) override
    {
        // setNumPaletteEntries must come first: with a count of 4 this reads 12 bytes, with 0 it
        // stores an empty palette. The count lives in the log, so one set through an earlier frame
        // still applies.
        log_.palette.assign(rgb, rgb + 3 * log_.paletteEntries);
    }
    FormatCodecPropertySetIterator* newPropertySetIterator() override
    {
        return new FormatCodecPropertySetIterator(own_);
    }
    FormatCodecPropertyInterface* getProperty(PropertyIdentifier) override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }
    /// Takes georeferences and ints; refuses the rest.
    bool setProperty(const FormatCodecPropertyInterface* property) override
    {
        // A null property is refused as well, because dynamic_cast of null gives null for both
        // types.
        if (!dynamic_cast<const FormatCodecCorrelation*>(property) &&
            !dynamic_cast<const FormatCodecIntProperty*>(property))
            return false;
        // Stores a clone, so the caller keeps ownership of the property it passed.
        log_.accepted.emplace_back(property->clone());
        return true;
    }
    void resetProperties() override
    {
        // The counter survives while the accepted list is emptied, so a reset remains visible when
        // new properties are set afterwards.
        ++log_.resets;
        log_.accepted.clear();
    }
    bool requiredPropertiesSet() const override { return true; }

private:
    WriterLog& log_;
    const FormatCodecPropertySetIterator& own_;
};

// A writer that hands out frames once it has a target: from the start when made for a stream,
// otherwise after setFileName.
class ScriptedWriteFile final : public WriteImageFileInterface {
public:
    ScriptedWriteFile(const ImageFormatCodec& codec, WriterLog& log, const FormatCodecPropertySetIterator& own,
                      bool bound)
        : codec_(codec), log_(log), own_(own), bound_(bound)
    {}
    WriteImageFileFrameInterface* newWriteImageFileFrameInterface() override
    {
        // Null while no file name is set; the frames made here share one log.
        return bound_ ? new ScriptedWriteFrame(log_, own_) : nullptr;
    }
    const ImageFormatCodec* formatCodec() const override { return &codec_; }
    bool setFileName(const FileSpecifier& file) override
    {
        file_ = file;
        bound_ = true;
        return true;
    }
    const FileSpecifier& fileName() const override { return file_; }
    int numFilesInClosureSet() const override { return 1; }
    FileSpecifier getClosureSetMember(int) const override { return file_; }
    // Reports success without reading a row from the iterator.
    bool writeImageFileFrame(WriteImageFileFrameInterface*, RowIteratorInterface*) override { return true; }

private:
    const ImageFormatCodec& codec_;
    WriterLog& log_;
    const FormatCodecPropertySetIterator& own_;
    FileSpecifier file_;
    bool bound_;
};

/// Opens any path whose text is "scripted"; reads and writes streams; writes every model.
class ScriptedCodec final : public ImageFormatCodec, public ImageFormatCodecStreamingInterface {
public:
    // Round brackets make one default frame, so an unconfigured codec opens a file with a single
    // gray frame.
    std::vector<FrameScript> frames = std::vector<FrameScript>(1);
    FormatCodecPropertySetIterator properties;    ///< what every read frame reports
    FormatCodecPropertySetIterator writerEntries; ///< what every write frame lists
    // Both logs are mutable because the const open and write methods hand them out as writable
    // references.
    mutable ScriptLog log;
    mutable WriterLog writer;
    // Set to false to make writeImage return null for a stream.
    bool streamWriterMade = true;
    Capability capability = kDecodeAndEncode;
    /// The path it reads, and what it answers of it.
    std::string path = "scripted";
    // Answers other than kNotDecodable also let openImage succeed.
    Decodability answer = kDecodable;
    /// When not empty, opening a file throws a `FormatCodecException` of this text.
    std::string openFailure;

    void getLibVersionInfo(unsigned& major, unsigned& minor, unsigned& revision) const override
    {
        major = minor = revision = 1;
    }
    void getApiVersionInfo(unsigned& major, unsigned& minor) const override
    {
        // Reports the version of the headers it is compiled with, so it agrees with code built
        // against the same headers.
        major = kCodecApiMajorVersion;
        minor = kCodecApiMinorVersion;
    }
    Capability codecCapability() const override { return capability; }
    bool isValidFileName(const FileSpecifier&) const override { return true; }
    DecodabilityType getFormatDecodabilityType() const override { return kFirstPass; }
    int getFormatOrganization() const override { return 0; }
    int getFormatFrameType() const override { return 0; }
    bool isFormatFeature(FormatFeature feature) const override { return feature == kFeatureDataStreams; }
    bool isSupportedProperty(PropertyIdentifier identifier, StringBuffer*) const override
    {
        return identifier == kPropertyAssociation;
    }
    int getNumExtensions() const override { return 0; }
    bool getExtensionText(int, StringBuffer&) const override { return false; }
    bool getFormatName(StringBuffer&) const override { return false; }
    bool getDescriptionText(StringBuffer&) const override { return false; }
    bool getCopyrightText(StringBuffer&) const override { return false; }
    Decodability isDecodableFile(const FileSpecifier& file, FindFileInterface*) const override
    {
        return pathOf(file) == path ? answer : kNotDecodable;
    }
    bool isEncodableImage(const DataModelAttributes&, Size size) const override { return size.width > 0; }
    ReadImageFileInterface* openImage(const FileSpecifier* file) const override
    {
        // Checked before the argument, so a set openFailure throws even for null or another path.
        // Without it, null and unmatched paths give null. Opening from a stream consults neither
        // openFailure nor path.
        if (!openFailure.empty())
            throw new FormatCodecException(AsciiStringBuffer(openFailure.c_str()),
                                           FormatCodecException::kCorruptImageFile);
        return file && isDecodableFile(*file, nullptr) != kNotDecodable ? newFile(*file) : nullptr;
    }
    ReadImageFileInterface* openImage(const FileSpecifier* file, FindFileInterface&) const override
    {
        // The finder is ignored, so both overloads give the same result.
        return openImage(file);
    }
    WriteImageFileInterface* writeImage() const override
    {
        return new ScriptedWriteFile(*this, writer, writerEntries, false);
    }
    ReadImageFileInterface* cloneOpenImage(const ReadImageFileInterface* file) const override
    {
        // Reopens by name, so the path check and openFailure apply again, and the clone has a file
        // object of its own.
        return file ? openImage(&file->fileName()) : nullptr;
    }
    ReadImageFileInterface* openImage(DataStreamInterface* stream) const override
    {
        return stream ? newFile(FileSpecifier()) : nullptr;
    }
    WriteImageFileInterface* writeImage(DataStreamInterface* stream) const override
    {
        // Created as bound, because a stream writer needs no file name before it makes frames.
        return stream && streamWriterMade ? new ScriptedWriteFile(*this, writer, writerEntries, true) : nullptr;
    }

private:
    ReadImageFileInterface* newFile(const FileSpecifier& file) const
    {
        return new ScriptedFile(*this, file, frames, properties, log);
    }
};

} // namespace Testing
