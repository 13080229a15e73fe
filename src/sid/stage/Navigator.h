#pragma once

#include "sid/metadata/GeoCoord.h"
#include "sid/support/Scene.h"
#include "sid/support/Status.h"

namespace Sid {

class ImageBase;

/// A scene bound to an image, which must outlive it: placed, moved, zoomed, clipped and validated.
class Navigator : public Scene {
public:
    /// 1 takes a scene as it is, 2 requires it valid for the image, 3 clips it to the image.
    enum Style : int { kStyleAsIs = 1, kStyleValid = 2, kStyleClip = 3 };

    explicit Navigator(const ImageBase& image);
    Navigator(const ImageBase& image, const Scene& scene) : Scene(scene), image_(image) {}

    const ImageBase& getImage() const { return image_; }
    const Scene& getScene() const { return *this; }
    /// The scene is copied in every case; 50013 when it is invalid (style 2) or nothing is left (style 3).
    Status setScene(const Scene& scene, Style style);
    Status setSceneAsULWH(double x, double y, double width, double height, double mag);
    Status setSceneAsULLR(double ulx, double uly, double lrx, double lry, double mag);
    Status setSceneAsCWH(double cx, double cy, double width, double height, double mag);
    Status setSceneToFull();
    Status setSceneToIcon();
    /// The largest magnification m, m/2, ... at which the whole image fits (strictly in height).
    Status bestFit(double width, double height, Scene& out) const;
    Status zoomTo(double mag, Style style);
    Status zoomBy(double factor, Style style);
    Status moveTo(double x, double y, Style style);
    Status moveBy(double dx, double dy, Style style);
    bool clipToImage();
    bool clipToScene(const Scene& other);
    bool isSceneValid() const;
    void roundScene();
    GeoCoord getGeoCoord() const;
    Status setSceneAsGeoULWH(double gx, double gy, double gw, double gh, double mag);
    Status setSceneAsGeoULLR(double gulx, double guly, double glrx, double glry, double mag);
    Status setSceneAsGeoCWH(double gcx, double gcy, double gw, double gh, double mag);

private:
    const ImageBase& image_;
};

} // namespace Sid
