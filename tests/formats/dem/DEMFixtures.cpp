/*
 * Builds elevation files as text for the reader tests. A header record and the records of each
 * profile are laid out in fixed columns and then joined into one string, with or without line
 * ends. Elevations are passed in as text, so a test can put bad fields in.
 */
#include "formats/dem/DEMFixtures.h"

#include <cstdio>

namespace Testing {

// Blanks the whole field first, so a shorter text leaves nothing of an older one. Text too wide is
// cut at the right.
DemRecord& DemRecord::right(int offset, int width, const std::string& text)
{
    const std::string cut = text.substr(0, static_cast<std::size_t>(width));
    text_.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(width),
                  std::string(static_cast<std::size_t>(width), ' '));
    text_.replace(static_cast<std::size_t>(offset + width) - cut.size(), cut.size(), cut);
    return *this;
}

// Neither blanks nor cuts; text running past byte 1024 would lengthen the record.
DemRecord& DemRecord::left(int offset, const std::string& text)
{
    text_.replace(static_cast<std::size_t>(offset), text.size(), text);
    return *this;
}

DemRecord demHeader(int columns, double resolution, const std::string& z)
{
    char number[64];
    auto real = [&](double value) {
        std::snprintf(number, sizeof number, "%.15E", value);
        return std::string(number);
    };
    DemRecord r;
    r.left(0, "FIXTURE");
    r.right(144, 6, "1").right(150, 6, "1").right(156, 6, "1").right(162, 6, "10");
    r.right(528, 6, "2").right(534, 6, "2").right(540, 6, "4");
    const double width = resolution * columns;
    const double corners[4][2] = {{0, 0}, {0, 1000}, {width, 1000}, {width, 0}};
    for (int i = 0; i < 4; ++i)
        r.right(546 + 48 * i, 24, real(corners[i][0])).right(570 + 48 * i, 24, real(corners[i][1]));
    // A positive resolution fills the 12 columns exactly; a sign would push out the last exponent
    // digit.
    std::snprintf(number, sizeof number, "%12.6E", resolution);
    r.right(816, 12, number).right(828, 12, number).right(840, 12, z);
    r.right(852, 6, "1").right(858, 6, std::to_string(columns));
    return r;
}

std::vector<DemRecord> demProfile(int column, double firstX, double firstY, const std::vector<std::string>& values,
                                  const std::string& datum)
{
    std::vector<DemRecord> records(1);
    char number[64];
    records[0].right(0, 6, "1").right(6, 6, std::to_string(column));
    records[0].right(12, 6, std::to_string(values.size())).right(18, 6, "1");
    std::snprintf(number, sizeof number, "%.15E", firstX);
    records[0].right(24, 24, number);
    std::snprintf(number, sizeof number, "%.15E", firstY);
    records[0].right(48, 24, number);
    records[0].right(72, 24, datum);
    int at = 144;
    for (const std::string& value : values) {
        // Checked before each value, so a full record starts no empty one. The first holds (1020 -
        // 144) / 6 = 146 values, later ones 170.
        if (at == 1020) {
            records.emplace_back();
            at = 0;
        }
        records.back().right(at, 6, value);
        at += 6;
    }
    return records;
}

std::string joined(const std::vector<DemRecord>& records, const std::string& lineEnd)
{
    std::string text;
    for (const DemRecord& record : records)
        text += record.text() + lineEnd;
    return text;
}

} // namespace Testing
