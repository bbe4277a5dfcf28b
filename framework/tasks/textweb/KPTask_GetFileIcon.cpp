/*
 * Maps files, given as links, link holders or plain names, to icons that represent their type.
 * Each input value is first reduced to a text, which then leads either to a thumbnail image or, if
 * the setting is on, to an action icon built from a glyph file. The run handles an array element
 * by element and any other input as a single value, and it reports success even when no icon was
 * found.
 */
#include "tasks/textweb/KPTask_GetFileIcon.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Format.h"
#include "services/KPFileViewController.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include <unordered_map>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_GetFileIcon,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get File Icon", .taskFunctionName = "getFileIcon" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_GetFileIcon::m_returnActionIcon>("returnActionIcon")
        .form("Return Action Icon", KPEditors::boolean()))
// clang-format on

String KPTask_GetFileIcon::convertFileName(const String& fileTypeName)
{
    // The table is built once, on the first call, and only read afterwards. Its values are file
    // names that must match the glyph files exactly; some have a number in front and some do not,
    // so they cannot be derived from the key.
    static const std::unordered_map<std::string, const char*> glyphs {
        { "document", "738-document-1.png" },
        { "file-type-audio", "1193-file-type-audio.png" },
        { "file-type-bar-chart", "1206-file-type-bar-chart.png" },
        { "file-type-bookmark", "1208-file-type-bookmark.png" },
        { "file-type-code", "1196-file-type-code.png" },
        { "file-type-film", "1201-file-type-film.png" },
        { "file-type-html", "1195-file-type-html.png" },
        { "file-type-image", "1191-file-type-image.png" },
        { "file-type-music", "file-type-music.png" },
        { "file-type-pie-chart", "1205-file-type-pie-chart.png" },
        { "file-type-secure", "1210-file-type-secure.png" },
        { "file-type-settings", "1200-file-type-settings.png" },
        { "file-type-sound-recording", "file-type-sound-recording.png" },
        { "file-type-table", "1198-file-type-table.png" },
        { "file-type-tabular-data", "1199-file-type-tabular-data.png" },
        { "file-type-text-document", "1203-file-type-text-document.png" },
        { "file-type-text-file", "1204-file-type-text-file.png" },
        { "file-type-vector", "1209-file-type-vector.png" },
        { "file-type-video", "1202-file-type-video.png" },
        { "file-type-zip", "1197-file-type-zip.png" },
    };
    // An unknown key is not an error. It gets the same glyph as "document", so the caller always
    // has a file name to build an icon from.
    auto found = glyphs.find(fileTypeName.utf8());
    return found == glyphs.end() ? String("738-document-1.png") : String(found->second);
}

Value KPTask_GetFileIcon::fileIconForValue(const Value& value) const
{
    String file;
    // The three accepted kinds are tried in turn. Any other value, or a holder without a link,
    // leaves the text empty and gives nil below.
    if (auto* url = value.as<URL>()) {
        file = url->absoluteString();
    } else if (auto* holder = value.as<KPURLValueHolder>()) {
        if (auto url = holder->url())
            file = url->absoluteString();
    } else if (value.isString()) {
        file = value.string();
    }
    if (file.isEmpty())
        return {};
    // The action icon goes through the glyph table and so has a fallback, while the thumbnail path
    // can still end in nil.
    if (m_returnActionIcon) {
        String glyph = convertFileName(KPFileViewController::thumbnailFileName(file));
        return Value(KPCustomActionIcon::iconWithFileName(glyph, Color::create(0, 0, 0), Color::create(1, 1, 1)));
    }
    RefPtr<Image> image = KPFileViewController::thumbnail(file);
    return image ? Value(image) : Value();
}

String KPTask_GetFileIcon::descriptionMarkup() const
{
    return format("Get file icon(s) for %@ and assign result(s) to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_GetFileIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    Value result;
    if (auto* array = input.as<Array>()) {
        auto icons = Array::create();
        for (const Value& item : array->items()) {
            // Elements without an icon are left out, so the result can be shorter than the input
            // and positions need not correspond: three inputs of which the second has no icon give
            // two icons.
            if (Value icon = fileIconForValue(item))
                icons->append(icon);
        }
        result = Value(icons);
    } else {
        result = fileIconForValue(input);
    }
    // The result is stored even if it is nil, which replaces whatever the output variable held
    // before.
    setValueForOutVariable(result);
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}
