#include "image/GifAnimationWriter.h"

#include "image/Bitmap.h"
#include "image/GifModule.h"
#include "runtime/Data.h"

namespace Orvex {

std::unique_ptr<GifAnimationWriter> GifAnimationWriter::create(int loopCount, String* error)
{
    const GifModule* module = loadModule<GifModule>(error);
    if (!module)
        return nullptr;
    void* animation = module->beginAnimation(loopCount, error);
    if (!animation)
        return nullptr;
    return std::make_unique<GifAnimationWriter>(*module, animation);
}

GifAnimationWriter::GifAnimationWriter(const GifModule& module, void* animation)
    : m_module(module)
    , m_animation(animation)
{
}

GifAnimationWriter::~GifAnimationWriter()
{
    if (m_animation)
        m_module.discardAnimation(m_animation);
}

bool GifAnimationWriter::addFrame(const Bitmap& frame, double delay, String* error)
{
    if (!m_animation) {
        if (error)
            *error = "The animation is finished";
        return false;
    }
    if (!m_module.addAnimationFrame(m_animation, frame, delay, error))
        return false;
    ++m_frameCount;
    return true;
}

RefPtr<Data> GifAnimationWriter::finish(String* error)
{
    if (!m_animation || !m_frameCount) {
        if (error)
            *error = "The animation has no frame";
        return nullptr;
    }
    void* animation = m_animation;
    m_animation = nullptr;
    return m_module.finishAnimation(animation, error);
}

} // namespace Orvex
