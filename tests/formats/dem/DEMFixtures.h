#pragma once

#include <string>
#include <vector>

namespace Testing {

/// A 1024-byte record of blanks with fields put at their offsets.
class DemRecord {
public:
    DemRecord() : text_(1024, ' ') {}
    /// `text` right-justified in the `width` columns at `offset`, which it fills with blanks first.
    DemRecord& right(int offset, int width, const std::string& text);
    DemRecord& left(int offset, const std::string& text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

/// Record A of a planar file in metres: x and y resolution `resolution`, z resolution `z`, `columns` profiles.
DemRecord demHeader(int columns, double resolution = 30, const std::string& z = "0.100000E+01");

/// The records of one profile of `values` (stored integers as text fields, so blanks can be given).
std::vector<DemRecord> demProfile(int column, double firstX, double firstY, const std::vector<std::string>& values,
                                  const std::string& datum = "0.0");

std::string joined(const std::vector<DemRecord>& records, const std::string& lineEnd = "");

} // namespace Testing
