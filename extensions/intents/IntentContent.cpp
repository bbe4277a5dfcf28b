/*
 * Picks what a finished run shows and packs it as a value with its content type. The option
 * chooses between the glance, drawn and encoded as PNG, and the run's input variable, whose value
 * is tried against one kind after another until one fits. An empty optional means nothing to show
 * at each stage, which is what lets option 0 go on from the glance to the output. Images leave
 * here as raw bytes; IntentHandler encodes them for the answer.
 */
#include "IntentContent.h"

#include "../common/IntentResponseKeys.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarItem.h"
#include "calendar/CalendarReminder.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "glance/KPGlance.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "launcher/KPActionCellViewV2.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/KPFeedItem.h"
#include "utilities/KPLocation.h"
#include "utilities/KPReminderValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
namespace Keys = IntentResponseKeys;

namespace {

// Takes a number or a string that is not blank, so both 3 and "3" give 3; nil, a blank string or
// another type gives the fallback.
int64_t integerVariable(KPRuntimeActionContext& context, const char* name, int64_t fallback)
{
    Value value = context.valueForVariable(name);
    if (value.isNumber() || (value.isString() && !value.string().trimmed().isEmpty()))
        return value.longLongValue();
    return fallback;
}

IntentContent textContent(const String& text, Keys::ContentType type)
{
    return { Value(text), type };
}

// A text that parses as a link with a scheme is a page to show; "<html>" at its start makes it HTML.
IntentContent contentForText(const String& text)
{
    // Parsing alone is not enough, since a plain word can be a valid relative URL; the scheme is
    // what makes it a link.
    if (RefPtr<URL> link = URL::create(text); link && !link->scheme().isEmpty())
        return textContent(text, Keys::WebPage);
    // The trimmed, lowercased copy serves this test alone: leading spaces or capitals in the tag
    // do not matter, and the text goes on as written.
    bool isHTML = text.trimmed().lowercased().startsWith("<html>");
    return textContent(text, isHTML ? Keys::HTMLText : Keys::Text);
}

// The glance's decoration flags as they were, whether drawing succeeded or raised.
class GlanceDrawingFlags final {
public:
    explicit GlanceDrawingFlags(KPGlance& glance)
        : m_glance(glance)
        , m_showStandardDecorations(glance.showStandardDecorations())
    {
        glance.setShowStandardDecorations(false);
        glance.setHideWorkflowButtons(true);
    }
    ~GlanceDrawingFlags()
    {
        m_glance.setShowStandardDecorations(m_showStandardDecorations);
        m_glance.setHideWorkflowButtons(false);
    }

private:
    // A plain reference, so the glance must outlive this object; obtainGlanceContent() holds it in
    // a RefPtr around the block.
    KPGlance& m_glance;
    bool m_showStandardDecorations;
};

} // namespace

std::optional<IntentContent> IntentContent::obtainContent(KPRuntimeActionContext& context, KPAction& action, int64_t option)
{
    switch (option) {
    case 0:
        // A missing glance and a tile that could not be drawn or encoded both come back empty, and
        // then the output is shown instead.
        if (auto glance = obtainGlanceContent(context, action))
            return glance;
        return obtainOutputContent(context);
    case 1:
        return obtainGlanceContent(context, action);
    case 2:
        return obtainOutputContent(context);
    default:
        return std::nullopt;
    }
}

std::optional<IntentContent> IntentContent::obtainGlanceContent(KPRuntimeActionContext& context, KPAction& action)
{
    // The run's own glance wins; a variable that is unset or holds something else gives null, and
    // the action's glance is used.
    RefPtr<KPGlance> glance(context.valueForVariable(KPVariableNames::shared().glance).as<KPGlance>());
    if (!glance)
        glance = action.glance();
    if (!glance)
        return std::nullopt;
    int64_t size = integerVariable(context, "$siriGlanceSize", 2);
    int64_t columns = integerVariable(context, "$siriGlanceSizeCols", 2);
    int64_t rows = integerVariable(context, "$siriGlanceSizeRows", 2);
    RefPtr<Image> tile;
    {
        // The block ends this object's life right after drawing, so the flags are put back before
        // the encoding, and also when drawing raises.
        GlanceDrawingFlags flags(*glance);
        // Columns and rows are raised to at least 1 before the cast to unsigned: −1 would
        // otherwise turn into 4294967295.
        tile = KPActionCellViewV2::renderActionAsImage(RefPtr<KPActionBase>(&action), glance, size, 100, Color::create(0, 0, 0),
            Color::create(1, 1, 1), static_cast<uint32_t>(std::max<int64_t>(columns, 1)), static_cast<uint32_t>(std::max<int64_t>(rows, 1)),
            false, 0);
    }
    RefPtr<Data> png = tile ? ImageCodec::encodePNG(*tile) : nullptr;
    if (!png)
        return std::nullopt;
    return IntentContent { Value(png), Keys::GlanceImage };
}

std::optional<IntentContent> IntentContent::obtainOutputContent(KPRuntimeActionContext& context)
{
    Value value = context.valueForVariable(KPVariableNames::shared().input);
    // Only the first element of a list is shown; an empty list becomes nil and so gives no
    // content.
    if (auto* list = value.as<Array>())
        value = list->count() ? list->first() : Value();
    return contentForValue(value);
}

// The order of the tests decides when a value fits several of them. Conversion to an image goes
// first, so whatever converts is shown as an image even if a later test would match; only when the
// JPEG encoding fails does the value go on to the tests below.
std::optional<IntentContent> IntentContent::contentForValue(const Value& value)
{
    if (value.isNil())
        return std::nullopt;
    if (RefPtr<Image> image = UIImageExtended::imageWithValue(value)) {
        if (RefPtr<Data> jpeg = ImageCodec::encodeJPEG(*image, 1.0))
            return IntentContent { Value(jpeg), Keys::Image };
    }
    if (value.isString())
        return contentForText(value.string());
    if (auto* link = value.as<URL>())
        return textContent(link->absoluteString(), Keys::WebPage);
    // A holder without a link falls through to the later tests, whereas an event or reminder
    // holder without a text ends the search with no content.
    if (auto* holder = value.as<KPURLValueHolder>()) {
        if (RefPtr<KPURL> link = holder->url())
            return textContent(link->absoluteString(), Keys::WebPage);
    }
    if (auto* item = value.as<CalendarEvent>())
        return textContent(KPEventValueHolder::detailedDescription(item), Keys::Text);
    // A holder fetches its item by identifier (a run's holders come unfetched); one the store no longer
    // knows gives no content.
    if (auto* holder = value.as<KPEventValueHolder>()) {
        String text = KPEventValueHolder::detailedDescription(holder->eventValue().as<CalendarItem>());
        return text.isNull() ? std::nullopt : std::optional(textContent(text, Keys::Text));
    }
    if (auto* item = value.as<CalendarReminder>())
        return textContent(KPReminderValueHolder::detailedDescription(item), Keys::Text);
    if (auto* holder = value.as<KPReminderValueHolder>()) {
        String text = KPReminderValueHolder::detailedDescription(holder->reminderValue().as<CalendarItem>());
        return text.isNull() ? std::nullopt : std::optional(textContent(text, Keys::Text));
    }
    // A feed item is shown as the page it links to, not by its own text.
    if (auto* item = value.as<KPFeedItem>())
        return textContent(item->link(), Keys::WebPage);
    if (auto* contact = value.as<KPContact>())
        return textContent(contact->detailedDescription(), Keys::Text);
    if (auto* holder = value.as<KPContactValueHolder>()) {
        if (RefPtr<KPContact> contact = holder->contactValue())
            return textContent(contact->detailedDescription(), Keys::Text);
    }
    // Tried last because it converts the value instead of testing for one class, so the kinds
    // above take precedence.
    if (RefPtr<KPLocation> location = KPLocation::locationForValue(value))
        return IntentContent { Value(Array::create({ Value(location->latitude()), Value(location->longitude()) })), Keys::Map };
    return std::nullopt;
}
