/*
 * Runs each input image through one photo effect and stores the results as an array in the out
 * variable. The effect's identifier comes from a variable if one is named and holds a value, else
 * from the chosen filter, and its position in the option table selects the effect. The run's task
 * result links the methods: perform sets it to success, filter marks it failed on an unknown
 * identifier, and applyFilter checks it after each image to decide whether to go on.
 */
#include "tasks/media/KPTask_ApplyPhotoFilter.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/PhotoEffects.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ApplyPhotoFilter,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Apply Photo Filter", .taskFunctionName = "applyPhotoFilter" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_ApplyPhotoFilter::m_filter>("filter").form("Filter", KPEditors::options<&KPTask_ApplyPhotoFilter::filterTable>(0));
    table.field<&KPTask_ApplyPhotoFilter::m_filterVariable>("filterVariable")
        .form("└ variable", KPEditors::variable("variable", 1), KPPropertyRecipe::Advanced))

const KPOptionTable& KPTask_ApplyPhotoFilter::filterTable()
{
    // Row positions are cast straight to effect numbers in filter, so adding, removing or moving a
    // row must be matched in the effects' enumeration.
    static const KPOptionTable table {
        { "photoEffectNone", "None" },
        { "photoEffectLinear", "Linear" },
        { "photoEffectVignette", "Vignette" },
        { "photoEffectInstant", "Instant" },
        { "photoEffectProcess", "Process" },
        { "photoEffectTransfer", "Transfer" },
        { "photoEffectSepia", "Sepia" },
        { "photoEffectChrome", "Chrome" },
        { "photoEffectFade", "Fade" },
        { "photoEffectCurve", "Curve" },
        { "photoEffectTonal", "Tonal" },
        { "photoEffectNoir", "Noir" },
        { "photoEffectMono", "Mono" },
        { "photoEffectInvert", "Invert" },
        { "photoEffectBlurLight", "Blur (Light)" },
        { "photoEffectBlurExtraLight", "Blur (Extra Light)" },
        { "photoEffectBlurDark", "Blur (Dark)" },
    };
    return table;
}

void KPTask_ApplyPhotoFilter::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // A new task starts with the table's first row, photoEffectNone.
    m_filter = filters()->first().string();
}

String KPTask_ApplyPhotoFilter::smartFilter()
{
    if (m_filterVariable.isEmpty())
        return m_filter;
    Value held = valueForVariable(m_filterVariable);
    // A named variable without a value falls back to the chosen filter instead of failing.
    if (!held)
        return m_filter;
    return held.isString() ? held.string() : held.description();
}

RefPtr<Image> KPTask_ApplyPhotoFilter::filter(const RefPtr<Image>& image)
{
    String identifier = smartFilter();
    // An empty identifier skips the lookup and counts as unknown; photoEffectSepia gives 6, as the
    // first row is 0.
    int32_t index = identifier.isEmpty() ? -1 : int32_t(filters()->indexOf(Value(identifier)));
    if (index < 0) {
        String message = format("Unsupported photo filter: %@", { Value(identifier.isNull() ? String::empty() : identifier) });
        // Without a run there is no result to mark, but the message is still shown and the image
        // returned unchanged.
        if (auto* run = runtimeContext().get()) {
            run->setFailMessage(message);
            run->setTaskResult(KPTaskResult::Failed);
        }
        showMessageWithTitleAndWait(displayTitle(), message);
        return image;
    }
    // The table's order is the effects' order.
    RefPtr<Image> filtered = PhotoEffects::apply(*image, static_cast<PhotoEffects::Effect>(index));
    // If the effect yields no image, the input is returned, which the caller reads as unchanged.
    return filtered ? filtered : image;
}

void KPTask_ApplyPhotoFilter::applyFilter()
{
    auto filtered = Array::create();
    {
        KPShownProgress shown(*this, "Applying Filter to Photo(s)");
        KPImageTaskSupport::iterateImages(*this, [&](const Value& source, const RefPtr<Image>& image) {
            RefPtr<Image> result = filter(image);
            // The comparison is by pointer: getting the same image back means nothing changed, so
            // the source value itself is kept rather than a rebuilt one.
            filtered->append(result == image ? source : KPImageTaskSupport::resultForSource(source, result));
            auto* run = runtimeContext().get();
            // The source is appended before this check, so with an unknown filter and three images
            // the out variable receives just the first one, unchanged.
            return !run || run->taskResult() == KPTaskResult::Success;
        }, true);
    }
    setValueForOutVariable(Value(filtered));
}

KPTaskResult KPTask_ApplyPhotoFilter::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    applyFilter();
    return run->taskResult();
}

String KPTask_ApplyPhotoFilter::descriptionMarkup() const
{
    // An identifier with no display name in the table is shown as it stands.
    String filterText = m_filterVariable.isEmpty() ? taggedProp(Value(filterName(Value(m_filter)).isNull() ? m_filter : filterName(Value(m_filter))))
                                                   : taggedVariable(Value(m_filterVariable));
    String markup = format("Apply %@ filter to %@ photo(s)", { Value(filterText), Value(taggedVariable(inVariableTitle())) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign result to %@", { Value(taggedVariable(outVariableTitle())) });
    return markup;
}
