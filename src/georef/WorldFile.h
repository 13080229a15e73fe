#pragma once

#include "georef/SideGeoreference.h"

#include <ovin/codec/FormatCodecCorrelation.h>

#include <optional>
#include <string>
#include <string_view>

/// The six terms of a world file: ground x = A·column + B·row + C, ground y = D·column + E·row + F, for the
/// centre of a pixel counted from 0 at the upper left.
struct WorldFileTerms {
    double a = 1;
    double d = 0;
    double b = 0;
    double e = -1;
    double c = 0;
    double f = 0;
};

/// The files' order: A, D, B, E, C and F, one number at the start of each line (blank lines between them are
/// passed over; the rest of a line is ignored). Nothing when a number is missing.
std::optional<WorldFileTerms> parseWorldFile(std::string_view text);

/// The georeference of an image of `rows` and `columns` placed by `terms`. B is negated when B and D have
/// opposite signs. Nothing when a value is not finite (no size, or terms that span no area).
std::optional<SideGeoreference> georeferenceFromWorldFile(WorldFileTerms terms, int rows, int columns);

/// The map of pixel corners that `terms` make, which name pixel centres: the file's own terms, whole.
Ovin::MapAffine affineFromWorldFile(const WorldFileTerms& terms);

/// The terms of a world file that place pixel corners as `affine` does.
WorldFileTerms worldFileFromAffine(const Ovin::MapAffine& affine);

/// The text of a world file: six right-aligned fields of 37 characters with 14 decimals, each ending in LF.
std::string formatWorldFile(const WorldFileTerms& terms);

/// The world-file extension for an image extension (with its "."): candidate 0 is ".abc" to ".acw" and is also
/// the name written; candidate 1 is ".abc" to ".abw". Other extensions get a "w" appended.
std::string worldFileExtension(std::string_view imageExtension, int candidate);
