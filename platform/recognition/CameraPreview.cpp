/*
 * Runs a capture loop on its own thread and hands frames to the main thread for display. Each
 * captured frame goes to the reader first, then is posted together with the function the reader
 * returned, unless an earlier frame is still waiting. The main thread shows the image and calls
 * that function with its placement. Thread and posted work share ownership of State, so it
 * outlives the preview object if they still need it.
 */
#include "recognition/CameraPreview.h"

#include "image/Image.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "recognition/Camera.h"
#include "ui/ImageView.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Orvex {

struct CameraPreview::State {
    RefPtr<View> previewView;
    RefPtr<ImageView> frameView;
    RefPtr<CameraDevice> device;
    FrameReader reader;
    RefPtr<Image> shownFrame;
    std::atomic<bool> running { false };
    // A frame waits on the main queue at most one at a time, so a busy main thread is not flooded.
    std::atomic<bool> delivering { false };
    std::mutex lock;
    std::condition_variable stopped;
    std::unique_ptr<Thread> thread;

    void show(const RefPtr<Image>& frame, const std::function<void(const Rect&)>& then)
    {
        // A frame posted before stop() may arrive after it and is dropped here, along with its
        // function. There is no frame view when the preview was created without a view.
        if (!running || !frameView)
            return;
        frameView->setFrame(previewView->bounds());
        frameView->setImage(frame);
        shownFrame = frame;
        if (then)
            then(ImageView::placement(frame->size(), previewView->bounds(), ContentMode::ScaleAspectFill));
    }
};

namespace {

// Enough frames to feel live, few enough to leave the CPU to others.
constexpr auto previewFrameInterval = std::chrono::milliseconds(66);

void readFrames(const std::shared_ptr<CameraPreview::State>& state)
{
    while (state->running && !Thread::isCurrentCancelled()) {
        auto started = std::chrono::steady_clock::now();
        String error;
        RefPtr<Image> frame = state->device->captureFrame(&error);
        if (frame && state->running) {
            std::function<void(const Rect&)> then = state->reader ? state->reader(*frame) : nullptr;
            // exchange returns the old value: true means a frame is still queued, so this one is
            // discarded, even though the reader has already seen it.
            if (!state->delivering.exchange(true)) {
                RunLoop::main().post([state, frame, then = std::move(then)] {
                    // Cleared before showing, so the reading thread can queue the next frame
                    // meanwhile.
                    state->delivering = false;
                    state->show(frame, then);
                });
            }
        }
        std::unique_lock lock(state->lock);
        // The interval counts from the start of the capture: 20 ms of work leaves a 46 ms wait,
        // and 80 ms leaves none. stop() ends the wait early.
        state->stopped.wait_until(lock, started + previewFrameInterval, [&] { return !state->running.load(); });
    }
}

} // namespace

RefPtr<CameraPreview> CameraPreview::create(RefPtr<View> previewView)
{
    return make<CameraPreview>(std::move(previewView));
}

CameraPreview::CameraPreview(RefPtr<View> previewView)
    : m_state(std::make_shared<State>())
{
    m_state->previewView = std::move(previewView);
}

CameraPreview::~CameraPreview()
{
    stop();
}

void CameraPreview::start(RefPtr<CameraDevice> device, FrameReader reader)
{
    if (m_state->running || !device)
        return;
    m_state->device = std::move(device);
    m_state->reader = std::move(reader);
    // Made once and kept across stop and start, so restarting does not stack further subviews.
    if (!m_state->frameView && m_state->previewView) {
        m_state->frameView = make<ImageView>();
        m_state->frameView->setContentMode(ContentMode::ScaleAspectFill);
        m_state->frameView->setFrame(m_state->previewView->bounds());
        m_state->previewView->addSubview(m_state->frameView);
    }
    // Set before the thread exists, or its loop could see false and end at once.
    m_state->running = true;
    auto state = m_state;
    m_state->thread = std::make_unique<Thread>("Camera preview", [state] { readFrames(state); });
}

void CameraPreview::stop()
{
    {
        // Changing running under the lock keeps the wake-up from falling between the waiting
        // thread's check of it and its sleep, which would delay stopping until the interval ran
        // out.
        std::lock_guard lock(m_state->lock);
        if (!m_state->running && !m_state->thread)
            return;
        m_state->running = false;
    }
    m_state->stopped.notify_all();
    // The thread goes before the reader and device, because its loop uses both without a lock.
    m_state->thread.reset();
    m_state->reader = nullptr;
    if (m_state->device && m_state->device->torchOn())
        m_state->device->setTorchOn(false);
    m_state->device = nullptr;
}

bool CameraPreview::isRunning() const
{
    return m_state->running;
}

RefPtr<CameraDevice> CameraPreview::device() const
{
    return m_state->device;
}

RefPtr<Image> CameraPreview::shownFrame() const
{
    return m_state->shownFrame;
}

} // namespace Orvex
