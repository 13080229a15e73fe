#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/RgbColor.h>

#include <array>
#include <cstdint>
#include <vector>

namespace OvinFilters {

/// The palette entry that a quantizer assigns to a colour, in the palette it built itself. Quantizers are plain
/// objects owned by whoever made them.
class OVIN_API QuantizeColorInterface {
public:
    virtual ~QuantizeColorInterface();
    virtual unsigned char quantizeColor(Ovin::RgbColor colour) const = 0;
};

/// The entry of a given palette nearest to a colour, by squared distance over red, green and blue; alpha takes no
/// part. Colour maps are plain objects owned by whoever made them.
class OVIN_API NearestColorProviderInterface {
public:
    virtual ~NearestColorProviderInterface();
    virtual unsigned char nearestColor(Ovin::RgbColor colour) const = 0;
    /// The entry other than `index` nearest to the colour of entry `index`; the lowest such entry on a tie.
    virtual unsigned char indexClosestTo(unsigned char index) const = 0;
};

/// A colour map that searches its palette on every call; ties go to the lowest index.
class OVIN_API NearestNeighborColormap final : public NearestColorProviderInterface {
public:
    /// Copies the first `count` colours, `count` held to 0 to 256; the caller keeps its array.
    NearestNeighborColormap(Ovin::RgbColor* colours, int count);
    ~NearestNeighborColormap() override;
    /// 0 for a map of fewer than two entries.
    unsigned char nearestColor(Ovin::RgbColor colour) const override;
    unsigned char indexClosestTo(unsigned char index) const override;

private:
    std::array<Ovin::RgbColor, 256> colours_{};
    int count_ = 0;
};

/// A colour map precomputed for the 32 x 32 x 32 cells of 5 bits a channel: each cell holds the entry nearest to
/// its centre as far as the incremental sweeps of each entry reach, so a lookup is one table read. The answer for
/// a colour is the entry for its cell's centre, not always the one nearest to the colour itself.
class OVIN_API InverseColormap final : public NearestColorProviderInterface {
public:
    /// Copies the first `count` colours, `count` held to 0 to 256, and builds the table; a map without colours
    /// answers 0.
    InverseColormap(Ovin::RgbColor* colours, int count);
    ~InverseColormap() override;
    unsigned char nearestColor(Ovin::RgbColor colour) const override;
    /// Searched over the palette, as `NearestNeighborColormap` does.
    unsigned char indexClosestTo(unsigned char index) const override;
    int getNumColors() const { return count_; }
    /// The copied palette, owned by the map.
    const Ovin::RgbColor* getColors() const { return colours_.data(); }

    /// The table position of a colour's cell: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
    static int cellOf(Ovin::RgbColor colour)
    {
        return (colour.red >> 3) << 10 | (colour.green >> 3) << 5 | (colour.blue >> 3);
    }

private:
    std::vector<std::uint8_t> map_;
    std::array<Ovin::RgbColor, 256> colours_{};
    int count_ = 0;
};

} // namespace OvinFilters
