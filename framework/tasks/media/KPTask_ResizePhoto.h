#pragma once

#include "engine/KPTask.h"
#include "runtime/Color.h"

namespace Orvex {
class Image;
} // namespace Orvex

// Resize Photos: each input image scaled to fit a box (by the smaller of the two ratios), enlarged only
// with "upscale". Image holders come out as holders of their store type with their metadata, less the
// geometry.
class KPTask_ResizePhoto final : public KPTask {
    ORVEX_OBJECT(KPTask_ResizePhoto, KPTask)
public:
    KPTask_ResizePhoto() = default;

    const Orvex::String& width() const { return m_width; }
    void setWidth(Orvex::String value) { setField<&KPTask_ResizePhoto::m_width>(std::move(value)); }
    const Orvex::String& height() const { return m_height; }
    void setHeight(Orvex::String value) { setField<&KPTask_ResizePhoto::m_height>(std::move(value)); }
    bool upscale() const { return m_upscale; }
    void setUpscale(bool value) { setField<&KPTask_ResizePhoto::m_upscale>(value); }

    // The value of the variable the text names, else the text, as a number.
    double dimension(const Orvex::String&);
    Orvex::RefPtr<Orvex::Image> resizeImage(const Orvex::RefPtr<Orvex::Image>&, Orvex::Size) const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void progressCancelled() override;
    Orvex::String displayTitle() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;
    std::vector<Orvex::String> utis() const override { return imageUTIs(); }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    Orvex::String m_width { "320" };
    Orvex::String m_height { "320" };
    bool m_upscale { false };
    std::atomic<bool> m_cancelled { false };
};
