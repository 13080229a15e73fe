#include "sid/support/Scene.h"

#include "base/Rounding.h"

#include <cmath>
#include <cstdint>

namespace Sid {

namespace {

std::int64_t edge(double value)
{
    return Ovin::saturate<std::int64_t>(std::floor(value + 0.5));
}

int count(double start, double length)
{
    return Ovin::saturate<int>(edge(start + length) - edge(start));
}

} // namespace

int Scene::getUpperLeftCol() const
{
    return Ovin::saturate<int>(edge(x_));
}

int Scene::getUpperLeftRow() const
{
    return Ovin::saturate<int>(edge(y_));
}

int Scene::getNumCols() const
{
    return count(x_, width_);
}

int Scene::getNumRows() const
{
    return count(y_, height_);
}

int Scene::getHalfWidth_i() const
{
    return count(x_, 0.5 * width_);
}

int Scene::getHalfHeight_i() const
{
    return count(y_, 0.5 * height_);
}

void Scene::getPoints(double& ulx, double& uly, double& lrx, double& lry) const
{
    ulx = x_;
    uly = y_;
    lrx = getLowerRightX();
    lry = getLowerRightY();
}

void Scene::getPoints(double& ulx, double& uly, double& urx, double& ury, double& llx, double& lly, double& lrx,
                      double& lry, double& cx, double& cy) const
{
    ulx = x_;
    uly = y_;
    urx = getUpperRightX();
    ury = getUpperRightY();
    llx = getLowerLeftX();
    lly = getLowerLeftY();
    lrx = getLowerRightX();
    lry = getLowerRightY();
    cx = getCenterX();
    cy = getCenterY();
}

void Scene::getPoints(int& ulCol, int& ulRow, int& lrCol, int& lrRow) const
{
    ulCol = getUpperLeftCol();
    ulRow = getUpperLeftRow();
    lrCol = getLowerRightCol();
    lrRow = getLowerRightRow();
}

void Scene::getPoints(int& ulCol, int& ulRow, int& urCol, int& urRow, int& llCol, int& llRow, int& lrCol, int& lrRow,
                      int& cCol, int& cRow) const
{
    ulCol = getUpperLeftCol();
    ulRow = getUpperLeftRow();
    urCol = getUpperRightCol();
    urRow = getUpperRightRow();
    llCol = getLowerLeftCol();
    llRow = getLowerLeftRow();
    lrCol = getLowerRightCol();
    lrRow = getLowerRightRow();
    cCol = getCenterCol();
    cRow = getCenterRow();
}

} // namespace Sid
