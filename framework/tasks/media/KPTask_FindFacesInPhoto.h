#pragma once

#include "engine/KPTask.h"
#include "runtime/Color.h"
#include <vector>

namespace Orvex {
class Image;
}

// Find Faces: cuts every face the face detector finds out of each input photo and outputs the faces as
// one list of images.
class KPTask_FindFacesInPhoto final : public KPTask {
    ORVEX_OBJECT(KPTask_FindFacesInPhoto, KPTask)
public:
    KPTask_FindFacesInPhoto() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

    void performFindFaces();
    // The faces of one image, cut at the detector's rectangles flipped into top-left coordinates.
    static std::vector<Orvex::RefPtr<Orvex::Image>> findFacesInImage(const Orvex::Image&);
    // A detector's rectangle (bitmap pixels from the lower-left corner) as a rectangle of the image's
    // points from the top-left corner.
    static Orvex::Rect faceRectInImage(const Orvex::Rect& detected, const Orvex::Image&);
};
