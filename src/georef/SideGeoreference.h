#pragma once

/// A georeference as the side files give and take it: the outer lower-left corner of the image, scale,
/// counter-clockwise rotation in radians, and the ground size of a pixel along columns (x) and rows (y).
struct SideGeoreference {
    double x = 0;
    double y = 0;
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;
    double resolutionX = 1;
    double resolutionY = 1;
};
