/*
 * Cuts the input videos to one span of whole seconds. The base class calls prepareExport() once,
 * which turns the two property texts into m_start and m_end, and then exportVideo() for the files
 * in turn, which reads them; so the numbers are settled before the first file and shared by all of
 * them.
 */
#include "tasks/media/KPTask_TrimVideo.h"

#include "engine/KPActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_TrimVideo,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Trim Videos", .taskFunctionName = "trimVideos" });
    table.group();
    table.field<&KPTask_TrimVideo::m_startTime>("startTime").form("Start Time", KPEditors::text("variable or value in seconds", 1));
    table.field<&KPTask_TrimVideo::m_endTime>("endTime").form("End Time", KPEditors::text("variable or value in seconds", 1)))
// clang-format on

bool KPTask_TrimVideo::isNumber(const String& text)
{
    // An empty text passes too, so callers test for that first.
    for (char16_t unit : text.view()) {
        if (unit < u'0' || unit > u'9')
            return false;
    }
    return true;
}

int64_t KPTask_TrimVideo::timeInterval(const String& text, int64_t defaultTimeInterval) const
{
    if (text.isEmpty())
        return defaultTimeInterval;
    String number = text;
    // A sign or a decimal point is not a digit, so "-5" is looked up as a variable name; a
    // negative number can only come from a variable's text.
    if (!isNumber(text)) {
        auto context = actionContext();
        Value value = context ? context->valueForVariable(text) : Value();
        number = value ? value.description() : String::empty();
    }
    Value parsed = NSStringExtended::parseInt(number);
    int64_t seconds = parsed ? parsed.longLongValue() : 0;
    return seconds < 0 ? defaultTimeInterval : seconds;
}

bool KPTask_TrimVideo::prepareExport(KPRuntimeActionContext&, String&)
{
    m_start = timeInterval(m_startTime, 0);
    m_end = timeInterval(m_endTime, 30);
    return true;
}

VideoEditor::Outcome KPTask_TrimVideo::exportVideo(const String& input, const String& output, const VideoEditor::Progress& progress, String* error)
{
    // The default end can cause this too: a start of 40 with no end gives 40 to 30 and stops at
    // the first file.
    if (m_end <= m_start) {
        if (error)
            *error = format("The end time (%d s) is not after the start time (%d s)", { m_end, m_start });
        return VideoEditor::Outcome::Failed;
    }
    return VideoEditor::trim(input, output, static_cast<double>(m_start), static_cast<double>(m_end), progress, error);
}

String KPTask_TrimVideo::descriptionMarkup() const
{
    // Empty texts show the defaults that prepareExport() uses, so 0 and 30 here must change
    // together with those there.
    auto time = [](const String& text, const char* fallback) {
        if (text.isEmpty())
            return taggedNumber(Value(String(fallback)));
        return isNumber(text) ? taggedNumber(Value(text)) : taggedVariable(Value(text));
    };
    return format("Trim %@ video(s) from %@ to %@ seconds and assign results to %@",
        { taggedVariable(Value(inVariableTitle())), time(m_startTime, "0"), time(m_endTime, "30"), taggedVariable(Value(outVariableTitle())) });
}
