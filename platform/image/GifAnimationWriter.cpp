/*
 * Feeds frames to the GIF module and hands back the finished bytes. The first addFrame loads the
 * module and begins the animation, and finish or the destructor gives it up. A non-null
 * m_animation means that this writer still owns it.
 */
#include "image/GifAnimationWriter.h"

#include "image/Bitmap.h"
#include "image/GifModule.h"
#include "modules/ModuleLoader.h"
#include "runtime/Data.h"

namespace Orvex {

GifAnimationWriter::GifAnimationWriter(int loopCount, FrameSizes frameSizes)
    : m_loopCount(loopCount)
    , m_frameSizes(frameSizes)
{
}

GifAnimationWriter::~GifAnimationWriter()
{
    if (m_animation && m_module)
        m_module->discardAnimation(m_animation);
}

bool GifAnimationWriter::addFrame(const Bitmap& frame, double delay, String* error)
{
    if (m_finished) {
        if (error)
            *error = "The GIF is already finished";
        return false;
    }
    if (!m_animation) {
        m_module = loadModule<GifModule>(error);
        if (!m_module)
            return false;
        bool anySize = m_frameSizes == FrameSizes::Any;
        // Zero sides tell the module to take frames of any size.
        m_animation = m_module->beginAnimation(anySize ? 0 : frame.width(), anySize ? 0 : frame.height(), m_loopCount, error);
        if (!m_animation)
            return false;
    }
    if (!m_module->addFrame(m_animation, frame, delay, error))
        return false;
    ++m_frameCount;
    return true;
}

RefPtr<Data> GifAnimationWriter::finish(String* error)
{
    m_finished = true;
    if (!m_animation) {
        // An error already in the string, such as one left by a failed addFrame, is kept.
        if (error && error->isEmpty())
            *error = "The GIF has no frames";
        return nullptr;
    }
    // finishAnimation frees the animation, so the pointer is cleared first and the destructor
    // cannot discard it again.
    GifAnimation* animation = m_animation;
    m_animation = nullptr;
    return m_module->finishAnimation(animation, error);
}

} // namespace Orvex
