#pragma once

#include <ovin/base/Export.h>
#include <ovin/pixel/RgbColor.h>
#include <ovin/rows/ImageFilter.h>
#include <ovin/session/ProgressCallbackInterface.h>

#include <array>
#include <cstdint>

namespace InternalFilters {

/// Counts the values of a whole source into caller arrays of 256 counts. Only pixels inside the source's spans
/// count; counts stop at their largest value. A source that is taken is read to its end and deleted, also when
/// the callback stops the reading; a refused one (another layout, or not valid) stays with the caller.
class OVIN_API CountDataUsage {
public:
    /// 8-bit sources. Clears `histogram`; `count` becomes the samples counted (unchanged when refused).
    static void data8Usage(Ovin::RowProviderInterface* source, unsigned int* histogram, int& count,
                           Ovin::ProgressCallbackInterface* progress);
    /// RGB sources, and palettes read as RGB. `count` becomes 0 and then grows by the pixels counted; with
    /// `skip`, pixels whose four bytes equal `skipColor` count nowhere. Refused sources leave the histograms.
    static void rgbaChannelUsage(Ovin::RowProviderInterface* source, unsigned int* red, unsigned int* green,
                                 unsigned int* blue, unsigned int* gray, bool skip, Ovin::RgbColor skipColor,
                                 int& count, Ovin::ProgressCallbackInterface* progress);
};

/// Passes rows through unchanged while adding their span pixels to caller histograms, which it does not
/// clear. An input of another depth stays with the caller and leaves the filter invalid.
class OVIN_API CountDataFilter : public Ovin::ImageFilter {
public:
    /// 8-bit inputs: one histogram.
    CountDataFilter(Ovin::RowProviderInterface* input, unsigned int* histogram);
    /// 32-bit inputs: bytes 0, 1 and 2.
    CountDataFilter(Ovin::RowProviderInterface* input, unsigned int* red, unsigned int* green, unsigned int* blue);
    /// 32-bit inputs: bytes 0, 1, 2 and the gray of each pixel.
    CountDataFilter(Ovin::RowProviderInterface* input, unsigned int* red, unsigned int* green, unsigned int* blue,
                    unsigned int* gray);
    /// Restarts the input's spans afterwards, so that the caller can walk them too.
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() const override;

private:
    enum Mode : int { kSingle = 1, kRgb = 3, kRgbGray = 4 };
    CountDataFilter(Ovin::RowProviderInterface* input, Mode mode, unsigned int* red, unsigned int* green,
                    unsigned int* blue, unsigned int* fourth);

    int rowsRemaining_ = 0;
    bool valid_ = false;
    Mode mode_;
    unsigned int* histograms_[4];
};

/// Maps gray rows, or chosen bytes of RGB rows, through the scaled cumulative distribution of a histogram;
/// alpha stays. Other inputs stay with the caller and leave the filter invalid. Owns an accepted `input`.
class OVIN_API Equalize : public Ovin::ImageFilter {
public:
    enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2, kAll = 3 };

    /// Reads the first `n` counts of `histogram`, at most 256.
    Equalize(Ovin::RowProviderInterface* input, Channel channel, int n, unsigned int* histogram);
    void getNextRow(Ovin::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Ovin::ImagePixel& pixel) const override;
    /// Maps the chosen bytes of the first `numColors` palette entries in place.
    static void equalizePalette(Channel channel, int n, unsigned int* histogram, int numColors,
                                Ovin::RgbColor* palette);

private:
    std::array<std::uint8_t, 256> table_{};
    Channel channel_;
    int width_ = 0;
    int height_ = 0;
    int rowsRemaining_ = 0;
    Ovin::DataModelAttributes::DataModelType type_ = Ovin::DataModelAttributes::kModelData;
};

} // namespace InternalFilters
