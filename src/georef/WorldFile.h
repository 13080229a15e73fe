#pragma once

#include "georef/SideGeoreference.h"

#include <ovin/codec/FormatCodecCorrelation.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// The files' order: A, D, B, E, C and F, one number at the start of each line (lines end at any run of CR and
/// LF; blank lines, and lines of spaces and tabs, are passed over; the rest of a line is ignored). Nothing when
/// a line holds no number before the sixth is read.
std::optional<WorldFileTerms> parseWorldFile(std::string_view text);

/// The number at the start of a world-file line, written with a decimal point or a decimal comma: whichever of
/// "," and "." comes first in the line's first 50 characters is its decimal mark, and the other ends the number
/// ("2,5" is 2.5, "1,25.5" is 1.25). Nothing when the line starts with no number.
std::optional<double> parseWorldFileNumber(std::string_view line);

/// The georeference of an image of `rows` and `columns` placed by `terms`. B is negated when B and D have
/// opposite signs. Nothing when a value is not finite (no size, or terms that span no area).
std::optional<SideGeoreference> georeferenceFromWorldFile(WorldFileTerms terms, int rows, int columns);

/// The map of pixel corners that `terms` make, which name pixel centres: the file's own terms, whole.
Ovin::MapAffine affineFromWorldFile(const WorldFileTerms& terms);

/// The terms of a world file that place pixel corners as `affine` does.
WorldFileTerms worldFileFromAffine(const Ovin::MapAffine& affine);

/// The text of a world file: six right-aligned fields of 37 characters with 14 decimals, each ending in LF.
std::string formatWorldFile(const WorldFileTerms& terms);

/// The extensions of the world file of an image whose extension is `imageExtension` (with its "."), in the
/// order they are looked for: ".abc" gives ".acw", then ".abw"; any other extension gives itself and a "w",
/// then, where it has three letters or more, its first and last letters and a "w" (".tiff" gives ".tiffw", then
/// ".tfw"). An extension equal to the image's own, or to one before it, is left out.
std::vector<std::string> worldFileExtensions(std::string_view imageExtension);

/// The extension that the world file of such an image is written with: the first and last letters of an
/// extension of three letters or more and a "w" (".tif" and ".tiff" give ".tfw", ".jpeg" ".jgw"), else the
/// extension and a "w" (an empty one gives "w").
std::string worldFileWriteExtension(std::string_view imageExtension);
