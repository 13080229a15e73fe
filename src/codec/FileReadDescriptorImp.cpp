/*
 * Opens an image file or stream through a codec, keeps one frame selected, and describes and
 * delivers its pixels. file_ comes from the codec, frame_ from file_ and dataModel_ from frame_,
 * so they are made in that order. close() drops the file and frame but keeps the specifier and
 * index, from which ensureFrame() reopens on the next query; a stream has no specifier and stays
 * closed. Hard failures are thrown as exception pointers, while setFrame() and the whole-frame
 * read() can also return false or null and leave the reason in cause_.
 */
#include "codec/FileReadDescriptorImp.h"

#include <ovin/base/FileSpecifier.h>
#include <ovin/codec/DirectTileReadInterface.h>
#include <ovin/codec/FileDescriptorException.h>
#include <ovin/codec/FormatCodecPropertyInterface.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/ImageFormatCodec.h>
#include <ovin/codec/ReadImageFileFrameInterface.h>
#include <ovin/codec/ReadImageFileInterface.h>
#include <ovin/codec/RowIteratorInterface.h>
#include <ovin/color/BitonalModel.h>
#include <ovin/color/HighDepthModels.h>
#include <ovin/color/RgbGrayModel.h>
#include <ovin/color/RgbModel.h>
#include <ovin/color/RgbPaletteModel.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ReadRowProviderImp.h>
#include <ovin/session/Internal.h>
#include <ovin/session/OVINSession.h>

#include "base/Cause.h"
#include "codec/CodecCauses.h"
#include "codec/FramelessFile.h"

#include <ovin/codec/FormatCodecException.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

namespace Ovin {

namespace {

// These name the failing operation in the exception's message; what went wrong goes into its
// cause.
constexpr const char* kConstructMessage = "FileReadDescriptorImp::construct";
constexpr const char* kCopyMessage = "FileReadDescriptor::FileReadDescriptor";
constexpr int kPaletteEntries = 256;
constexpr int kBitsUsedFourChannel555 = 16;
constexpr int kBitsUsedThreeChannels = 24;

// Throws a pointer, which is why the handlers below catch OVINException* and can amend the object
// before they pass it on.
[[noreturn]] void fail(const char* message, FileDescriptorException::ExceptionType type, const std::string& cause = {})
{
    throw withCause(new FileDescriptorException(AsciiStringBuffer(message), type), cause);
}

/// Why the system lets nobody read `path` as an image file; empty when it does.
std::string systemRefusal(const std::string& path)
{
    // stat() also succeeds on a file that may not be read, so a trial open() follows. errno is
    // read at once, before another call can replace it.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return systemError(errno);
    if (S_ISDIR(status.st_mode))
        return "this is a folder, not an image file";
    // Without waiting for a writer, should the path name a pipe.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return systemError(errno);
    ::close(descriptor);
    return {};
}

/// The formats of the session's codecs: "TIFF, PNG, JPEG".
std::string sessionFormats()
{
    // Codecs without a common name are left out, and without a session the list is empty.
    std::string names;
    if (OVINSession* session = OVINSession::Session())
        for (int i = 0; i < session->numberOfRegisteredCodecs(); ++i)
            if (const auto* codec = dynamic_cast<const IdentifiedFormatCodec*>(session->getCodecAt(i));
                codec && codec->commonName())
                names += (names.empty() ? "" : ", ") + std::string(codec->commonName());
    return names;
}

/// The fixed texts of the codecs' exceptions, which say nothing of the file at hand; any other text is the
/// codec's own account of it.
constexpr std::string_view kStockTexts[] = {
    "NULL parameter",
    "Invalid Frame Attributes",
    "Could not build DEM",
    "Required Properties Not Set",
    "Invalid RowIterator dimensions",
    "RowIterator-Set Parameters mismatch",
    "DEM does not support multiple frames",
    "Invalid parameter",
    "Invalid bits used per pixel",
    "Invalid Bits Per Pixel",
    "Unsupported data model",
    "Corrupt image file",
    "Unable to read PNG IHDR",
    "Unsupported data model type",
    "Unsupported palette",
};

// Only an exact match counts: "Corrupt image file" is stock, but the same words followed by a
// detail are the codec's own. An empty text counts as stock because it tells no more.
bool isStockText(std::string_view text)
{
    return text.empty() || std::find(std::begin(kStockTexts), std::end(kStockTexts), text) != std::end(kStockTexts);
}

/// "only frame 0", "frames 0 to 3".
std::string framesHeld(int frames)
{
    // Needs at least one frame, since 0 would read "frames 0 to -1"; setFrame() deals with an
    // empty file before it calls this.
    return frames == 1 ? "only frame 0" : "frames 0 to " + std::to_string(frames - 1);
}

/// The fixed tile sizes and their edges.
constexpr std::array<int, 5> kTileEdges = {64, 128, 256, 512, 1024};

} // namespace

// Null without a session, in which case openWith() calls the codec without a finder.
FindFileInterface* FileReadDescriptorImp::sessionFinder()
{
    OVINSession* session = OVINSession::Session();
    return session ? session->findFileInterface() : nullptr;
}

// The frame is released before the file it came from, whatever the order in which the members are
// declared.
FileReadDescriptorImp::~FileReadDescriptorImp()
{
    dataModel_.reset();
    fileSpecifier_.reset();
    frame_.reset();
    file_.reset();
}

void FileReadDescriptorImp::construct(const FileSpecifier& file, FindFileInterface* finder)
{
    if (file.string().isZero())
        fail(kConstructMessage, FileDescriptorException::kInvalidRequest, "no file was named");
    const ImageFormatCodec* codec = nullptr;
    FileReadDescriptor::findImageFileCodec(file, codec);
    // What counts is whether a codec came back, not the verdict that the lookup returned.
    if (!codec) {
        fileSpecifier_ = std::make_unique<FileSpecifier>(file);
        const std::string path = pathText();
        // A missing or forbidden file finds no codec either, and then the system's reason says
        // more than a list of formats.
        std::string why = systemRefusal(path);
        if (why.empty())
            why = "not an image in any format that is read (" + sessionFormats() + ")";
        fail(kConstructMessage, FileDescriptorException::kInvalidRequest, path + ": " + why);
    }
    construct(file, codec, finder);
}

void FileReadDescriptorImp::construct(const FileSpecifier& file, const ImageFormatCodec* codec,
                                      FindFileInterface* finder)
{
    if (file.string().isZero())
        fail(kConstructMessage, FileDescriptorException::kInvalidRequest, "no file was named");
    // Stored before the codec is called, because pathText(), nameIn() and unopenedCause() build
    // their texts from the specifier and the codec.
    fileSpecifier_ = std::make_unique<FileSpecifier>(file);
    codec_ = codec;
    if (!codec)
        fail(kConstructMessage, FileDescriptorException::kCannotOpen, pathText() + ": no codec was given to read it");
    FileSpecifier target;
    int frame = 0;
    openTarget(target, frame);
    openNamed(target, finder ? finder : sessionFinder());
    if (!file_)
        fail(kConstructMessage, FileDescriptorException::kCannotOpen,
             unopenedCause("the " + formatName(codec_) + " codec cannot open it"));
    // A refusal by setFrame() does not fail the construction: the descriptor exists without a
    // frame, and cause_ says why.
    setFrame(frame);
}

void FileReadDescriptorImp::construct(DataStreamInterface* stream, const ImageFormatCodec* codec)
{
    codec_ = codec;
    auto* streaming = dynamic_cast<const ImageFormatCodecStreamingInterface*>(codec);
    // The codec must both claim the feature and have the interface. The cast of a null codec gives
    // null, so the order of the cast and this test does no harm.
    if (!codec || !codec->isFormatFeature(ImageFormatCodec::kFeatureDataStreams) || !streaming)
        fail(kConstructMessage, FileDescriptorException::kNoStreams,
             codec ? "the " + formatName(codec) + " codec cannot read streams"
                   : "no codec was given to read the stream");
    // Set before the codec is called, so that nameIn() speaks of the stream. fileSpecifier_ stays
    // null, which keeps open() from trying to reopen it.
    isStream_ = true;
    try {
        file_.reset(streaming->openImage(stream));
    } catch (OVINException* exception) {
        nameIn(*exception);
        throw;
    }
    if (!file_)
        fail(kConstructMessage, FileDescriptorException::kCannotOpen,
             "the stream is not " + aFormat(codec) + " file that is read");
    setFrame(0);
}

void FileReadDescriptorImp::construct(const FileReadDescriptorImp& other)
{
    if (other.isStream_ || !other.fileSpecifier_)
        fail(kCopyMessage, FileDescriptorException::kInvalidSource, "a descriptor of a stream cannot be copied");
    fileSpecifier_ = std::make_unique<FileSpecifier>(*other.fileSpecifier_);
    codec_ = other.codec_;
    // If `other` is closed, or the codec gives no clone, file_ stays null and setFrame() opens the
    // file by its specifier.
    if (other.file_ && codec_)
        file_.reset(codec_->cloneOpenImage(other.file_.get()));
    setFrame(other.frameIndex_);
}

// Works out what the codec is to open and at which frame. A reference to one file yields that file
// and its frame; anything else yields the specifier itself and frame 0.
void FileReadDescriptorImp::openTarget(FileSpecifier& target, int& frame) const
{
    target = *fileSpecifier_;
    frame = 0;
    OVINSession* session = OVINSession::Session();
    // A reference of several components is the codec's to open whole; its first component alone would be
    // another image.
    if (session && target.type() == FileSpecifier::kReference && session->numComponentsInReference(target) == 1)
        session->extractFileReference(*fileSpecifier_, 0, target, frame);
}

void FileReadDescriptorImp::openWith(const FileSpecifier& target, FindFileInterface* finder)
{
    // The codec runs before reset() takes its result, so an exception leaves file_ unchanged.
    file_.reset(finder ? codec_->openImage(&target, *finder) : codec_->openImage(&target));
}

void FileReadDescriptorImp::openNamed(const FileSpecifier& target, FindFileInterface* finder)
{
    try {
        openWith(target, finder);
    } catch (OVINException* exception) {
        nameIn(*exception);
        throw;
    }
}

// Rewrites the cause so that it names the source once. A cause that is already there is kept and
// gets the path in front unless it starts with it. Without one the message decides: a stock text
// leads to a new probe of the file, a codec's own words are quoted, and an exception of another
// class is not called damage.
void FileReadDescriptorImp::nameIn(OVINException& exception) const
{
    // The codec's cause says what it found; the file it found it in is named here.
    const std::string path = isStream_ ? "the stream" : pathText();
    std::string cause = causeText(exception.getCause());
    const std::string damaged = "a damaged " + formatName(codec_) + " file: ";
    const std::string message = causeText(exception.getMessage());
    const auto* codecException = dynamic_cast<FormatCodecException*>(&exception);
    if (cause.empty() && codecException && isStockText(message) && isStream_) {
        // A stream cannot be probed again to tell the two apart.
        cause = path + ": not " + aFormat(codec_) + " file that is read, or one whose header is damaged";
    } else if (cause.empty() && codecException && isStockText(message)) {
        // unopenedCause() falls back on this text only if its probes find no better reason, so a
        // file that has vanished is not called damaged.
        cause = unopenedCause(damaged + message);
    } else if (cause.empty() && codecException) {
        // The codec's own words, which name the variant it doubts or the header it cannot read, or the damage.
        const int answer =
            isStream_ ? ImageFormatCodec::kDecodable : FileReadDescriptor::isDecodableFile(*fileSpecifier_, codec_);
        const bool named =
            answer == ImageFormatCodec::kRecognisedNotDecodable || answer == ImageFormatCodec::kRecognisedDamaged;
        // A sound file of a kind that the codec does not read is not damaged: the codec's words say which kind.
        const bool unread = codecException->getExceptionType() == FormatCodecException::kUnsupportedDataModel;
        // Words of their own ("a PNG of filter method 1 that no codec reads") stand as they are.
        const bool whole = message.rfind("a ", 0) == 0 || message.rfind("an ", 0) == 0;
        // For /d/a.png this gives the message alone, or "a PNG file " before words about a kind
        // that is not read, or the damage before the rest: "/d/a.png: a damaged PNG file: bad row
        // filter".
        cause = path + ": " +
                (named || (unread && whole) ? message
                                            : (unread ? "a " + formatName(codec_) + " file " : damaged) + message);
    } else if (cause.empty())
        cause = path + ": " + message;
    else if (cause.rfind(path + ": ", 0) != 0)
        cause = path + ": " + cause;
    exception.setCause(AsciiStringBuffer(cause.c_str()));
}

std::string FileReadDescriptorImp::pathText() const
{
    return fileSpecifier_ ? causeText(fileSpecifier_->string()) : std::string();
}

void FileReadDescriptorImp::refuse(std::string cause)
{
    cause_ = std::move(cause);
}

// Tries the explanations from the most to the least specific: the opened file's own, the system's,
// the codec's probe, and last `otherwise`, which is passed without the path because the path is
// added here.
std::string FileReadDescriptorImp::unopenedCause(const std::string& otherwise) const
{
    // A file that opened but holds no frame that is read may say why, as a TIFF of an unread layout does.
    if (const auto* frameless = dynamic_cast<const FramelessFile*>(file_.get()))
        if (std::string why = frameless->whyFrameless(); !why.empty())
            return (isStream_ ? std::string("the stream") : pathText()) + ": " + why;
    if (!fileSpecifier_)
        return "the stream is not " + aFormat(codec_) + " file that is read";
    const std::string path = pathText();
    // Asked before the codec, which might otherwise be quoted as finding the wrong format in a
    // file that is missing or forbidden.
    if (std::string system = systemRefusal(path); !system.empty())
        return path + ": " + system;
    const std::string format = aFormat(codec_);
    // This probes the file anew, so the answer describes its present state. A file that passes the
    // probe gets the caller's own explanation.
    switch (FileReadDescriptor::isDecodableFile(*fileSpecifier_, codec_)) {
    case ImageFormatCodec::kRecognisedDamaged:
        return path + ": a damaged " + formatName(codec_) + " file: its header cannot be read";
    case ImageFormatCodec::kRecognisedNotDecodable:
        return path + ": " + format + " file of a variant that no codec reads";
    case ImageFormatCodec::kNotDecodable: return path + ": not " + format + " file";
    default: return path + ": " + otherwise;
    }
}

// Does nothing when the file is already open or has no specifier to open it by. A codec that
// returns null leaves file_ null without an exception, so callers test it afterwards.
void FileReadDescriptorImp::open()
{
    if (file_ || !fileSpecifier_ || !codec_)
        return;
    FileSpecifier target;
    // Filled by openTarget() but not used here: the selection in frameIndex_ wins over the frame
    // in the reference. After a reference to frame 2 and setFrame(5), closing and reopening
    // returns to frame 5.
    int frame = 0;
    openTarget(target, frame);
    openNamed(target, sessionFinder());
    // An index of -1 means that no frame has been selected yet, and setFrame() will fetch the
    // first one. dataModel_ survived close() and is not made again.
    if (file_ && !frame_ && frameIndex_ != -1) {
        try {
            frame_.reset(file_->getFrame(frameIndex_));
        } catch (OVINException* exception) {
            nameIn(*exception);
            throw;
        }
    }
}

// The frame goes first because it came from the file. frameIndex_, dataModel_ and the specifier
// remain, so a later query resumes at the same frame. Pointers from fileFrameInterface() are no
// longer valid after this.
void FileReadDescriptorImp::close()
{
    frame_.reset();
    file_.reset();
}

// Undoes an earlier close() on demand. It may throw what opening throws, or leave frame_ and file_
// null, so callers test the one they use.
void FileReadDescriptorImp::ensureFrame()
{
    if (!frame_)
        open();
}

void FileReadDescriptorImp::getFileSpecifier(FileSpecifier& file) const
{
    if (fileSpecifier_)
        file = *fileSpecifier_;
}

// Builds the model that describes the frame's pixels. Null means that no model fits, which
// setFrame() turns into a refusal.
std::unique_ptr<DataModel> FileReadDescriptorImp::modelOf(ReadImageFileFrameInterface& frame) const
{
    const int bitsUsed = frame.bitsUsedPerPixel();
    switch (frame.dataModel()) {
    case DataModelAttributes::kModelBitonal: return std::make_unique<BitonalModel>();
    case DataModelAttributes::kModelGray: return std::make_unique<RgbGrayModel>();
    case DataModelAttributes::kModelPalette: {
        // Files may hold indices beyond their palette: every entry exists, and those the file leaves out are
        // opaque black.
        const int count = std::clamp(frame.numPaletteEntries(), 0, kPaletteEntries);
        // Room for all 256 triples, zeroed, whatever the count. With a count of 16 the last entry
        // taken is 15, from bytes 45 to 47, and entries 16 to 255 stay opaque black.
        std::vector<unsigned char> rgb(std::size_t(3 * kPaletteEntries), 0);
        if (count > 0)
            frame.getPaletteEntries(count, rgb.data());
        std::array<RgbColor, kPaletteEntries> table;
        table.fill(RgbColor(0, 0, 0, 255));
        for (int i = 0; i < count; ++i)
            table[i] = RgbColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
        return std::make_unique<RgbPaletteModel>(bitsUsed, count, table.data());
    }
    case DataModelAttributes::kModelRgb:
        // 24 used bits leave no room for opacity; any other number, such as 32, is taken as four
        // channels.
        return std::make_unique<RgbModel>(bitsUsed == kBitsUsedThreeChannels ? RgbModelAttributes::kThreeChannels
                                                                             : RgbModelAttributes::kFourChannels,
                                          DataModelAttributes::kOrderRgba);
    case DataModelAttributes::kModelRgb5b: {
        if (frame.dataType() != DataModelAttributes::kDataBitFields)
            fail(kCopyMessage, FileDescriptorException::kInvalidSource);
        // Three fields of 5 bits fill 15, so 16 used bits mean that the remaining one carries
        // opacity. In 5-6-5 colour takes all 16 bits, hence three channels whatever the count.
        switch (frame.bitFields()) {
        case DataModelAttributes::kFields555:
            return std::make_unique<RgbModel5b>(bitsUsed == kBitsUsedFourChannel555
                                                    ? RgbModelAttributes::kFourChannels
                                                    : RgbModelAttributes::kThreeChannels,
                                                DataModelAttributes::kOrderBgra, DataModelAttributes::kFields555);
        case DataModelAttributes::kFields565:
            return std::make_unique<RgbModel5b>(RgbModelAttributes::kThreeChannels, DataModelAttributes::kOrderBgra,
                                                DataModelAttributes::kFields565);
        default: return nullptr; // no model describes other fields
        }
    }
    default: return std::make_unique<DataModel>(frame.dataType(), frame.bitsPerPixel(), bitsUsed);
    }
}

// Selects a frame, all or nothing: the old selection stands until the new frame and its model both
// exist. False comes with a reason in cause_; an exception from getFrame() passes through with the
// file named in it.
bool FileReadDescriptorImp::setFrame(int index)
{
    ensureFrame();
    cause_.clear();
    // ensureFrame() has already brought this frame back if that was possible, so frame and model
    // are kept as they are.
    if (index == frameIndex_) {
        if (!frame_)
            refuse(unopenedCause("the file cannot be opened again"));
        return frame_ != nullptr;
    }
    if (!file_) {
        refuse(isStream_ ? "the stream was closed, and a stream cannot be opened again"
                         : unopenedCause("the file cannot be opened again"));
        return false;
    }
    std::unique_ptr<ReadImageFileFrameInterface> frame;
    try {
        frame.reset(file_->getFrame(index));
    } catch (OVINException* exception) {
        nameIn(*exception);
        throw;
    }
    if (!frame) {
        // A null frame has two explanations: the file holds no readable frame at all, or the index
        // is out of range, as 7 is in a file of 4, which is answered with "frames 0 to 3".
        const int frames = file_->numFrames();
        const std::string file = isStream_ ? "the stream" : pathText();
        if (frames < 1)
            refuse(unopenedCause(aFormat(codec_) + " file with no frame that is read"));
        else
            refuse(file + ": there is no frame " + std::to_string(index) + ": the file has " + framesHeld(frames));
        return false;
    }
    // The model is made before anything changes, so a frame without one leaves the previous frame selected.
    std::unique_ptr<DataModel> model = modelOf(*frame);
    if (!model) {
        refuse((isStream_ ? std::string("the stream") : pathText()) + ": frame " + std::to_string(index) +
               " is of a pixel layout that is not read");
        return false;
    }
    // These assignments free the previous frame and model, so pointers to them must not be kept
    // across a change of frame.
    frameIndex_ = index;
    frame_ = std::move(frame);
    dataModel_ = std::move(model);
    return true;
}

// Asks the file and not the frame, so it also answers for an open file in which no frame could be
// selected.
int FileReadDescriptorImp::numFrames()
{
    ensureFrame();
    return file_ ? file_->numFrames() : 0;
}

// The order of the tests is the order of preference: a frame that offers both reduced reading and
// direct tiles is reported as reduced. Rows are the fallback, also when nothing could be opened.
FileReadDescriptor::MethodType FileReadDescriptorImp::loadMethod()
{
    ensureFrame();
    if (isStream_)
        return FileReadDescriptor::kMethodStream;
    if (!frame_)
        return FileReadDescriptor::kMethodRows;
    if (dynamic_cast<SubSamplingInterface*>(frame_.get()))
        return FileReadDescriptor::kMethodReduced;
    // A frame that could hand out tiles, but not of this layout, gives rows.
    if (dynamic_cast<DirectTileReadInterface*>(frame_.get()) &&
        frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessDirectTiles))
        return FileReadDescriptor::kMethodDirectTiles;
    return FileReadDescriptor::kMethodRows;
}

// Tiles, regions and reductions are the frame's to answer, and without a frame they are refused.
// Rows are promised in any case, and associations depend on the codec alone.
bool FileReadDescriptorImp::isSupportedAccessMethod(FileReadDescriptor::MethodType method)
{
    ensureFrame();
    switch (method) {
    case FileReadDescriptor::kMethodRows: return true;
    case FileReadDescriptor::kMethodDirectTiles:
        return frame_ && frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessDirectTiles);
    case FileReadDescriptor::kMethodReduced:
        return frame_ && frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessReducedRegion);
    case FileReadDescriptor::kMethodRegion:
        return frame_ && frame_->isSupportedAccessMethod(ReadImageFileFrameInterface::kAccessSubRegion);
    case FileReadDescriptor::kMethodAssociations:
        return codec_ && codec_->isSupportedProperty(kPropertyAssociation, nullptr);
    default: return false;
    }
}

// Uses the enumeration value as an index into kTileEdges and turns the answer back the same way,
// so kTile64 to kTile1024 must follow the table's order. The range test keeps the index inside it.
bool FileReadDescriptorImp::getTileSize(DataModel::TileSize wanted, DataModel::TileSize& provided)
{
    if (wanted < DataModel::kTile64 || wanted > DataModel::kTile1024)
        return false;
    ensureFrame();
    auto* tiles = dynamic_cast<DirectTileReadInterface*>(frame_.get());
    if (!tiles)
        return false;
    // The frame may answer with another edge: asked for 256, at index 2, it may say 128, which
    // gives index 1. An edge that the table lacks, such as 100, gives false with `provided`
    // untouched.
    const int edge = tiles->getTileSize(kTileEdges[wanted]);
    const auto found = std::find(kTileEdges.begin(), kTileEdges.end(), edge);
    if (found == kTileEdges.end())
        return false;
    provided = DataModel::TileSize(found - kTileEdges.begin());
    return true;
}

void FileReadDescriptorImp::getDataSize(Size& size)
{
    ensureFrame();
    // Reset first, so that without a frame the caller gets a default Size and not its old value.
    // dimensions() takes the height before the width.
    size = Size();
    if (frame_)
        frame_->dimensions(size.height, size.width);
}

Orientation FileReadDescriptorImp::dataOrientation()
{
    ensureFrame();
    return frame_ ? frame_->dataOrientation() : kOrientationNormal;
}

// An orientation that delivers columns swaps the sides, so 640 by 480 as stored becomes 480 by
// 640.
void FileReadDescriptorImp::getOrientedSize(Size& size)
{
    getDataSize(size);
    if (deliversColumns(dataOrientation()))
        std::swap(size.width, size.height);
}

FormatCodecPropertySetIterator* FileReadDescriptorImp::newPropertySetIterator()
{
    ensureFrame();
    return frame_ ? frame_->newPropertySetIterator() : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(PropertyIdentifier identifier)
{
    ensureFrame();
    return frame_ ? frame_->getProperty(identifier) : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(const StringBuffer& name)
{
    ensureFrame();
    return frame_ ? frame_->getProperty(name) : nullptr;
}

int FileReadDescriptorImp::numClosureSetFiles()
{
    ensureFrame();
    return file_ ? file_->numFilesInClosureSet() : 0;
}

FileSpecifier FileReadDescriptorImp::getClosureSetFilename(int index)
{
    ensureFrame();
    return file_ ? file_->getClosureSetMember(index) : FileSpecifier();
}

// The frame stays owned by this object, so the pointer is good only until close() or a successful
// change of frame. It is null when no frame could be had.
ReadImageFileFrameInterface* FileReadDescriptorImp::fileFrameInterface()
{
    ensureFrame();
    return frame_.get();
}

namespace {

/// Names the file in the cause of a failure to make its rows: "/d/a.jpg: a damaged JPEG file: Corrupt image file".
void nameRowFailure(OVINException& exception, const std::string& source, const std::string& format)
{
    // Does the work of nameIn() from strings alone and without probing the file, so it needs no
    // descriptor at the time the rows are pulled.
    std::string cause = causeText(exception.getCause());
    if (cause.empty()) {
        const bool damage = dynamic_cast<FormatCodecException*>(&exception) != nullptr;
        cause = source + ": " + (damage ? "a damaged " + format + " file: " : std::string()) +
                causeText(exception.getMessage());
    } else if (cause.rfind(source + ": ", 0) != 0) {
        cause = source + ": " + cause;
    }
    exception.setCause(AsciiStringBuffer(cause.c_str()));
}

/// The rows of a file's frame, whose failures name the file, since a caller may meet them far from the descriptor,
/// as a writer pulls them.
class NamedReadRows final : public ReadRowProviderImp {
public:
    NamedReadRows(RowIteratorInterface* iterator, const DataModel* model, std::string source, std::string format)
        : ReadRowProviderImp(iterator, model), source_(std::move(source)), format_(std::move(format))
    {}
    void getNextRow(DataBuffer& row) override
    {
        try {
            ReadRowProviderImp::getNextRow(row);
        } catch (OVINException* exception) {
            nameRowFailure(*exception, source_, format_);
            throw;
        }
    }

private:
    // Held as copies, so that a failure can still be named after the descriptor has gone.
    const std::string source_;
    const std::string format_;
};

} // namespace

RowProviderInterface* FileReadDescriptorImp::namedRows(RowIteratorInterface* iterator) const
{
    const std::string source = isStream_ ? "the stream" : pathText();
    // The provider's constructor runs outside getNextRow(), so an exception from it has to be
    // named here.
    try {
        return new NamedReadRows(iterator, dataModel_.get(), source, formatName(codec_));
    } catch (OVINException* exception) {
        nameRowFailure(*exception, source, formatName(codec_));
        throw;
    }
}

// Delivers the whole frame. Null comes with a reason that tells a frame without a model, a file
// without a frame and a closed stream apart.
RowProviderInterface* FileReadDescriptorImp::read()
{
    ensureFrame();
    cause_.clear();
    if (!frame_ || !dataModel_) {
        if (isStream_)
            refuse(frame_  ? "the stream's frame has no pixel layout that is read"
                   : file_ ? "the stream holds no frame that is read"
                           : "the stream was closed, and a stream cannot be opened again");
        else
            refuse(frame_ ? pathText() + ": the frame has no pixel layout that is read"
                          : unopenedCause("the file cannot be opened again"));
        return nullptr;
    }
    return namedRows(frame_->getRowIterator());
}

namespace {

// Rows come before columns and both ends are inclusive: 100 wide and 50 high at x 10, y 20 runs
// from row 20, column 10 to row 69, column 109. Each side must be at least 1, or the end would
// precede the start.
void setRegion(SubRegionRowIteratorInterface& rows, const Size& size, const Offset& offset)
{
    rows.setStart(offset.y, offset.x);
    rows.setEnd(offset.y + size.height - 1, offset.x + size.width - 1);
}

} // namespace

RowProviderInterface* FileReadDescriptorImp::read(const Size& size, const Offset& offset)
{
    ensureFrame();
    if (!frame_ || !dataModel_)
        return nullptr;
    // Held by the unique_ptr until the region is set, so the early return frees an iterator that
    // cannot read regions.
    std::unique_ptr<RowIteratorInterface> iterator(frame_->getRowIterator());
    auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(iterator.get());
    if (!region)
        return nullptr;
    setRegion(*region, size, offset);
    return namedRows(iterator.release());
}

RowProviderInterface* FileReadDescriptorImp::read(const Size& size, const Offset& offset, const Size& scaledSize)
{
    ensureFrame();
    if (!frame_ || !dataModel_)
        return nullptr;
    std::unique_ptr<RowIteratorInterface> iterator(frame_->getRowIterator());
    auto* reduced = dynamic_cast<SubSamplingRowIteratorInterface*>(iterator.get());
    // The scaled size is settled before the region. An iterator may refuse it, and the caller then
    // gets null instead of rows of another size.
    if (!reduced || !reduced->setScaledSize(scaledSize))
        return nullptr;
    setRegion(*reduced, size, offset);
    return namedRows(iterator.release());
}

bool FileReadDescriptorImp::getAvailableResolution(const Size& region, const Size& wanted, Size& available,
                                                   Size& readSize)
{
    ensureFrame();
    // Casting a null frame gives null, so an unopened file answers false, like a frame without
    // reduced reading, and both output sizes are left alone.
    auto* levels = dynamic_cast<SubSamplingInterface*>(frame_.get());
    return levels && levels->getAvailableResolution(region, wanted, available, readSize);
}

} // namespace Ovin
