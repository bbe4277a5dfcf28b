/*
 * Joins a camera preview to the bar-code reader and reports what is found in view coordinates.
 * Starting opens the current camera and gives the preview a reader function. That function finds
 * codes on the reading thread and returns a second function, which the preview runs on the main
 * thread once it knows where the frame was placed. Both work on the shared State, and stopping
 * empties it.
 */
#include "recognition/BarcodeScanner.h"

#include "image/Image.h"
#include "loop/RunLoop.h"
#include "recognition/BarcodeReader.h"
#include "recognition/Camera.h"
#include "recognition/CameraPreview.h"
#include "ui/View.h"
#include <algorithm>

namespace Orvex {

struct BarcodeScanner::State {
    RefPtr<CameraPreview> preview;
    ResultBlock resultBlock;
};

void BarcodeScanner::requestCameraPermission(std::function<void(bool granted)> completion)
{
    Camera::current()->requestAccess([completion = std::move(completion)](bool granted) {
        RunLoop::main().post([completion, granted] { completion(granted); });
    });
}

bool BarcodeScanner::scanningProhibited()
{
    auto status = Camera::current()->authorizationStatus();
    return status == Camera::Authorization::denied || status == Camera::Authorization::restricted;
}

bool BarcodeScanner::cameraIsPresent()
{
    return Camera::current()->isPresent();
}

RefPtr<BarcodeScanner> BarcodeScanner::create(RefPtr<View> previewView)
{
    return make<BarcodeScanner>(std::move(previewView));
}

BarcodeScanner::BarcodeScanner(RefPtr<View> previewView)
    : m_state(std::make_shared<State>())
{
    m_state->preview = CameraPreview::create(std::move(previewView));
}

BarcodeScanner::~BarcodeScanner()
{
    stop();
}

bool BarcodeScanner::start(ResultBlock resultBlock, String* error)
{
    // While running, a further start opens nothing and keeps the first result block.
    if (m_state->preview->isRunning())
        return true;
    auto device = Camera::current()->openDevice(error);
    if (!device)
        return false;
    m_state->resultBlock = std::move(resultBlock);
    // The functions hold State instead of the scanner. State owns the preview, which stores the
    // reader, so this is a reference cycle until stop() makes the preview drop it.
    auto state = m_state;
    m_state->preview->start(std::move(device), [state](const Image& frame) -> std::function<void(const Rect&)> {
        auto read = BarcodeReader::read(frame);
        // At least 1, so an empty frame cannot cause a division by zero below.
        double width = std::max(1, frame.pixelWidth());
        double height = std::max(1, frame.pixelHeight());
        return [state, read = std::move(read), width, height](const Rect& placed) {
            // A 1280x720 frame filling a 640x450 view is placed at x -80 with size 800x450, a
            // scale of 0.625; a code at x 400, 80 wide, lands at x 170, 50 wide.
            double scaleX = placed.size.width / width;
            double scaleY = placed.size.height / height;
            std::vector<Code> codes;
            codes.reserve(read.size());
            for (const auto& code : read) {
                Rect bounds { { placed.origin.x + code.bounds.origin.x * scaleX, placed.origin.y + code.bounds.origin.y * scaleY },
                    { code.bounds.size.width * scaleX, code.bounds.size.height * scaleY } };
                codes.push_back({ code.text, code.type, bounds });
            }
            if (state->resultBlock)
                state->resultBlock(codes);
        };
    });
    return true;
}

void BarcodeScanner::stop()
{
    m_state->preview->stop();
    m_state->resultBlock = nullptr;
}

bool BarcodeScanner::isRunning() const
{
    return m_state->preview->isRunning();
}

RefPtr<CameraDevice> BarcodeScanner::captureDevice() const
{
    return m_state->preview->device();
}

} // namespace Orvex
