#pragma once

// A rectangle [x, x + width) x [y, y + height) in the pixel grid of one magnification, with the fixed
// rules by which it becomes whole rows and columns: a pixel belongs to a scene when its centre does.

namespace Sid {

class Scene {
public:
    Scene() = default;
    Scene(double x, double y, double width, double height, double mag)
        : x_(x), y_(y), width_(width), height_(height), mag_(mag)
    {}

    double getX() const { return x_; }
    double getY() const { return y_; }
    double getUpperLeftX() const { return x_; }
    double getUpperLeftY() const { return y_; }
    double getWidth() const { return width_; }
    double getHeight() const { return height_; }
    double getMag() const { return mag_; }
    double getUpperRightX() const { return x_ + width_; }
    double getUpperRightY() const { return y_; }
    double getLowerLeftX() const { return x_; }
    double getLowerLeftY() const { return y_ + height_; }
    double getLowerRightX() const { return x_ + width_; }
    double getLowerRightY() const { return y_ + height_; }
    double getCenterX() const { return x_ + 0.5 * width_; }
    double getCenterY() const { return y_ + 0.5 * height_; }

    /// Integer forms saturate to int; a NaN field gives 0.
    int getUpperLeftCol() const;
    int getUpperLeftRow() const;
    int getNumCols() const;
    int getNumRows() const;
    int getUpperRightCol() const { return getUpperLeftCol() + getNumCols() - 1; }
    int getLowerRightCol() const { return getUpperRightCol(); }
    int getLowerLeftRow() const { return getUpperLeftRow() + getNumRows() - 1; }
    int getLowerRightRow() const { return getLowerLeftRow(); }
    int getUpperRightRow() const { return getUpperLeftRow(); }
    int getLowerLeftCol() const { return getUpperLeftCol(); }
    int getHalfWidth_i() const;
    int getHalfHeight_i() const;
    int getCenterCol() const { return getUpperLeftCol() + getHalfWidth_i() - 1; }
    int getCenterRow() const { return getUpperLeftRow() + getHalfHeight_i() - 1; }

    void getPoints(double& ulx, double& uly, double& lrx, double& lry) const;
    void getPoints(double& ulx, double& uly, double& urx, double& ury, double& llx, double& lly, double& lrx,
                   double& lry, double& cx, double& cy) const;
    void getPoints(int& ulCol, int& ulRow, int& lrCol, int& lrRow) const;
    void getPoints(int& ulCol, int& ulRow, int& urCol, int& urRow, int& llCol, int& llRow, int& lrCol, int& lrRow,
                   int& cCol, int& cRow) const;

    bool operator==(const Scene& other) const = default;

protected:
    double x_ = 0;
    double y_ = 0;
    double width_ = 0;
    double height_ = 0;
    double mag_ = -1;
};

} // namespace Sid
