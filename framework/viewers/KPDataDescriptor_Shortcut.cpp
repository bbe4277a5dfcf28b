/*
 * Presents an action's shortcuts as text and runs the screen that makes and edits them. Plain and
 * styled subtitles are built from the same walk over the arguments, so they show the same pairs in
 * the same order. createData and editData set m_addingShortcut, and editData also the edited
 * shortcut and its index, before the screen is presented; shortcutViewControllerFinished reads
 * these members to decide what to report. They hold one session, so the next create or edit
 * overwrites them.
 */
#include "viewers/KPDataDescriptor_Shortcut.h"

#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPShortcut.h"
#include "services/KPShortcutViewController.h"
#include "text/AttributedString.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringAttributed.h"
#include "utilities/UIViewControllerExtended.h"
#include <vector>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Shortcut)

KPDataDescriptor_Shortcut::KPDataDescriptor_Shortcut() = default;
// The header only forward-declares KPShortcut, so the code that releases m_editedShortcut is
// generated here, where the type is complete.
KPDataDescriptor_Shortcut::~KPDataDescriptor_Shortcut() = default;

namespace {

// Calls back with name and value in array order. Entries that are not KPNamedValue are passed
// over, and a null array means no calls.
template<typename Each> void forEachShortcutArgument(const KPShortcut& shortcut, const Each& each)
{
    RefPtr<Array> arguments = shortcut.arguments();
    if (!arguments)
        return;
    for (const Value& argument : arguments->items()) {
        if (auto* named = argument.as<KPNamedValue>())
            each(named->name(), named->value());
    }
}

String joinedShortcutParts(const std::vector<String>& parts, const char* separator)
{
    StringBuilder text;
    for (size_t index = 0; index < parts.size(); ++index) {
        // The separator goes between parts only, so a single part stands without one.
        if (index)
            text.appendUTF8(separator);
        text.append(parts[index]);
    }
    return text.toString();
}

} // namespace

String KPDataDescriptor_Shortcut::argumentText(const KPShortcut& shortcut)
{
    std::vector<String> pairs;
    forEachShortcutArgument(shortcut, [&](const String& name, const String& value) { pairs.push_back(format("%@=%@", { name, value })); });
    String text = joinedShortcutParts(pairs, "&");
    // Arguments a=1 and b=2 give "a=1&b=2", with the arrow in front for a background launch. A
    // background shortcut without arguments shows the arrow alone.
    return shortcut.launchInBackground() ? String(u"⇉ ") + text : text;
}

String KPDataDescriptor_Shortcut::styledSubTitleMarkup(const KPShortcut& shortcut)
{
    std::vector<String> parts;
    if (shortcut.launchInBackground())
        parts.push_back("<tag> B </tag>");
    if (shortcut.xCallbackURL())
        parts.push_back("<tag> X </tag>");
    if (shortcut.promptToLaunch())
        parts.push_back("<tag> P </tag>");
    // Remembers how many parts are switches, so that the check below can tell whether any argument
    // was added. A background shortcut without arguments becomes its B tag followed by "no
    // arguments".
    size_t tags = parts.size();
    forEachShortcutArgument(shortcut, [&](const String& name, const String& value) {
        parts.push_back(format("<var>%@</var>=<text>%@</text>", { name, value }));
    });
    if (parts.size() == tags)
        parts.push_back("<i>no arguments</i>");
    return joinedShortcutParts(parts, " ");
}

RefPtr<KPAction> KPDataDescriptor_Shortcut::actionForParent(ViewController* parent)
{
    if (!parent)
        return nullptr;
    RefPtr<ViewController> holder = UIViewControllerExtended::parentOrSiblingViewControllerOfProtocol(*parent, "KPActionHolder");
    // The action is read by key, so the holder's C++ class need not be known here. The result is
    // null without a parent, without a holder, or when the key gives no KPAction.
    return holder ? Value(holder).valueForKey("action").asRef<KPAction>() : nullptr;
}

const ClassInfo& KPDataDescriptor_Shortcut::dataClass() const
{
    return KPShortcut::staticClass();
}

String KPDataDescriptor_Shortcut::titleForData(const Value& value)
{
    auto* shortcut = value.as<KPShortcut>();
    return shortcut ? shortcut->name() : String();
}

String KPDataDescriptor_Shortcut::subTitleForData(const Value& value)
{
    auto* shortcut = value.as<KPShortcut>();
    return shortcut ? argumentText(*shortcut) : String();
}

RefPtr<AttributedString> KPDataDescriptor_Shortcut::attributedSubTitleForData(const Value& value)
{
    auto* shortcut = value.as<KPShortcut>();
    return shortcut ? NSStringAttributed::attributedStringForString(styledSubTitleMarkup(*shortcut)) : nullptr;
}

RefPtr<Image> KPDataDescriptor_Shortcut::thumbnailForData(const Value& value)
{
    auto* shortcut = value.as<KPShortcut>();
    // A value that is not a shortcut gets the "forward" picture too.
    return KPBundleImage::named(shortcut && shortcut->siriShortcut() ? "siri" : "forward");
}

void KPDataDescriptor_Shortcut::createData(ViewController* parent)
{
    auto screen = KPShortcutViewController::newInstanceForAction(actionForParent(parent));
    screen->setShortcutViewControllerDelegate(this);
    screen->setIsNew(true);
    m_addingShortcut = true;
    presentViewController(screen, parent);
}

void KPDataDescriptor_Shortcut::editData(const Value& value, uint64_t index, ViewController* parent)
{
    m_editedIndex = index;
    // Kept because the finish handler reports this object, not the one it is passed.
    m_editedShortcut = value.asRef<KPShortcut>();
    auto screen = KPShortcutViewController::newInstanceForAction(actionForParent(parent));
    screen->setShortcutViewControllerDelegate(this);
    screen->setShortcut(m_editedShortcut);
    // Clears what an earlier createData left behind; otherwise this edit would be reported as a
    // new shortcut.
    m_addingShortcut = false;
    presentViewController(screen, parent);
}

void KPDataDescriptor_Shortcut::shortcutViewControllerFinished(KPShortcutViewController& screen, KPShortcut* shortcut)
{
    // A null shortcut means there is nothing to report, for a new one as well as for an edit.
    if (!shortcut)
        return;
    if (m_addingShortcut) {
        reportCreated(Value(screen.shortcut()));
        return;
    }
    // Passes on whether the screen was changed, where the text and named-value descriptors pass
    // true for each saved edit.
    reportEdited(Value(m_editedShortcut), m_editedIndex, screen.isDirty());
}
