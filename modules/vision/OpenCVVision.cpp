// The vision module: the one place that speaks to OpenCV (recognition/VisionModule.h).
#include "image/Bitmap.h"
#include "image/Image.h"
#include "recognition/VisionModule.h"
#include "runtime/Format.h"
#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <tuple>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

namespace Orvex {

namespace {

// The image's pixels as an 8-bit BGR matrix (alpha dropped: recognisers look at colour only).
cv::Mat visionMatrix(const Image& image)
{
    const Bitmap& bitmap = image.bitmap();
    // The bitmap's memory order is B, G, R, A on little-endian machines, premultiplied; opaque photos
    // are the rule, so the colour is taken as it is.
    cv::Mat bgra(bitmap.height(), bitmap.width(), CV_8UC4, const_cast<uint8_t*>(bitmap.data()), bitmap.bytesPerRow());
    // The first matrix is a header over the bitmap's own memory, read and never written, which is
    // why the const_cast holds. cvtColor gives bgr pixels of its own, so the result stays valid
    // after the image is gone.
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

// Turns an OpenCV result of one or three 8-bit channels into an Image of scale 1. Null comes back
// when the bitmap cannot be created, so callers pass that null on.
RefPtr<Image> imageFromMatrix(const cv::Mat& bgr)
{
    auto bitmap = Bitmap::create(bgr.cols, bgr.rows);
    if (!bitmap)
        return nullptr;
    cv::Mat bgra(bgr.rows, bgr.cols, CV_8UC4, bitmap->data(), bitmap->bytesPerRow());
    // The destination already has the size and type that cvtColor needs, so the pixels land
    // straight in the bitmap instead of a fresh allocation. Alpha is filled with 255, and at full
    // alpha premultiplied and plain colour are the same numbers.
    cv::cvtColor(bgr, bgra, bgr.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    return Image::create(std::move(bitmap), 1);
}

constexpr const char* haarCascadeFolders[] = { "/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades" };

// Tries the folders in their listed order and stops at the first file that both opens and parses.
// On false the cascade must not be used for detection.
bool loadCascade(cv::CascadeClassifier& cascade, const char* fileName)
{
    for (const char* folder : haarCascadeFolders) {
        std::string path = std::string(folder) + "/" + fileName;
        if (std::ifstream(path).good() && cascade.load(path))
            return true;
    }
    return false;
}

// Keeps a rectangle unless it mostly covers one already kept (the same face seen by two passes).
void addDistinctFace(std::vector<cv::Rect>& faces, const cv::Rect& face)
{
    for (const auto& kept : faces) {
        // For cv::Rect the & operator is the intersection, which has area 0 when the two do not
        // touch.
        double overlap = (kept & face).area();
        // The smaller rectangle sets the limit. A 40 × 40 find wholly inside a kept 100 × 100 one
        // overlaps by 1600, above 0.5 × 1600 = 800, and is dropped although it covers just 16% of
        // the larger. The earlier one stays, so the order of calls decides which survives.
        if (overlap > 0.5 * std::min(kept.area(), face.area()))
            return;
    }
    faces.push_back(face);
}

// Finds faces and answers them in pixels with the origin at the bottom left. An empty list has two
// meanings: with a reason set the detector could not run, without one no face was found.
std::vector<Rect> faceRects(const Image& image, String* reason)
{
    if (reason)
        *reason = String();
    // A cascade is not safe to share between threads: each detection loads its own, as the task makes
    // a detector per image.
    cv::CascadeClassifier frontal;
    if (!loadCascade(frontal, "haarcascade_frontalface_default.xml")) {
        if (reason)
            *reason = "The face detector's data is not installed (opencv-data).";
        return {};
    }
    // The profile cascade is a bonus: when it is missing, detection goes on with the frontal one
    // alone and no reason is given.
    cv::CascadeClassifier profile;
    bool hasProfile = loadCascade(profile, "haarcascade_profileface.xml");

    cv::Mat gray;
    cv::cvtColor(visionMatrix(image), gray, cv::COLOR_BGR2GRAY);
    // Spreading the grey levels over the full range lets dark or flat pictures meet the cascade
    // with usable contrast.
    cv::equalizeHist(gray, gray);
    // The smallest face searched for is a twentieth of the shorter side, but at least 24 pixels. A
    // 4000 × 3000 picture gives 150; a 400 × 300 one would give 15 and is raised to 24. Larger
    // values make the search faster and miss smaller faces.
    int minimum = std::max(24, std::min(gray.cols, gray.rows) / 20);
    std::vector<cv::Rect> faces;
    // Upright, then turned a quarter either way, each found face mapped back into the upright picture.
    const int rotations[] = { -1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_90_COUNTERCLOCKWISE };
    // The value -1 stands for no turn, because OpenCV's ROTATE_90_CLOCKWISE is itself 0. The
    // upright pass comes first, so its finds win over overlapping ones from the turned passes.
    for (int rotation : rotations) {
        cv::Mat turned;
        if (rotation < 0)
            turned = gray;
        else
            cv::rotate(gray, turned, rotation);
        std::vector<cv::Rect> found;
        frontal.detectMultiScale(turned, found, 1.1, 5, 0, cv::Size(minimum, minimum));
        // Side views are searched in the upright picture alone, and with 6 agreeing neighbours
        // instead of 5, so a profile needs more support than a frontal face.
        if (hasProfile && rotation < 0) {
            std::vector<cv::Rect> sideways;
            profile.detectMultiScale(turned, sideways, 1.1, 6, 0, cv::Size(minimum, minimum));
            found.insert(found.end(), sideways.begin(), sideways.end());
        }
        // The detector's threads hand their finds over in any order: reading order makes the faces, and
        // which of two overlapping finds is kept, the same at every run.
        std::sort(found.begin(), found.end(), [](const cv::Rect& a, const cv::Rect& b) {
            return std::tie(a.y, a.x, a.width, a.height) < std::tie(b.y, b.x, b.width, b.height);
        });
        for (cv::Rect face : found) {
            // A quarter turn swaps width and height. In a 640 × 480 picture, a find at (100, 200)
            // of 50 × 60 in the clockwise copy maps to x = 200, y = 480 - 100 - 50 = 330, size 60
            // × 50. The same find in the counterclockwise copy maps to x = 640 - 200 - 60 = 380, y
            // = 100. Without this step, overlaps between passes could not be compared.
            if (rotation == cv::ROTATE_90_CLOCKWISE)
                face = cv::Rect(face.y, gray.rows - face.x - face.width, face.height, face.width);
            else if (rotation == cv::ROTATE_90_COUNTERCLOCKWISE)
                face = cv::Rect(gray.cols - face.y - face.height, face.x, face.height, face.width);
            addDistinctFace(faces, face);
        }
    }
    // OpenCV counts y down from the top, while the result counts up from the bottom. In a picture
    // 480 high, a face at y = 100 with height 50 gets y = 480 - 100 - 50 = 330.
    std::vector<Rect> rects;
    rects.reserve(faces.size());
    for (const auto& face : faces)
        rects.push_back({ { double(face.x), double(gray.rows - face.y - face.height) }, { double(face.width), double(face.height) } });
    return rects;
}

// Corners in the order top left, top right, bottom right, bottom left.
std::array<Point, 4> orderedCorners(const std::vector<cv::Point>& quad)
{
    // With y growing downwards, x + y is smallest at the top left and largest at the bottom right,
    // while y - x is smallest at the top right and largest at the bottom left. For (10, 20), (300,
    // 30), (310, 400), (5, 390) the sums are 30, 330, 710, 395 and the differences 10, -270, 90,
    // 385. The quad must not be empty, since the found iterators are dereferenced.
    std::array<Point, 4> corners;
    auto sum = [](const cv::Point& p) { return p.x + p.y; };
    auto difference = [](const cv::Point& p) { return p.y - p.x; };
    auto byKey = [](auto key) { return [key](const cv::Point& a, const cv::Point& b) { return key(a) < key(b); }; };
    cv::Point topLeft = *std::min_element(quad.begin(), quad.end(), byKey(sum));
    cv::Point bottomRight = *std::max_element(quad.begin(), quad.end(), byKey(sum));
    cv::Point topRight = *std::min_element(quad.begin(), quad.end(), byKey(difference));
    cv::Point bottomLeft = *std::max_element(quad.begin(), quad.end(), byKey(difference));
    corners[0] = { double(topLeft.x), double(topLeft.y) };
    corners[1] = { double(topRight.x), double(topRight.y) };
    corners[2] = { double(bottomRight.x), double(bottomRight.y) };
    corners[3] = { double(bottomLeft.x), double(bottomLeft.y) };
    return corners;
}

// Looks for the largest convex four-sided outline. The corners are in full-size pixels with the
// origin at the top left, unlike the rectangles of faceRects, and are what warpPage expects. On
// false, corners is left untouched.
bool pageCorners(const Image& image, std::array<Point, 4>& corners)
{
    cv::Mat bgr = visionMatrix(image);
    // Found on a smaller copy: outlines of a page do not need every pixel, and noise shrinks away.
    double shrink = std::min(1.0, 800.0 / std::max(bgr.cols, bgr.rows));
    cv::Mat small;
    // A 4000 × 3000 picture has shrink 0.2 and becomes 800 × 600; one whose longer side is 800 or
    // less keeps its size, as the factor is capped at 1.
    cv::resize(bgr, small, cv::Size(), shrink, shrink, cv::INTER_AREA);
    cv::Mat gray, edges;
    cv::cvtColor(small, gray, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(gray, gray, cv::Size(5, 5), 0);
    cv::Canny(gray, edges, 50, 150);
    // Thickening the edges closes small gaps, so that a page's border comes out as one closed
    // contour rather than several pieces.
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    // This starts as the least area accepted and then rises to the best found so far. On an 800 ×
    // 600 copy a page must cover more than 48000 pixels.
    double best = 0.1 * small.cols * small.rows;
    std::vector<cv::Point> page;
    for (const auto& contour : contours) {
        std::vector<cv::Point> polygon;
        // Points that stray less than 2% of the outline's length are smoothed away: with a
        // perimeter of 2000 that is 40 pixels, enough to reduce a slightly curled page to its four
        // corners.
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        if (polygon.size() != 4 || !cv::isContourConvex(polygon))
            continue;
        double area = std::fabs(cv::contourArea(polygon));
        if (area > best) {
            best = area;
            page = polygon;
        }
    }
    if (page.empty())
        return false;
    // Back to full-size pixels: with shrink 0.2, the point (100, 50) becomes (500, 250).
    for (auto& point : page)
        point = cv::Point(int(std::lround(point.x / shrink)), int(std::lround(point.y / shrink)));
    corners = orderedCorners(page);
    return true;
}

// Straightens the quadrilateral into an upright rectangle. The corners must come in the order that
// orderedCorners gives, since each index is tied to a fixed corner of the result.
RefPtr<Image> warpPage(const Image& image, const std::array<Point, 4>& corners)
{
    auto distance = [](const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    // The longer of two opposite edges sets the size, so the nearer edge of a tilted page is not
    // squeezed. A top edge of 600 and a bottom edge of 640 give a width of 640.
    int width = int(std::lround(std::max(distance(corners[0], corners[1]), distance(corners[3], corners[2]))));
    int height = int(std::lround(std::max(distance(corners[0], corners[3]), distance(corners[1], corners[2]))));
    // Corners that nearly coincide leave nothing to straighten, so the picture comes back with its
    // own bitmap and scale.
    if (width < 2 || height < 2)
        return Image::create(image.bitmapRef(), image.scale());
    // The targets are the outermost pixels, not the size: a width of 640 runs from 0 to 639.
    cv::Point2f from[4], to[4] = { { 0, 0 }, { float(width - 1), 0 }, { float(width - 1), float(height - 1) }, { 0, float(height - 1) } };
    for (int index = 0; index < 4; ++index)
        from[index] = cv::Point2f(float(corners[index].x), float(corners[index].y));
    cv::Mat warped;
    // Where a corner lies outside the picture, the nearest edge pixels are repeated instead of
    // leaving black.
    cv::warpPerspective(visionMatrix(image), warped, cv::getPerspectiveTransform(from, to), cv::Size(width, height),
        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return imageFromMatrix(warped);
}

// An ONNX image classifier that takes a 224 × 224 RGB picture, centre-cropped, normalised as ImageNet
// models are, and answers one score a label; scores that do not sum to one are taken through softmax.
class OnnxImageClassifier final : public ImageClassifier {
public:
    OnnxImageClassifier(cv::dnn::Net net, std::vector<String> labels)
        : m_net(std::move(net))
        , m_labels(std::move(labels))
    {
    }

    bool classify(const Image& image, std::vector<Observation>& observations, String* error) override
    {
        // Emptied before anything can fail, so a false answer does not leave the results of an
        // earlier call behind.
        observations.clear();
        try {
            cv::Mat bgr = visionMatrix(image);
            int side = std::min(bgr.cols, bgr.rows);
            // The largest centred square, as a view into bgr without copying: 640 × 480 gives side
            // 480 at x = 80, y = 0.
            cv::Mat square = bgr(cv::Rect((bgr.cols - side) / 2, (bgr.rows - side) / 2, side, side));
            cv::Mat input;
            cv::resize(square, input, cv::Size(224, 224), 0, 0, cv::INTER_AREA);
            // Values go from 0–255 to 0–1 first, because the means and deviations below are on
            // that scale. The channels are still in B, G, R order, so the constants are listed
            // blue first. A red of 255 becomes (1 - 0.485) / 0.229, about 2.25.
            input.convertTo(input, CV_32F, 1.0 / 255);
            cv::subtract(input, cv::Scalar(0.406, 0.456, 0.485), input);
            cv::divide(input, cv::Scalar(0.225, 0.224, 0.229), input);
            // Swaps blue and red now that normalising is done, and lays the picture out as one
            // batch of three planes. The scale of 1 and the empty mean keep blobFromImage from
            // normalising again.
            cv::Mat blob = cv::dnn::blobFromImage(input, 1.0, cv::Size(), cv::Scalar(), true, false);
            // setInput and forward work on the same network, so two threads must not interleave
            // them. The lock is held to the end of the call, while the scores are read.
            std::lock_guard lock(m_lock);
            m_net.setInput(blob);
            // Whatever shape the model answers in, the scores become one row, so that the column
            // is the label's index.
            cv::Mat scores = m_net.forward().reshape(1, 1);
            scores.convertTo(scores, CV_32F);
            double total = cv::sum(scores)[0];
            double minimum = 0;
            cv::minMaxLoc(scores, &minimum);
            // Scores 0.7, 0.2, 0.1 already form a distribution and stay as they are; 2, 1, 0 sum
            // to 3 and go through softmax.
            if (minimum < 0 || std::fabs(total - 1) > 0.01) {
                double maximum = 0;
                cv::minMaxLoc(scores, nullptr, &maximum);
                // Taking the maximum off first makes the largest exponent 0, so exp cannot
                // overflow, and the ratios do not change. Scores 2, 1, 0 become 1, 0.368, 0.135
                // and, divided by their sum, about 0.665, 0.245, 0.090.
                cv::exp(scores - maximum, scores);
                scores /= cv::sum(scores)[0];
            }
            for (int index = 0; index < scores.cols; ++index) {
                // A score beyond the end of the label list is named by its index, so a short or
                // missing list still gives usable results.
                String label = size_t(index) < m_labels.size() ? m_labels[index] : format("%d", { Value(index) });
                observations.push_back({ label, scores.at<float>(0, index) });
            }
            // Most confident first; the stable sort leaves equal scores in the model's own order.
            std::stable_sort(observations.begin(), observations.end(),
                [](const Observation& a, const Observation& b) { return a.confidence > b.confidence; });
            return true;
        } catch (const cv::Exception& exception) {
            if (error)
                *error = String(exception.what());
            return false;
        }
    }

private:
    std::mutex m_lock;
    cv::dnn::Net m_net;
    // The label at position n names the score at column n, counted from 0.
    std::vector<String> m_labels;
};

RefPtr<ImageClassifier> loadClassifier(const String& modelPath, const String& labelsPath, String* error)
{
    try {
        // Failure can show itself in two ways, as an exception or as an empty network, and both
        // end in null with the error filled in.
        cv::dnn::Net net = cv::dnn::readNetFromONNX(modelPath.utf8());
        if (net.empty()) {
            if (error)
                *error = format("The model %@ could not be read", { Value(modelPath) });
            return nullptr;
        }
        std::vector<String> labels;
        // A label file that does not open is no error: the list stays empty and classify falls
        // back to numbers. Blank lines are kept as labels, because dropping one would shift the
        // names after it.
        std::ifstream file(labelsPath.utf8());
        for (std::string line; std::getline(file, line);)
            labels.push_back(String(line));
        return make<OnnxImageClassifier>(std::move(net), std::move(labels));
    } catch (const cv::Exception& exception) {
        if (error)
            *error = String(exception.what());
        return nullptr;
    }
}

class V4L2CameraDevice final : public CameraDevice {
public:
    explicit V4L2CameraDevice(std::unique_ptr<cv::VideoCapture> capture)
        : m_capture(std::move(capture))
    {
    }

    RefPtr<Image> captureFrame(String* error) override
    {
        // Lets one thread at a time read from the capture, whose read moves the stream on to its
        // next frame.
        std::lock_guard lock(m_lock);
        cv::Mat frame;
        // An unsuccessful read and an empty frame are treated alike. The capture itself is not
        // checked for null: openCamera hands over one that exists and has opened.
        if (!m_capture->read(frame) || frame.empty()) {
            if (error)
                *error = "The camera gave no picture.";
            return nullptr;
        }
        return imageFromMatrix(frame);
    }

private:
    std::mutex m_lock;
    std::unique_ptr<cv::VideoCapture> m_capture;
};

RefPtr<CameraDevice> openCamera(const String& devicePath, String* error)
{
    auto capture = std::make_unique<cv::VideoCapture>(devicePath.utf8(), cv::CAP_V4L2);
    // The constructor reports a device it cannot open through isOpened, so this is asked before a
    // device object is made.
    if (!capture->isOpened()) {
        if (error)
            *error = format("The camera %@ could not be opened.", { Value(devicePath) });
        return nullptr;
    }
    return make<V4L2CameraDevice>(std::move(capture));
}

} // namespace

} // namespace Orvex

// C linkage keeps the symbol's name plain and default visibility exports it, so that it can be
// looked up by name in the loaded library.
extern "C" __attribute__((visibility("default"))) const Orvex::VisionModule* orvexVisionModule()
{
    // Built at the first call and kept for the life of the library; the caller borrows the pointer
    // and must not free it. The entries are matched by position, so their order must follow the
    // fields of VisionModule.
    static const Orvex::VisionModule module { Orvex::VisionModule::description.version, Orvex::faceRects, Orvex::pageCorners,
        Orvex::warpPage, Orvex::loadClassifier, Orvex::openCamera };
    return &module;
}
