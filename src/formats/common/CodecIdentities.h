#pragma once

#include <ovin/codec/IdentifiedFormatCodec.h>

namespace InternalFormats {

/// The library's codecs, each with one row in the table of identities.
enum class Codec : int { kTiff, kPng, kJfif, kDem, kSid, kEcw, kJpeg2000 };

/// What the codec says of itself: its version text, and the resource identifiers of its name, description,
/// copyright and extensions.
const Ovin::FormatCodecIdentity& identityOf(Codec codec);

/// The codec's one interface version object, which its version finder hands out.
const Ovin::FormatCodecApiVersionInterface* codecApiVersion(Codec codec);

} // namespace InternalFormats
