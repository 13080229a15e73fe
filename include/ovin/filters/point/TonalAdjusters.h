#pragma once

#include <ovin/base/CopyCloned.h>

#include <ovin/base/Export.h>
#include <ovin/base/Point2d.h>
#include <ovin/filters/point/ColorAdjust.h>

#include <array>
#include <cstdint>

namespace InternalFilters {

/// An adjuster that maps values through one 256-entry table built from a tone curve. Values at or below the low
/// level become 0, values at or above the high level 255. The table applies to the chosen RGB channels and
/// always to gray.
class OVIN_API TonalAdjustInterface : public OvinFilters::ColorAdjustInterface {
public:
    enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2, kAll = 3 };

    /// Stores the levels and rebuilds the table.
    virtual void setLevels(int low, int high) = 0;
    virtual void getLevels(int& low, int& high) = 0;
    /// Chooses the RGB channels; the table stays as it is.
    virtual void setRgbChannel(Channel channel) = 0;
    virtual Channel rgbChannel() const = 0;
};

/// What the three tonal adjusters share: the channel, the levels and the applied table.
class OVIN_API TonalTableAdjuster : public TonalAdjustInterface {
public:
    void adjustColor(Ovin::ImagePixel in, Ovin::ImagePixel& out) const override;
    void adjustColors(int count, Ovin::RgbColor* colours) const override;
    void adjustColors(int count, unsigned char* values) const override;
    void setLevels(int low, int high) override;
    void getLevels(int& low, int& high) override;
    void setRgbChannel(Channel channel) override { channel_ = channel; }
    Channel rgbChannel() const override { return channel_; }
    /// Table entry `i`, 0..255.
    int functionValue(int i) const { return table_[std::size_t(i & 255)]; }

protected:
    TonalTableAdjuster();
    virtual void setupTable() = 0;

    Channel channel_ = kAll;
    int low_ = 0;
    int high_ = 255;
    std::array<std::uint8_t, 256> table_{};
};

/// The curve x^(1/gamma), stretched between the levels.
class OVIN_API GammaAdjuster : public Ovin::CopyCloned<GammaAdjuster, TonalTableAdjuster> {
public:
    GammaAdjuster();
    bool hasAdjustment() const override;
    void setGamma(const double& gamma);
    double gamma() const { return gamma_; }

protected:
    void setupTable() override;

private:
    double gamma_ = 1.0;
    double exponent_ = 1.0;
};

/// A polyline through up to 32 points, given in increasing x, one per integer position at most. Before the
/// first point the entries follow a line of slope 0.5 through it.
class OVIN_API LinearAdjuster : public Ovin::CopyCloned<LinearAdjuster, TonalTableAdjuster> {
public:
    static constexpr int kMaxPoints = 32;

    LinearAdjuster();
    bool hasAdjustment() const override;
    /// Copies the first min(n, 32) points (none for a negative n or a null array) and rebuilds the table.
    void setPoints(int n, const Ovin::Point2d* points);

protected:
    void setupTable() override;

private:
    std::array<Ovin::Point2d, kMaxPoints> points_{};
    int count_ = 0;
};

/// A table of the caller's, between the levels.
class OVIN_API UserTableAdjuster : public Ovin::CopyCloned<UserTableAdjuster, TonalTableAdjuster> {
public:
    UserTableAdjuster();
    bool hasAdjustment() const override;
    /// Copies 256 entries (a null array keeps the table it has) and rebuilds the table.
    void setTable(unsigned char* table);

protected:
    void setupTable() override;

private:
    std::array<std::uint8_t, 256> user_{};
};

} // namespace InternalFilters
