/*
 * Applies one conversion, chosen by m_function, to the input and writes the outcome to the out
 * variable. perform passes a list element by element to convert, except for Join, which needs the
 * list as a whole. convert switches on the function and leaves the longer work to helpers such as
 * cleanHTML, extractJSON and contentsOfFile. Failures do not travel in return values: fail marks
 * the run, and perform reads the run's result back at the end, so that result must be reset before
 * the first conversion. The name table, the switch and the descriptions have to agree on the
 * function numbers.
 */
#include "tasks/textweb/KPTask_ConvertText.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "serialization/JSONReader.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/UTF8.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPHTMLElement.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSStringMarkdown.h"
#include "utilities/NSURLExtended.h"
#include "xml/XMLDocument.h"
#include <memory>
#include "model/KPSettings.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ConvertText,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Convert Text" });
    table.field<&KPTask_ConvertText::m_function>("function");
    table.field<&KPTask_ConvertText::m_searchFor>("searchFor").expanded();
    table.field<&KPTask_ConvertText::m_replaceTo>("replaceTo").expanded();
    table.field<&KPTask_ConvertText::m_delimiter>("delimiter");
    table.field<&KPTask_ConvertText::m_surroundWith>("surroundWith");
    table.field<&KPTask_ConvertText::m_entryDelimiter>("entryDelimiter"))

namespace {

// The position is the function number, so the order must agree with the constants convert switches
// on. The texts also feed the display title and the function name, so rewording one changes both.
const char* const convertTextFunctionNames[] = {
    "To Upper Case",
    "To Lower Case",
    "To Title Case",
    "Search and Replace",
    "Regex Search and Replace",
    "Join",
    "Split",
    "Split to Array",
    "Split to Dictionary",
    "Clean HTML",
    "Surround with",
    "URL Encode",
    "URL Decode",
    "Parse URL Query",
    "Parse JSON",
    "Markdown to HTML",
    "Append",
    "Prepend",
    "Contents of File",
    "Split to Array (Two Parts)",
};

String convertTextString(const Value& value)
{
    return KPTextTaskSupport::textForm(value);
}

// Fields that were not set can be null, which is distinct from empty; this lets the callers below
// treat both alike.
String orEmpty(const String& text)
{
    return text.isNull() ? String::empty() : text;
}

RefPtr<Array> splitKeepingEmpty(const String& text, const String& delimiter)
{
    auto parts = Array::create();
    // Without a delimiter there is nowhere to cut, so the whole text becomes the only part. The
    // result therefore has at least one part in this case, even for the empty text.
    if (delimiter.isEmpty()) {
        parts->append(Value(text));
        return parts;
    }
    for (String& part : text.split(delimiter))
        parts->append(Value(std::move(part)));
    return parts;
}

String innerHTML(const XMLDocument& document, const XMLNode& node)
{
    return KPHTMLElement::innerHTMLOfMarkup(String(document.markup(node)));
}

} // namespace

size_t KPTask_ConvertText::functionCount()
{
    return std::size(convertTextFunctionNames);
}

String KPTask_ConvertText::functionName(int64_t function)
{
    if (function < 0 || function >= int64_t(functionCount()))
        return {};
    return String::constant(convertTextFunctionNames[function]);
}

String KPTask_ConvertText::displayTitle() const
{
    // The task's own title comes first, then the function's name, and the default title only for a
    // number outside the table.
    if (!NSStringExtended::isEmptyText(title()))
        return KPTask::displayTitle();
    String name = functionName(m_function);
    return name.isNull() ? defaultTitle() : name;
}

String KPTask_ConvertText::taskFunctionName() const
{
    return KPTextTaskSupport::functionNameForDisplayName(functionName(m_function));
}

RefPtr<KPVariableClass> KPTask_ConvertText::variableType(const String& name) const
{
    // Only this task's own out variable depends on the function. Functions not listed in the
    // switch answer null, which states no particular type.
    if (name == cleanLocalOutVariable()) {
        switch (m_function) {
        case SplitToArray:
        case ParseJSON:
        case SplitToArrayTwoParts:
            return KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
        case SplitToDictionary:
            return KPVariableClass::variableClass(&Dictionary::staticClass(), &Classes::NSString());
        default:
            return nullptr;
        }
    }
    return KPTask::variableType(name);
}

String KPTask_ConvertText::normalizedDelimiter(const String& text)
{
    // Trimming serves only to recognise a typed backslash with n or t, so " \n " becomes a line
    // break. Everything else is returned untrimmed, because the spaces in a delimiter such as ", "
    // count.
    String trimmed = NSStringExtended::trimSpacesAndTabs(text);
    if (trimmed == "\\n")
        return "\n";
    if (trimmed == "\\t")
        return "\t";
    return text;
}

String KPTask_ConvertText::extractJSON(const String& text)
{
    auto units = text.view();
    // Cuts away text around the JSON: in ok {"a":1}; the first opening bracket is at 3 and the
    // last closing one at 9, so the 7 characters {"a":1} remain. The brackets are not paired up
    // here; whether the piece is valid is left to the JSON reader.
    size_t start = units.find_first_of(u"[{");
    size_t end = units.find_last_of(u"]}");
    // Also covers a closing bracket that stands before the first opening one, as in "] [".
    if (start == std::u16string_view::npos || end == std::u16string_view::npos || end < start)
        return {};
    return text.substring(start, end - start + 1);
}

String KPTask_ConvertText::replaceATagsWithMarkdownLinksInText(const String& text)
{
    // Matched from the first to the last and rebuilt in one pass: the same as replacing from the last.
    static const String pattern = String::constant("<a href=\"(.*?)\">(.*?)</a>");
    String error;
    // The first group is the address and the second the shown text, so a link to /x that reads
    // Home becomes "Home (/x)". If the replacement yields null, the text stays as it was.
    String replaced = KPTextTaskSupport::regexReplace(text, pattern, "$2 ($1)", false, &error);
    return replaced.isNull() ? orEmpty(text) : replaced;
}

String KPTask_ConvertText::cleanHTML(const String& html, bool keepLinks)
{
    StringBuilder result;
    std::string bytes = orEmpty(html).utf8();
    if (bytes.empty())
        return String::empty();
    XMLDocument::Options options;
    options.isHTML = true;
    options.recover = true;
    options.encoding = "UTF-8";
    options.buildTree = false;
    auto document = XMLDocument::parse(bytes, options);
    if (!document)
        return String::empty();
    // A title with text becomes the first paragraph of the result. Children of other kinds are
    // skipped, and the search stops at the first text child even if that one is empty.
    std::vector<XMLNode> titles = document->search("/html/head/title");
    if (!titles.empty()) {
        for (const XMLNode& child : titles[0].children) {
            if (child.kind != XMLNode::Kind::Text)
                continue;
            if (!child.text.empty()) {
                result.append(String(child.text));
                result.append(String("\n\n"));
            }
            break;
        }
    }
    // A tag's name must start with a letter right after the bracket or slash, so a less-than sign
    // followed by a space or a digit stays in the text.
    static const String tagPattern = String::constant("</?[a-z][a-z0-9]*[^<>]*>");
    // Only paragraph elements contribute; apart from the title, text outside them does not reach
    // the result. Each paragraph is followed by a blank line, the last one too.
    for (const XMLNode& paragraph : document->search("//p")) {
        String inner = innerHTML(*document, paragraph);
        // Has to come before the tags are stripped, since the addresses sit inside the tags and
        // would be lost with them.
        if (keepLinks)
            inner = replaceATagsWithMarkdownLinksInText(inner);
        String error;
        String stripped = KPTextTaskSupport::regexReplace(inner, tagPattern, String::empty(), true, &error);
        // If stripping fails, the paragraph is kept with its tags rather than dropped.
        result.append(stripped.isNull() ? inner : stripped);
        result.append(String("\n\n"));
    }
    return result.toString();
}

String KPTask_ConvertText::expanded(const String& text) const
{
    if (text.isNull())
        return String::empty();
    auto context = actionContext();
    // Without a context the text is returned with its macros unexpanded.
    return context ? orEmpty(context->expandMacro(text, true)) : text;
}

void KPTask_ConvertText::fail(const String& title, const String& message)
{
    // The run is marked before the message is shown, because showing it waits. This does not end
    // the conversion: the caller still has to return a value of its own.
    if (auto* run = runtimeContext().get()) {
        run->setTaskResult(KPTaskResult::Failed);
        run->setFailMessage(message);
    }
    showMessageWithTitleAndWait(title, message);
}

Value KPTask_ConvertText::contentsOfFile(const Value& input)
{
    String text = convertTextString(input);
    // The path, file link and network branches all end here. Decoding is strict, so bytes that are
    // not UTF-8 fail the task instead of yielding altered text.
    auto readData = [&](const RefPtr<Data>& data) -> Value {
        if (!data)
            return {};
        auto decoded = UTF8::decodeStrict(data->asStringView());
        if (!decoded) {
            fail("Error", format("Unable to get contnents of: %@\n%@", { text, String("The file is not UTF-8 text") }));
            return {};
        }
        return Value(String(std::move(*decoded)));
    };
    // Only files of the system's own folders are read through a text or a file link.
    if (!text.isEmpty() && text.startsWith("/")) {
        if (!Paths::isReadableNamedFile(text)) {
            // A path where no file exists gives nothing, without a message and without failing the
            // run; a file that exists but may not be read fails the task.
            if (FileSystem::fileExists(text))
                fail("Error", format("Unable to get contnents of: %@\n%@", { text, String("Reading this file is not allowed") }));
            return {};
        }
        String error;
        auto data = FileSystem::readFile(text, &error);
        if (!data) {
            fail("Error", format("Unable to get contnents of: %@\n%@", { text, error }));
            return {};
        }
        return readData(data);
    }
    // An input that already is a URL is used directly; otherwise its text is parsed as one, and
    // text that yields no URL gives nothing.
    RefPtr<URL> url = input.asRef<URL>();
    if (!url && !text.isEmpty())
        url = URL::create(text);
    if (!url)
        return {};
    if (url->isFileURL()) {
        String path = url->path();
        // The same test as for a plain path, so writing the path as a file link does not widen
        // what can be read. Here a refused path fails the task whether or not the file exists.
        if (!Paths::isReadableNamedFile(path)) {
            fail("Error", format("Unable to get contnents of: %@\n%@", { text, String("Reading this file is not allowed") }));
            return {};
        }
        String error;
        auto data = FileSystem::readFile(path, &error);
        if (!data) {
            fail("Error", format("Unable to get contnents of: %@\n%@", { text, error }));
            return {};
        }
        return readData(data);
    }
    URLRequest request(url);
    // The limit comes from the settings and has to be in place before the request is sent.
    request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
    URLLoadResult loaded = URLLoader::sendSynchronousRequest(request);
    if (loaded.error) {
        fail("Error", format("Unable to get contnents of: %@\n%@", { text, loaded.error->localizedDescription() }));
        return {};
    }
    // A load that succeeds without a body counts as an empty file: the result is the empty text,
    // whereas null data would give no value.
    return readData(loaded.data ? loaded.data : Data::create());
}

Value KPTask_ConvertText::convert(const Value& input)
{
    // Most functions work on this text form; Join, the URL query, JSON and file functions also
    // look at the input itself, because its type decides how they read it.
    String text = convertTextString(input);
    switch (m_function) {
    case ToUpperCase:
        return Value(text.uppercased());
    case ToLowerCase:
        return Value(text.lowercased());
    case ToTitleCase:
        return Value(KPTextTaskSupport::capitalizeWords(text));
    case SearchAndReplace: {
        // Macros are expanded first, so a macro that yields a backslash and n is also taken as a
        // line break.
        String search = normalizedDelimiter(expanded(m_searchFor));
        // There is nothing to look for, so the text is returned unchanged.
        if (search.isEmpty())
            return Value(text);
        return Value(text.replaceAll(search, expanded(m_replaceTo)));
    }
    case RegexSearchAndReplace: {
        String error;
        // Ties the matching to the run, so that cancelling the run can stop a long match.
        auto bound = KPTextTaskSupport::regexBoundForRun(runtimeContext());
        String replaced = KPTextTaskSupport::regexReplace(text, expanded(m_searchFor), expanded(m_replaceTo), true, &error, &bound);
        // Tested before the null check, so a cancelled match is not reported as a failed search.
        // The run's result tells perform to stop.
        if (bound.stop == KPTextTaskSupport::RegexBound::Stop::Cancelled) {
            if (auto* run = runtimeContext().get())
                run->setTaskResult(KPTaskResult::Cancelled);
            return Value(text);
        }
        // The original text is returned, but fail has marked the run: perform writes that text to
        // the out variable and still answers Failed.
        if (replaced.isNull()) {
            fail("Unable to Search and Replace", error);
            return Value(text);
        }
        return Value(replaced);
    }
    case Join: {
        String separator = normalizedDelimiter(orEmpty(m_delimiter));
        // A list is joined as it is and a string line by line, so the lines a and b with ", " give
        // "a, b". Input of another kind gives nothing.
        if (auto* list = input.asArray())
            return Value(NSArrayExtended::componentsJoinedByString(*list, separator, {}, orEmpty(m_surroundWith)));
        if (input.isString()) {
            auto lines = splitKeepingEmpty(input.string(), "\n");
            return Value(NSArrayExtended::componentsJoinedByString(*lines, separator, {}, orEmpty(m_surroundWith)));
        }
        return {};
    }
    case Split:
        // The parts come back as one text with a line each: "a;b" split at ";" gives a and b on
        // two lines.
        return Value(NSArrayExtended::componentsJoinedByString(*splitKeepingEmpty(text, normalizedDelimiter(orEmpty(m_delimiter))), "\n"));
    case SplitToArray:
        return Value(splitKeepingEmpty(text, normalizedDelimiter(orEmpty(m_delimiter))));
    case SplitToDictionary: {
        String lineDelimiter = normalizedDelimiter(orEmpty(m_entryDelimiter));
        // Entries are separated by line breaks unless another delimiter is set.
        if (lineDelimiter.isEmpty())
            lineDelimiter = "\n";
        return Value(NSStringExtended::splitToDictionary(text, lineDelimiter, orEmpty(m_delimiter)));
    }
    case CleanHTML:
        return Value(cleanHTML(text, false));
    case SurroundWith: {
        if (m_surroundWith.isNull())
            return Value(text);
        // The first part goes in front and the last behind: "[,]" turns x into "[x]". Without a
        // comma the only part is both, so "*" gives "*x*"; with more commas the middle parts are
        // ignored.
        auto parts = m_surroundWith.split(",");
        return Value(parts.front() + text + parts.back());
    }
    case URLEncode:
        return Value(NSStringExtended::urlEncode(text));
    case URLDecode:
        return Value(NSStringExtended::urlDecode(text));
    case ParseURLQuery:
        // A URL is asked for its query directly, while plain text is URL-decoded first.
        if (auto* url = input.as<URL>())
            return Value(NSURLExtended::queryDictionary(*url));
        return Value(NSURLExtended::queryDictionary(orEmpty(NSStringExtended::urlDecode(text))));
    case ParseJSON: {
        // Plain data: a "$class$" member is an entry like any other, never a class to build.
        String json;
        // A data holder supplies its text whole; other input is first cut down to the bracketed
        // piece.
        if (auto* holder = input.as<KPDataValueHolder>())
            json = orEmpty(holder->asString());
        else
            json = extractJSON(text);
        // Text without such a piece gives no value, and the run is not marked as failed.
        if (json.isNull())
            return {};
        return JSONReader::readText(json);
    }
    case MarkdownToHTML: {
        String error;
        String html = NSStringMarkdown::taggedStringWithMarkdown(text, &error);
        if (html.isNull()) {
            fail("Unable to convert Markdown to HTML", error);
            return {};
        }
        return Value(html);
    }
    case Append:
    case Prepend: {
        // Replaces each typed backslash and n inside the added text, whereas normalizedDelimiter
        // only recognises text that consists of nothing else.
        String add = expanded(m_replaceTo).replaceAll("\\n", "\n");
        return Value(m_function == Append ? text + add : add + text);
    }
    case ContentsOfFile:
        return contentsOfFile(input);
    case SplitToArrayTwoParts: {
        String separator = normalizedDelimiter(orEmpty(m_delimiter));
        auto parts = splitKeepingEmpty(text, separator);
        // One or two parts are already the answer: "a=b" needs no second cut, and text without the
        // separator stays a single part.
        if (parts->count() < 3)
            return Value(parts);
        // With more parts only the first separator counts: in "k=a=b" it is at 1, which gives "k"
        // and "a=b". An empty separator has produced one part and returned above, so -1 does not
        // reach substring.
        int32_t first = separator.isEmpty() ? -1 : text.find(separator);
        return Value(Array::create({ Value(text.substring(0, first)), Value(text.substring(first + separator.length())) }));
    }
    default:
        return {};
    }
}

KPTaskResult KPTask_ConvertText::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    // Set before converting, since fail and a cancelled match overwrite it; setting it later would
    // hide what they reported.
    run->setTaskResult(KPTaskResult::Success);
    Value result;
    if (auto* list = input.asArray(); list && m_function != Join) {
        auto converted = Array::create();
        for (const Value& element : *list) {
            // A failed element does not stop the loop. The remaining ones are still converted, and
            // the task answers Failed at the end.
            Value value = convert(element);
            // A cancel during a match ends the task with the elements left unconverted.
            if (run->taskResult() == KPTaskResult::Cancelled)
                break;
            // An element that converts to nothing keeps its place as the empty text.
            converted->append(value ? value : Value(String::empty()));
        }
        result = Value(converted);
    } else {
        result = convert(input);
    }
    // After a cancel the out variable keeps its former value, and the elements converted so far
    // are dropped.
    if (run->taskResult() == KPTaskResult::Cancelled)
        return KPTaskResult::Cancelled;
    // Written after a failure too, so the out variable then holds whatever convert returned,
    // possibly no value.
    setValueForOutVariable(result);
    return run->taskResult();
}

String KPTask_ConvertText::description() const
{
    if (descriptionSet())
        return KPTask::description();
    // Shows the input's present text when it has a value, else the name of the variable.
    auto argumentsFor = [this]() {
        Value input = const_cast<KPTask_ConvertText*>(this)->rawValueForInVariable();
        return input ? convertTextString(input) : inVariable();
    };
    switch (m_function) {
    case SearchAndReplace:
    case RegexSearchAndReplace:
        return format("%@ = %@(%@, \"%@\", \"%@ \")",
            { outVariable(), taskFunctionName(), argumentsFor(), orEmpty(m_searchFor), orEmpty(m_replaceTo) });
    case Join:
    case Split:
    case SplitToArray:
    case SplitToArrayTwoParts:
        return format("%@ = %@(%@, %@)", { outVariable(), taskFunctionName(), argumentsFor(), orEmpty(m_delimiter) });
    case SurroundWith:
        return format("%@ = %@(%@, %@)", { outVariable(), taskFunctionName(), argumentsFor(), orEmpty(m_surroundWith) });
    default: {
        Value input = const_cast<KPTask_ConvertText*>(this)->rawValueForInVariable();
        if (input)
            return format("%@ = %@(%@=%@)", { outVariable(), taskFunctionName(), inVariable(), convertTextString(input) });
        return format("%@ = %@(%@)", { outVariable(), taskFunctionName(), inVariable() });
    }
    }
}

String KPTask_ConvertText::descriptionMarkup() const
{
    Value in(encodeExpression(inVariableTitle()));
    Value out(encodeExpression(outVariableTitle()));
    // Typed text goes through encodeExpression before it is placed between the tags, and an unset
    // field shows as empty quotes.
    auto quoted = [](const String& text) { return Value(encodeExpression(orEmpty(text))); };
    switch (m_function) {
    case SearchAndReplace:
    case RegexSearchAndReplace:
        return format("Search <var>%@</var> for %@<text>\"%@\"</text>, replace with <text>\"%@\"</text> and assign result to <var>%@</var>",
            { in, Value(String(m_function == RegexSearchAndReplace ? "regex " : "")), quoted(m_searchFor), quoted(m_replaceTo), out });
    case Split:
        return format("Split <var>%@</var> to lines using delimiter <text>\"%@\"</text> and assign result to <var>%@</var>", { in, quoted(m_delimiter), out });
    case SplitToArray:
        return format("Split <var>%@</var> to array using delimiter <text>\"%@\"</text> and assign result to <var>%@</var>", { in, quoted(m_delimiter), out });
    case SplitToArrayTwoParts:
        return format("Split <var>%@</var> to 2 parts array using delimiter <text>\"%@\"</text> and assign result to <var>%@</var>", { in, quoted(m_delimiter), out });
    case Join:
        return format("Join <var>%@</var> lines using delimiter <text>\"%@\"</text> and assign result to <var>%@</var>", { in, quoted(m_delimiter), out });
    case SurroundWith:
        return format("Surround <var>%@</var> with <text>\"%@\"</text> and assign result to <var>%@</var>", { in, quoted(m_surroundWith), out });
    case CleanHTML:
        return format("Strip HTML tags from <var>%@</var> and assign result to <var>%@</var>", { in, out });
    case URLEncode:
        return format("URL encode <var>%@</var> and assign result to <var>%@</var>", { in, out });
    case URLDecode:
        return format("URL decode <var>%@</var> and assign result to <var>%@</var>", { in, out });
    case ParseURLQuery:
        return format("Parse <var>%@</var> URL query and assign dictionary result to <var>%@</var>", { in, out });
    case ParseJSON:
        return format("Parse <var>%@</var> JSON and assign dictionary/array result to <var>%@</var>", { in, out });
    case Append:
    case Prepend:
        return format("%@ <var>%@</var> with <text>\"%@\"</text>and assign result to <var>%@</var>",
            { Value(functionName(m_function)), in, quoted(m_replaceTo), out });
    case ContentsOfFile:
        return format("Load text <var>%@</var> file and assign result to <var>%@</var>", { in, out });
    case SplitToDictionary: {
        String lines = normalizedDelimiter(orEmpty(m_entryDelimiter));
        // Shown as a backslash and n, because a real line break could not be seen in the sentence.
        // An unset delimiter shows the same, matching the default convert uses.
        if (lines.isEmpty() || lines == "\n")
            lines = "\\n";
        return format("Convert <var>%@</var> to dictionary with key-value <text>\"%@\"</text>, line <text>\"%@\"</text> delimiters and assign result to <var>%@</var>",
            { in, quoted(m_delimiter), quoted(lines), out });
    }
    default: {
        // The remaining names read on as part of the sentence once lowercased: "To Upper Case"
        // gives "Convert ... to upper case and assign result to ...". A number outside the table
        // leaves that place empty.
        String name = functionName(m_function);
        return format("Convert <var>%@</var> %@ and assign result to <var>%@</var>",
            { in, Value(name.isNull() ? String::empty() : name.lowercased()), out });
    }
    }
}
