/*
 * Turns rows of 8-bit samples or CIELab doubles into 8-bit gray or sRGB through Little CMS. One of
 * two factories builds the transform, and returns null when that fails. The profiles close as the
 * factory returns, since the transform does not need them afterwards; the object then owns only
 * the transform handle.
 */
#include "formats/jpeg2000/ColourTransform.h"

#include <lcms2.h>

namespace Jpeg2000 {
namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

/// Gray with the tone curve of sRGB and the white of the profile connection space.
Profile sRgbGray()
{
    // Little CMS type 4 is (aX + b)^g from d upwards and cX below it, in the order g, a, b, c, d:
    // 1.0 gives 1, and 0.02 gives 0.02 / 12.92, about 0.0015.
    const cmsFloat64Number parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    if (!curve)
        return nullptr;
    Profile gray(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    // The profile holds its own copy of the curve, so this one is freed whether or not the profile
    // was made.
    cmsFreeToneCurve(curve);
    return gray;
}

} // namespace

std::unique_ptr<ColourTransform> ColourTransform::fromProfile(std::span<const std::uint8_t> profile, bool& gray,
                                                              std::string& why)
{
    const Profile in(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!in) {
        why = "its ICC profile cannot be read";
        return nullptr;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(in.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData) {
        why = "its ICC profile is of a colour space that is not read, neither RGB nor gray";
        return nullptr;
    }
    // Gray stays gray, one byte per pixel in and out; RGB takes three. The caller must size its
    // rows by this flag.
    gray = space == cmsSigGrayData;
    const Profile out(gray ? sRgbGray() : Profile(cmsCreate_sRGBProfile()));
    std::unique_ptr<ColourTransform> transform(new ColourTransform);
    if (out)
        transform->transform_ =
            cmsCreateTransform(in.get(), gray ? TYPE_GRAY_8 : TYPE_RGB_8, out.get(), gray ? TYPE_GRAY_8 : TYPE_RGB_8,
                               cmsGetHeaderRenderingIntent(in.get()), 0);
    if (!transform->transform_) {
        why = "its ICC profile cannot be applied";
        return nullptr;
    }
    return transform;
}

std::unique_ptr<ColourTransform> ColourTransform::fromLab(double x, double y)
{
    const cmsCIExyY white{x, y, 1};
    const Profile in(cmsCreateLab4Profile(&white));
    const Profile out(cmsCreate_sRGBProfile());
    if (!in || !out)
        return nullptr;
    std::unique_ptr<ColourTransform> transform(new ColourTransform);
    // The input is real L, a and b values, not encoded samples, so the caller scales them first.
    transform->transform_ = cmsCreateTransform(in.get(), TYPE_Lab_DBL, out.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    return transform->transform_ ? std::move(transform) : nullptr;
}

ColourTransform::~ColourTransform()
{
    if (transform_)
        cmsDeleteTransform(transform_);
}

// `count` is in pixels, not bytes.
void ColourTransform::apply(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const
{
    cmsDoTransform(transform_, in, out, static_cast<cmsUInt32Number>(count));
}

void ColourTransform::applyLab(const double* lab, std::uint8_t* out, std::size_t count) const
{
    cmsDoTransform(transform_, lab, out, static_cast<cmsUInt32Number>(count));
}

} // namespace Jpeg2000
