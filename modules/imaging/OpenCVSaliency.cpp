/*
 * Finds the parts of a picture that draw the eye and gives them as rectangles in fractions of its
 * size. The bitmap is shrunk and turned to BGR, an OpenCV detector makes a saliency map of it, and
 * the map is split into foreground and background, whose outlines become boxes. With `objects` set
 * each large enough box is a region of its own; otherwise they are merged into one. Regions are
 * appended to the caller's list, and neither it nor `error` may be null.
 */
#include "image/ImagingModule.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

namespace Orvex {

namespace {

// The detectors work on a copy of at most this side: saliency is a coarse property of a picture.
constexpr int analysisSide = 512;

cv::Mat analysisImage(const Bitmap& bitmap)
{
    // B, G, R, A in memory: the pixels as OpenCV's BGRA, premultiplied, which only darkens what is
    // transparent.
    cv::Mat bgra(bitmap.height(), bitmap.width(), CV_8UC4, const_cast<uint8_t*>(bitmap.data()), bitmap.bytesPerRow());
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    // 2048 by 1024 gives 0.25 and so 512 by 256; a picture within 512 keeps factor 1, as enlarging
    // adds no detail.
    double factor = std::min(1.0, double(analysisSide) / std::max(bitmap.width(), bitmap.height()));
    if (factor < 1)
        cv::resize(bgr, bgr, cv::Size(), factor, factor, cv::INTER_AREA);
    return bgr;
}

// In a picture 100 high, a box at y 10 with height 20 ends 30 from the top, so its lower edge is
// at 0.7.
Rect normalized(const cv::Rect& box, const cv::Size& size)
{
    double width = size.width, height = size.height;
    // From OpenCV's top-left origin to the lower-left one of the interface.
    return { { box.x / width, 1 - (box.y + box.height) / height }, { box.width / width, box.height / height } };
}

bool salientRegions(const Bitmap& bitmap, bool objects, std::vector<Rect>* regions, String* error)
{
    try {
        cv::Mat image = analysisImage(bitmap);
        cv::Mat map;
        bool computed;
        if (objects) {
            auto detector = cv::saliency::StaticSaliencyFineGrained::create();
            computed = detector->computeSaliency(image, map);
        } else {
            auto detector = cv::saliency::StaticSaliencySpectralResidual::create();
            computed = detector->computeSaliency(image, map);
        }
        if (!computed || map.empty()) {
            *error = "The saliency detector found nothing to measure";
            return false;
        }
        cv::Mat map8;
        // Otsu's method below needs 8-bit values, so a float map running from 0 to 1 is stretched
        // to 0 to 255.
        if (map.type() != CV_8U)
            map.convertTo(map8, CV_8U, map.type() == CV_32F ? 255 : 1);
        else
            map8 = map;
        cv::Mat binary;
        cv::threshold(map8, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        // Drops specks: at 512 by 256 the limit is about 262, so a 16 by 16 box (256) goes and a
        // 17 by 16 one (272) stays.
        double minimumArea = 0.002 * image.cols * image.rows;
        cv::Rect attention;
        for (const auto& contour : contours) {
            cv::Rect box = cv::boundingRect(contour);
            if (double(box.area()) < minimumArea)
                continue;
            if (objects)
                regions->push_back(normalized(box, image.size()));
            else
                attention = attention.area() ? (attention | box) : box;
        }
        if (!objects && attention.area())
            regions->push_back(normalized(attention, image.size()));
        return true;
    } catch (const cv::Exception& exception) {
        *error = String("The saliency detector failed: ") + String(exception.what());
        return false;
    }
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::ImagingModule* orvexImagingModule()
{
    static const Orvex::ImagingModule module { Orvex::ImagingModule::description.version, Orvex::salientRegions };
    return &module;
}
