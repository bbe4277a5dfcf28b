#include "tasks/media/KPTask_CropPhoto.h"

#include <algorithm>
#include <cmath>

using namespace Orvex;

Rect KPTask_CropPhoto::cropRect(Size imageSize, double cropInRatioX, double cropInRatioY)
{
    if (cropInRatioX <= 0 || cropInRatioY <= 0 || imageSize.width <= 0 || imageSize.height <= 0)
        return { {}, imageSize };
    double scale = std::min(imageSize.width / cropInRatioX, imageSize.height / cropInRatioY);
    Size size { std::floor(cropInRatioX * scale), std::floor(cropInRatioY * scale) };
    return { { std::floor((imageSize.width - size.width) / 2), std::floor((imageSize.height - size.height) / 2) }, size };
}
