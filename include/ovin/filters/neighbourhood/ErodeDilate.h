#pragma once

#include <ovin/base/Export.h>
#include <ovin/rows/ImageFilter.h>

#include <cstdint>
#include <vector>

namespace InternalFilters {

/// Neighbours of a pixel as bits of a mask: above-left, above, above-right, right, below-right, below, below-left,
/// left, from bit 0 up. 0xFF is all eight, 0xAA the four sharing an edge, 0x55 the diagonal ones.
enum NeighbourMask : int {
    kAboveLeft = 0x01,
    kAbove = 0x02,
    kAboveRight = 0x04,
    kRight = 0x08,
    kBelowRight = 0x10,
    kBelow = 0x20,
    kBelowLeft = 0x40,
    kLeft = 0x80,
};

/// What `Erode` and `Dilate` share: bitonal rows, three of them kept, 64 pixels worked at a time. The rows above
/// the first and below the last repeat the edge row. An input that cannot become bitonal leaves the stage
/// unconnected: `isValid()` false, and the caller keeps `input`. Otherwise the stage owns it. The stage reads one row
/// ahead, so the runs it passes on belong to the next row: a span filter goes after it.
class OVIN_API Morphology : public Ovin::ImageFilter {
public:
    ~Morphology() override;
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

protected:
    Morphology(Ovin::RowProviderInterface* input, unsigned char mask, bool erode);

private:
    void readRow(std::uint64_t* into);

    int bytesPerRow_ = 0;
    int width_ = 0;
    int height_ = 0;
    int rowIndex_ = 0;
    int words_ = 0;
    unsigned char mask_;
    bool erode_;
    bool connected_ = false;
    /// Three rows as words of 64 pixels, the first pixel in the top bit, one guard word on each side whose bits
    /// stand for the columns beyond the image: set for erosion, clear for dilation.
    std::vector<std::uint64_t> store_;
    std::uint64_t* previous_ = nullptr;
    std::uint64_t* current_ = nullptr;
    std::uint64_t* next_ = nullptr;
};

/// Clears every set pixel that lacks one of the chosen neighbours; off-image columns count as set.
class OVIN_API Erode : public Morphology {
public:
    Erode(Ovin::RowProviderInterface* input, unsigned char mask) : Morphology(input, mask, true) {}
};

/// Sets every pixel with one of the chosen neighbours set; off-image columns count as clear.
class OVIN_API Dilate : public Morphology {
public:
    Dilate(Ovin::RowProviderInterface* input, unsigned char mask) : Morphology(input, mask, false) {}
};

class OVIN_API ErodeDilate {
public:
    enum Filter : int {
        kErode = 0,
        kDilate = 1,
        kOpen = 2,  ///< erosions, then dilations
        kClose = 3, ///< dilations, then erosions
    };

    /// A chain of `count` passes (each way, for opening and closing), each stage owning the one before; the caller
    /// owns the result. A count below 1 or an unknown filter returns `input` itself. When `input` cannot become
    /// bitonal, one pass returns that unconnected stage (the caller keeps `input`); more throw
    /// `Ovin::ImageFilterException*` type 0 with nothing built and `input` still the caller's.
    static Ovin::RowProviderInterface* newFilter(Ovin::RowProviderInterface* input, Filter filter, unsigned char mask,
                                                 int count);
};

} // namespace InternalFilters
