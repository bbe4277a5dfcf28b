/*
 * Lists the files at the top of local storage and runs the inherited array filter over their
 * names. It replaces only the two ends of that filter: valueForInVariable supplies the names that
 * match the wildcard patterns, and setValueForOutVariable turns the surviving names into links.
 * The inherited perform does the filtering and limiting in between, so the condition is tested
 * against plain names and not against links. Its settings check passes without a condition or
 * limit, because isValid is overridden to accept that.
 */
#include "tasks/textweb/KPTask_FindFiles.h"

#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "services/KPLocalStorageDataSource.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_FindFiles,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Find Files", .taskFunctionName = "findFiles", .isParameterLessTaskFunction = true, .takesInput = false });
    table.hide(KPTaskRows::input);
    table.redescribe(KPPropertyRecipe("expression", "Filter (Expression)", KPEditors::note(nullptr, 1).allowSwitchKeyboardType()));
    table.inGroup(1, 2);
    table.field<&KPTask_FindFiles::m_filter>("filter").form("Filter", KPEditors::text("pattern (use wildcards * and ?)", 2)))

RefPtr<URL> KPTask_FindFiles::localStorageLink(const String& name)
{
    // The slash is put in front before encoding, so it goes through the same encoding as the name.
    return URL::create(KPLocalStorageDataSource::addProtocolAndEncode(String("/") + name));
}

Value KPTask_FindFiles::linksForNames(const Value& names)
{
    // A single string becomes a list of one link, so the output variable receives an array in this
    // case too.
    if (names.isString())
        return Value(Array::create({ Value(localStorageLink(names.string())) }));
    auto* list = names.asArray();
    if (!list)
        return {};
    auto links = Array::create();
    for (const Value& name : *list) {
        if (auto link = localStorageLink(name.description()))
            links->append(Value(link));
    }
    return Value(links);
}

Value KPTask_FindFiles::valueForInVariable()
{
    String folder = KPLocalStorageDataSource::localStorageFolder();
    // Without a storage folder the answer is nil, which the inherited perform handles as an input
    // that is no array: failure if the task is mandatory, else success without output.
    if (folder.isNull())
        return {};
    auto storage = KPLocalStorageDataSource::localStorageDataSource();
    // Patterns and names are both lowercased, which makes the match ignore case: "*.TXT" finds
    // "notes.txt". A null pattern text marks a blank filter and lets each file through.
    String patterns = NSStringExtended::isEmptyText(m_filter) ? String() : m_filter.lowercased();
    auto names = Array::create();
    for (const String& name : storage->listFiles()) {
        if (KPLocalStorageDataSource::isFolder(name))
            continue;
        if (!patterns.isNull() && !NSStringExtended::likeMultiple(name.lowercased(), patterns))
            continue;
        names->append(Value(name));
    }
    return Value(names);
}

void KPTask_FindFiles::setValueForOutVariable(const Value& value)
{
    // Nil means the value was neither a string nor a list; the output variable then keeps its old
    // value.
    Value links = linksForNames(value);
    if (links)
        KPTask_FilterArray::setValueForOutVariable(links);
}

RefPtr<Set> KPTask_FindFiles::accessRequired() const
{
    return Set::create({ Value(int64_t(9)) }, false);
}

RefPtr<KPVariableClass> KPTask_FindFiles::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &URL::staticClass());
}

String KPTask_FindFiles::description() const
{
    if (descriptionSet())
        return KPTask::description();
    return format("%@ = %@(%@)", { outVariable(), taskFunctionName(), expression().isNull() ? String::empty() : expression() });
}

String KPTask_FindFiles::descriptionMarkup() const
{
    String files = NSStringExtended::isEmptyText(m_filter) ? String("all") : taggedExpression(encodeExpression(m_filter));
    String condition = NSStringExtended::isEmptyText(expression())
        ? String::empty()
        : format(" matching %@ condition", { taggedExpression(encodeExpression(expression())) });
    return format("Find %@ files%@ and assign results to %@", { files, condition, taggedExpression(encodeExpression(outVariableTitle())) });
}
