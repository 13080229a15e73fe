#pragma once

#include <ovin/base/Export.h>

namespace Ovin {
class FormatCodecApiVersionInterface;
class ImageFormatCodec;
} // namespace Ovin

/// The common codecs offered to hosts by format or by position: TIFF, PNG and JFIF, in that order. The codecs are
/// made by the first `numberOfCodecs()` call, from the makers their folders registered, and live until they are
/// unloaded. Make that first call once, before the codecs are shared between threads.
class OVIN_API OvinFormatCodecLibrary {
public:
    enum AvailableFormats : int { kFormatJfif = 0, kFormatPng = 1, kFormatTiff = 2 };
    /// A new codec; the argument is the patented-encoding level (0 none, 1 decoding only, 2 both).
    using CodecMaker = Ovin::ImageFormatCodec* (*)(int patentedEncodingLevel);
    /// The codec's one static API version object.
    using ApiVersionFinder = const Ovin::FormatCodecApiVersionInterface* (*)();
    /// Releases what the format's library holds for the whole process; called before its codec is deleted.
    using Release = void (*)();

    OvinFormatCodecLibrary() = delete;

    /// Lets the library make and describe a format's codec. A codec's folder registers it once, before the first
    /// `numberOfCodecs()`; a later registration replaces the earlier one. `release` may be null.
    static void registerFormat(AvailableFormats format, CodecMaker make, ApiVersionFinder version, Release release);

    /// 3. The first call makes the codecs of the registered formats.
    static int numberOfCodecs();
    /// The codec of that format; null before the first `numberOfCodecs()`, after unloading, or when the format
    /// has no registered maker. The library keeps ownership.
    static Ovin::ImageFormatCodec* getFormatCodec(AvailableFormats format);
    /// The codec at that position, or null outside the table. Makes nothing new.
    static Ovin::ImageFormatCodec* loadFormatCodec(int position);
    /// -1 when the format is not listed or the table is not filled yet.
    static int getFormatPosition(AvailableFormats format);
    /// Deletes the codec at that position; -1 deletes them all. The formats stay listed.
    static void unloadFormatCodec(int position);
    static const Ovin::FormatCodecApiVersionInterface* findFormatCodecApiVersion(AvailableFormats format);
    static const Ovin::FormatCodecApiVersionInterface* getFormatCodecApiVersion(int position);
    /// Level 0 without decoding, else 2 with encoding and 1 without. It reaches only codecs made afterwards.
    static void setPatentedEncodingSupportEnabled(bool decoding, bool encoding);
    static int patentedEncodingLevel();
    /// Passed to the resource finder, which does not use it.
    static void setResourceFileName(const char* name);
};
