#pragma once

// The value types of positions, extents, points, vectors, transforms and boxes.

#include <ovin/base/BoundingBox.h>
#include <ovin/base/Extents.h>
#include <ovin/base/Matrix2d.h>
#include <ovin/base/Orientation.h>
#include <ovin/base/Point2d.h>
#include <ovin/base/Vector2d.h>
