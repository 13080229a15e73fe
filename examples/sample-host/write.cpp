#include "write.h"

#include "frame.h"
#include "georeference.h"
#include "host.h"

#include <ovin/codec/FileWriteDescriptor.h>
#include <ovin/codec/FormatCodecException.h>
#include <ovin/codec/FormatCodecImageProperties.h>
#include <ovin/codec/FormatCodecPropertySets.h>
#include <ovin/codec/FormatCodecValueProperties.h>
#include <ovin/codec/WriteImageFileInterface.h>
#include <ovin/host/MurOvinSession.h>
#include <ovin/pixel/DataBuffer.h>
#include <ovin/pixel/DataModel.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/session/OVINSettingsInterface.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace SampleHost {

void writeRaw(RowProviderInterface& rows)
{
    Size size = rows.size();
    std::printf("%d %d %d\n", size.width, size.height, DataModel::bitsPerPixel(rows.dataModel()->bitsPerPixel()));
    DataBuffer row(rows.bytesPerRow());
    // Rows come padded to whole words; only the bytes that hold pixels are written, and the bits of the last byte
    // past the last pixel, which nothing set, are written as 0.
    const size_t bits = static_cast<size_t>(size.width) * DataModel::bitsPerPixel(rows.dataModel()->bitsPerPixel());
    const size_t bytes = (bits + 7) / 8;
    const auto lastByteMask = static_cast<unsigned char>(bits % 8 == 0 ? 0xff : 0xff << (8 - bits % 8));
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        if (bytes > 0)
            row.dataPtr()[bytes - 1] &= lastByteMask;
        if (std::fwrite(row.dataPtr(), 1, bytes, stdout) != bytes)
            throw Failure{"-", "standard output cannot be written"};
    }
    if (std::fflush(stdout) != 0)
        throw Failure{"-", "standard output cannot be written"};
}

namespace {

/// Removes what a failed write left at `path`; a device, pipe or link named as the output stays where it is.
void removeRegularFile(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        ::unlink(path.c_str());
}

/// Offers the writer every property of the source but its georeferences, which `placeGeoreference` moves, its
/// no-data value, which `carryOver` gives, and its compression, which is the source's own: the written file keeps the
/// codec's. A property the writer refuses is left at the writer's default.
void copyProperties(FileWriteDescriptor& writer, const FileReadDescriptor& source)
{
    std::unique_ptr<FormatCodecPropertySetIterator> properties(source.newPropertySetIterator());
    if (!properties)
        return;
    for (properties->start(); !properties->endOfList(); properties->step()) {
        const FormatCodecPropertyInterface* property = properties->openProperty();
        if (property != nullptr && property->getIdentifier() != kPropertyCorrelation &&
            property->getIdentifier() != kPropertyCorrelationSet && property->getIdentifier() != kPropertyCompression &&
            property->getIdentifier() != kPropertyVoidData &&
            dynamic_cast<const FormatCodecCorrelation*>(property) == nullptr)
            (void)writer.setProperty(property);
        properties->closeProperty();
    }
}

/// The folder that holds the file `path` names.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/// The system's reason, where one shows, why writing to `out` failed: `error` is errno after the write.
std::string systemReason(const std::string& out, int error)
{
    struct statvfs disk {};
    if (error == ENOSPC || (::statvfs(folderOf(out).c_str(), &disk) == 0 && disk.f_bavail == 0))
        return std::strerror(ENOSPC);
    switch (error) {
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS: return std::strerror(error);
    default: return {};
    }
}

/// Whether making the rows that a writer pulls failed, and why: that is the input's failure, not the output's.
struct InputFailure {
    bool failed = false;
    std::string reason;
};

/// Passes the rows through to a writer, noting in `failure` when making them fails. Takes the rows over.
class InputRows final : public ImageFilter {
public:
    InputRows(RowProviderInterface* rows, InputFailure& failure) : failure_(failure)
    {
        connectInput(rows);
        init(rows->size());
    }
    void getNextRow(DataBuffer& row) override
    {
        try {
            input(0)->getNextRow(row);
        } catch (OVINException* exception) {
            // A codec that fails while it decodes found the file damaged; other failures, such as swap files
            // that cannot be written, say what they are.
            const std::string message = text(exception->getMessage());
            const std::string cause = text(exception->getCause());
            failure_.failed = true;
            if (!cause.empty())
                failure_.reason = cause;
            else if (dynamic_cast<FormatCodecException*>(exception) != nullptr)
                failure_.reason = "the image is damaged" + (message.empty() ? std::string() : ": " + message);
            else
                failure_.reason = message.empty() ? "the image cannot be read" : message;
            throw;
        }
    }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }

private:
    InputFailure& failure_;
};

/// Shows a write's progress on standard error as a line of percentages that ends at 100%; on a terminal the
/// line is drawn again in place at each step.
class ProgressLine final : public ProgressCallbackInterface {
public:
    ProgressLine(int rows, bool terminal) : rows_(rows), terminal_(terminal) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() override
    {
        if (shown_ >= 0 && shown_ < 100)
            std::fputc('\n', stderr);
    }
    bool reportProgress(int done, int total) override
    {
        // Other work, such as tiles loaded on the way, reports through the same callback with a total of its own.
        if (total == rows_ && done >= 0)
            show(done >= total ? 100 : static_cast<int>(100LL * done / total));
        return true;
    }
    /// The write is complete.
    void finish() { show(100); }

private:
    void show(int percent)
    {
        if (percent <= shown_)
            return;
        if (terminal_) {
            std::fprintf(stderr, "\r%3d%%", percent);
        } else {
            for (; next_ <= percent; next_ += 10)
                std::fprintf(stderr, next_ == 0 ? "%d%%" : " %d%%", next_);
        }
        shown_ = percent;
        if (percent == 100)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    const int rows_;
    const bool terminal_;
    int shown_ = -1;
    int next_ = 0;
};

/// Registers `line` as the session's progress callback for as long as it lives.
class ProgressShown {
public:
    explicit ProgressShown(ProgressLine* line)
        : session_(line != nullptr ? MurOvinSession::GetOvinSession() : nullptr),
          before_(session_ != nullptr ? session_->registerProgressCallback(line) : nullptr)
    {}
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;
    ~ProgressShown()
    {
        if (session_ != nullptr)
            session_->registerProgressCallback(before_);
    }

private:
    OVINSettingsInterface* session_;
    ProgressCallbackInterface* before_;
};

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

/// The codec that writes `out`, chosen by its extension; a failure when none does.
ImageFormatCodec* codecFor(const std::string& out)
{
    ImageFormatCodec* codec = guarded(out, [&] { return MurOvinSession::GetFormatCodec(wide(out).c_str()); });
    if (codec == nullptr)
        throw Failure{out, "no codec writes files of this extension (tif, tiff, png, jpg, jpeg, dem, jp2, j2k and the "
                           "other JPEG 2000 ones)"};
    if (std::unique_ptr<WriteImageFileInterface>(codec->writeImage()) == nullptr)
        throw Failure{out, "this build writes no files of this format"};
    return codec;
}

/// A sample value as a person reads it.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

/// What a write has made so far. The output itself is never removed here: a TIFF file that the writer created
/// goes with the writer when no frame of it was written whole, and the other writers put a file in place only
/// once it is whole, so a file at the output's name after a failure is another's. Only a side file that this
/// write made goes when it fails.
struct Made {
    bool started = false;
    std::string sideFile;
    bool sideExisted = false;
    /// What the copy lacks of its source's georeference, said once the copy is made.
    std::string lacks;
    /// What becomes of the source's no-data value, and what fills the corners around a turned picture where the
    /// source names none, said once the copy is made.
    std::string noData;

    void undo() const
    {
        if (started && !sideFile.empty() && !sideExisted)
            removeRegularFile(sideFile);
    }
};

/// Hands the writer the source's properties and its georeference moved to the `written` image, noting in `made`
/// the side file that holds it, if any.
void carryOver(FileWriteDescriptor& writer, const FileReadDescriptor& source, bool sameCodec, const Placement& placed,
               Size written, const std::string& out, Made& made)
{
    copyProperties(writer, source);
    // The value that stands for no data in the written rows; a writer that cannot hold one says so.
    bool marked = false;
    const std::string format = formatOf(writer.formatCodec());
    if (placed.noData) {
        FormatCodecVoidDataProperty noData;
        marked = noData.setDataType(FormatCodecVoidDataProperty::kDouble) && noData.setValue(*placed.noData) &&
                 writer.setProperty(&noData);
        if (!marked && !placed.corners)
            made.noData =
                "the no-data value " + number(*placed.noData) + " is not kept: " + format + " files hold none";
    }
    if (placed.corners)
        made.noData = "the corners around the turned picture hold " + number(*placed.corners) +
                      (marked ? ", written as the no-data value: the source names none"
                              : ", which is not marked as no data: the source names no no-data value" +
                                    std::string(placed.noData ? " and " + format + " files hold none" : ""));
    FileSpecifier file;
    source.getFileSpecifier(file);
    std::string name = text(file.string());
    name = name.substr(name.find_last_of('/') + 1);
    if (const std::string warnings = georeferenceWarnings(source); !warnings.empty())
        std::fprintf(stderr, "sample-host: %s: the georeference is read in part: %s\n", text(file.string()).c_str(),
                     warnings.c_str());
    auto correlation = placedGeoreference(source, placed, written);
    if (!correlation) {
        if (auto points = placedControlPoints(source, placed))
            made.lacks = placeControlPoints(writer, *points, written, name);
        else if (const std::string cause = unusableGeoreference(source); !cause.empty())
            made.lacks = "no georeference is written: the source's georeference cannot be used: " + cause;
        return;
    }
    made.sideFile = placeGeoreference(writer, *correlation, sameCodec, out, written, name, made.lacks);
    if (made.lacks.empty())
        made.lacks = unreadCoordinateSystem(*correlation);
    made.sideExisted = !made.sideFile.empty() && exists(made.sideFile);
}

/// Writes `rows` through `writer`, showing the progress when asked. The writer reports a failed write of its own
/// as false or as "Corrupt image file"; the system's reason is sought beside it.
void writeRows(FileWriteDescriptor& writer, std::unique_ptr<RowProviderInterface> rows, const std::string& out,
               const InputFailure& inputFailure, bool progress)
{
    std::optional<ProgressLine> line;
    if (progress)
        line.emplace(rows->size().height, ::isatty(STDERR_FILENO) == 1);
    const ProgressShown shown(line ? &*line : nullptr);
    errno = 0;
    bool complete = false;
    try {
        complete = writer.writeImageFrame(rows.release());
    } catch (OVINException* exception) {
        const std::string reason = inputFailure.failed ? std::string() : systemReason(out, errno);
        if (reason.empty())
            throw;
        delete exception;
        throw Failure{out, "the image could not be written: " + reason};
    }
    if (!complete) {
        // The system's reason first, where one shows; else the writer's own.
        std::string reason = systemReason(out, errno);
        if (reason.empty()) {
            StringBuffer cause;
            writer.getFailureCause(cause);
            reason = text(cause);
        }
        throw Failure{out, "the image could not be written" + (reason.empty() ? "" : ": " + reason)};
    }
    if (line)
        line->finish();
}

} // namespace

void writeFile(const std::string& out, RowProviderInterface* rowsIn, const std::string& in, FileReadDescriptor& source,
               const Placement& placed, bool progress)
{
    InputFailure inputFailure;
    std::unique_ptr<RowProviderInterface> rows = std::make_unique<InputRows>(rowsIn, inputFailure);
    ImageFormatCodec* codec = codecFor(out);
    const Size written = rows->size();
    Made made;
    try {
        guarded(out, [&] {
            FileWriteDescriptor writer(codec);
            if (!writer.setFileSpecifier(pathOf(out))) {
                StringBuffer cause;
                writer.getFailureCause(cause);
                throw Failure{out, withoutFile(text(cause), out)};
            }
            // A TIFF file is made as soon as it is named.
            made.started = true;
            if (!writer.createImageFrame(*rows->dataModel(), written)) {
                StringBuffer cause;
                writer.getFailureCause(cause);
                throw Failure{out, withoutFile(text(cause), out)};
            }
            carryOver(writer, source, codec == source.formatCodec(), placed, written, out, made);
            // RGB of 32 bits used carries alpha, which a JPEG file has no place for. (A DEM file takes no RGB.)
            const DataModel& model = *rows->dataModel();
            const std::string format = formatOf(codec);
            const bool dropsAlpha =
                model.dataModelType() == DataModel::kModelRgb && model.bitsUsedPerPixel() == 32 && format == "JPEG";
            writeRows(writer, std::move(rows), out, inputFailure, progress);
            if (!made.lacks.empty())
                std::fprintf(stderr, "sample-host: %s: %s\n", out.c_str(), made.lacks.c_str());
            if (!made.noData.empty())
                std::fprintf(stderr, "sample-host: %s: %s\n", out.c_str(), made.noData.c_str());
            if (dropsAlpha)
                std::fprintf(stderr, "sample-host: %s: the transparency is not written: %s files cannot hold it\n",
                             out.c_str(), format.c_str());
        });
    } catch (...) {
        made.undo();
        if (inputFailure.failed)
            throw Failure{in, withoutFile(inputFailure.reason, in)};
        throw;
    }
}

} // namespace SampleHost
