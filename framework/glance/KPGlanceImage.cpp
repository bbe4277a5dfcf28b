/*
 * Shows an image that a leaf names by variable instead of holding it. The image is looked up in
 * the action's variables when the renderer is set up, and releaseResources later removes the
 * stored assets and empties the variable. Rendering therefore has to come before the release.
 */
#include "glance/KPGlanceImage.h"

#include "engine/KPActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "glance/KPGlanceImageView.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "utilities/KPValueHolder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceImage,
    KPFieldTableBuilder table(b);
    table.field<&KPGlanceImage::m_variable>("variable");
    table.field<&KPGlanceImage::m_align>("align");
    table.field<&KPGlanceImage::m_inset>("inset");
    table.field<&KPGlanceImage::m_imageDimension>("imageDimension");
    table.field<&KPGlanceImage::m_roundShape>("roundShape");
    table.field<&KPGlanceImage::m_customWidth>("customWidth");
    table.field<&KPGlanceImage::m_customHeight>("customHeight"))

KPGlanceImage::KPGlanceImage() = default;
KPGlanceImage::~KPGlanceImage() = default;

void KPGlanceImage::releaseResources(KPActionContext& context)
{
    if (m_variable.isEmpty())
        return;
    // The raw value: the holder itself, without loading its image.
    Value raw = context.valueForVariable("~" + m_variable);
    // Assets are removed through the holder, so this comes before the variable is cleared. A value
    // of another kind is only cleared.
    if (auto* holder = raw.as<KPValueHolder>())
        holder->removeAssets();
    context.setValueForVariable(m_variable, Value());
}

// Answers null without an action, without its variables or without a variable name.
RefPtr<Image> KPGlanceImage::imageInAction(const KPAction* action) const
{
    RefPtr<KPLocalActionContext> variables = action ? action->actionContext() : nullptr;
    if (!variables || m_variable.isEmpty())
        return nullptr;
    // Reading by the plain name, without the "~" used for release, asks for the value itself and
    // not its holder.
    return UIImageExtended::imageWithValue(variables->valueForVariable(m_variable));
}

RefPtr<View> KPGlanceImage::createRenderer() const
{
    return make<KPGlanceImageView>();
}

void KPGlanceImage::setupRenderer(View& view, const Color* baseColor, KPAction* action, bool showBorder) const
{
    KPGlanceObject::setupRenderer(view, baseColor, action, showBorder);
    auto* imageView = dynamic_cast<KPGlanceImageView*>(&view);
    if (!imageView)
        return;
    imageView->setGlanceImage(RefPtr<KPGlanceImage>(const_cast<KPGlanceImage*>(this)));
    // The image is resolved once here, so a variable that changes later needs another setup. A
    // null result is passed on too, which replaces an image set earlier.
    imageView->setImage(imageInAction(action));
    imageView->setShowBorder(showBorder);
}
