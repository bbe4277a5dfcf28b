#include "recognition/BarcodeScanner.h"

#include "image/Image.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "recognition/BarcodeReader.h"
#include "recognition/Camera.h"
#include "ui/ImageView.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Orvex {

struct BarcodeScanner::State {
    RefPtr<View> previewView;
    RefPtr<ImageView> frameView;
    RefPtr<CameraDevice> device;
    ResultBlock resultBlock;
    std::atomic<bool> running { false };
    // A frame's codes wait on the main queue at most one at a time, so a busy main thread is not flooded.
    std::atomic<bool> delivering { false };
    std::mutex lock;
    std::condition_variable stopped;
    std::unique_ptr<Thread> thread;

    void deliver(const RefPtr<Image>& frame, const std::vector<BarcodeReader::Code>& read)
    {
        if (!running || !frameView)
            return;
        frameView->setFrame(previewView->bounds());
        frameView->setImage(frame);
        Rect placed = ImageView::placement(frame->size(), previewView->bounds(), ContentMode::ScaleAspectFill);
        double scaleX = placed.size.width / std::max(1, frame->pixelWidth());
        double scaleY = placed.size.height / std::max(1, frame->pixelHeight());
        std::vector<Code> codes;
        codes.reserve(read.size());
        for (const auto& code : read) {
            Rect bounds { { placed.origin.x + code.bounds.origin.x * scaleX, placed.origin.y + code.bounds.origin.y * scaleY },
                { code.bounds.size.width * scaleX, code.bounds.size.height * scaleY } };
            codes.push_back({ code.text, code.type, bounds });
        }
        if (resultBlock)
            resultBlock(codes);
    }
};

namespace {

// The frame rate the scanner reads at: enough to feel live, little enough to leave the CPU to others.
constexpr auto scannerFrameInterval = std::chrono::milliseconds(66);

void readFrames(const std::shared_ptr<BarcodeScanner::State>& state)
{
    while (state->running && !Thread::isCurrentCancelled()) {
        auto started = std::chrono::steady_clock::now();
        String error;
        RefPtr<Image> frame = state->device->captureFrame(&error);
        if (frame && state->running) {
            auto codes = BarcodeReader::read(*frame);
            if (!state->delivering.exchange(true)) {
                RunLoop::main().post([state, frame, codes = std::move(codes)] {
                    state->delivering = false;
                    state->deliver(frame, codes);
                });
            }
        }
        std::unique_lock lock(state->lock);
        state->stopped.wait_until(lock, started + scannerFrameInterval, [&] { return !state->running.load(); });
    }
}

} // namespace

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
    m_state->previewView = std::move(previewView);
}

BarcodeScanner::~BarcodeScanner()
{
    stop();
}

bool BarcodeScanner::start(ResultBlock resultBlock, String* error)
{
    if (m_state->running)
        return true;
    auto device = Camera::current()->openDevice(error);
    if (!device)
        return false;
    m_state->device = std::move(device);
    m_state->resultBlock = std::move(resultBlock);
    if (!m_state->frameView && m_state->previewView) {
        m_state->frameView = make<ImageView>();
        m_state->frameView->setContentMode(ContentMode::ScaleAspectFill);
        m_state->frameView->setFrame(m_state->previewView->bounds());
        m_state->previewView->addSubview(m_state->frameView);
    }
    m_state->running = true;
    auto state = m_state;
    m_state->thread = std::make_unique<Thread>("Barcode scanner", [state] { readFrames(state); });
    return true;
}

void BarcodeScanner::stop()
{
    {
        std::lock_guard lock(m_state->lock);
        if (!m_state->running && !m_state->thread)
            return;
        m_state->running = false;
    }
    m_state->stopped.notify_all();
    m_state->thread.reset();
    m_state->resultBlock = nullptr;
    if (m_state->device && m_state->device->torchOn())
        m_state->device->setTorchOn(false);
    m_state->device = nullptr;
}

bool BarcodeScanner::isRunning() const
{
    return m_state->running;
}

RefPtr<CameraDevice> BarcodeScanner::captureDevice() const
{
    return m_state->device;
}

} // namespace Orvex
