/*
 * Lets the user add, edit and watch the values of a waiting run. Adding or editing opens the
 * named-value editor; its result comes back through a data descriptor callback, is turned into an
 * inspect entry by inspectEntryForValue and enters the list as a dictionary entry. The macro mode
 * must be set before the editor opens, because the callback uses it to decide how to read the
 * result. Watches are kept in the system context under the entry's watch expression and the ids of
 * the action and its workflow.
 */
#include "viewers/KPInspectListEditor.h"

#include "viewers/KPDataDescriptor.h"
#include "viewers/KPInspectEntry.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/ContextualAction.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "runtime/Color.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "utilities/KPNamedValue.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInspectListEditor)

namespace {

constexpr int64_t namedValueDataType = 24;
constexpr int64_t dictionaryEntryDataType = 18;

} // namespace

RefPtr<KPInspectListEditor> KPInspectListEditor::newInstance()
{
    auto editor = make<KPInspectListEditor>();
    editor->setTitle("Glance", "$glance");
    return editor;
}

KPInspectListEditor::KPInspectListEditor() = default;

KPInspectListEditor::~KPInspectListEditor() = default;

void KPInspectListEditor::setTitle(const String& title, const String& variable)
{
    m_variableTitles[variable] = title;
    reloadTable();
}

String KPInspectListEditor::aliasForKey(const Value& key)
{
    // A title registered for the variable wins; a nil key, an unknown variable or an empty title
    // falls back to the base class.
    if (!key.isNil()) {
        auto found = m_variableTitles.find(key.description());
        if (found != m_variableTitles.end() && !found->second.isEmpty())
            return found->second;
    }
    return KPListEditor::aliasForKey(key);
}

void KPInspectListEditor::viewWillAppear(bool animated)
{
    KPListEditor::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
    // New entries get their values from the run, so without a context there is no add button.
    if (!m_actionContext) {
        navigationItem().setRightBarButtonItems({});
        return;
    }
    RefPtr<KPInspectListEditor> self(this);
    auto menu = Menu::create(String(), {
        MenuAction::create("Add Variable", nullptr, "addVariable", [self](MenuAction&) { self->addEntry(false); }),
        MenuAction::create("Add Macro Expression", nullptr, "addMacroExpression", [self](MenuAction&) { self->addEntry(true); }),
    });
    auto add = BarButtonItem::withMenu(String(), nullptr, menu);
    add->setAccessibilityIdentifier("btnAddEntry");
    navigationItem().setRightBarButtonItem(add);
}

void KPInspectListEditor::addEntry(bool macro)
{
    // Remembered because the editor answers later, when inspectEntryForValue has only this flag to
    // tell a macro from a variable.
    m_macroMode = macro;
    addNewElement();
}

void KPInspectListEditor::addNewElement()
{
    // New data is typed as a named value, although the list holds inspect entries;
    // dataDescriptorDataCreated makes the conversion.
    auto presenter = dataDescriptorForType(namedValueDataType);
    if (presenter && presenter->canCreateData(accessGranted().get()))
        presenter->createData(this);
}

bool KPInspectListEditor::watchKeys(String& actionUID, String& workflowUID) const
{
    // Both ids are needed to identify a watch. If the context, its action or the workflow is
    // missing, the strings stay untouched and the answer is false: isWatched then says no and
    // setWatched does nothing.
    auto* action = m_actionContext ? Value(m_actionContext->action()).as<KPAction>() : nullptr;
    RefPtr<KPTasks> workflow = action ? action->runtimeTasks() : nullptr;
    if (!workflow)
        return false;
    actionUID = action->uid();
    workflowUID = workflow->uid();
    return true;
}

bool KPInspectListEditor::isWatched(const KPInspectEntry& entry) const
{
    String actionUID, workflowUID;
    // The order matters: watchKeys fills the two ids that the lookup on the right uses.
    return watchKeys(actionUID, workflowUID) && KPSystemActionContext::instance()->inInspectWatches(entry.watchExpression(), actionUID, workflowUID);
}

void KPInspectListEditor::setWatched(const KPInspectEntry& entry, bool watched)
{
    String actionUID, workflowUID;
    if (!watchKeys(actionUID, workflowUID))
        return;
    auto system = KPSystemActionContext::instance();
    if (watched)
        system->addToInspectWatches(entry.watchExpression(), actionUID, workflowUID);
    else
        system->removeFromInspectWatches(entry.watchExpression(), actionUID, workflowUID);
}

bool KPInspectListEditor::isFavorite(IndexPath path)
{
    auto* entry = dataAtIndexPath(path).as<KPInspectEntry>();
    return entry && isWatched(*entry);
}

void KPInspectListEditor::setFavorite(IndexPath path, bool favorite)
{
    if (auto* entry = dataAtIndexPath(path).as<KPInspectEntry>()) {
        setWatched(*entry, favorite);
        // The row is reloaded so that its mark follows the new state.
        if (isViewLoaded())
            tableView().reloadRowsAtIndexPaths({ path });
    }
}

RefPtr<KPInspectEntry> KPInspectListEditor::inspectEntryForValue(const Value& value)
{
    auto* namedValue = value.as<KPNamedValue>();
    if (!namedValue)
        return nullptr;
    if (m_macroMode) {
        auto entry = KPInspectEntry::entryWithKey(namedValue->name(), Value());
        // The macro's name is only a label; the value comes from expanding its expression in the
        // run, and the expression is kept so that it can be edited and watched.
        entry->setValue(m_actionContext ? Value(m_actionContext->expandMacro(namedValue->value(), true)) : Value(String::empty()));
        entry->setMacro(true);
        entry->setMacroExpression(namedValue->value());
        return entry;
    }
    // The name "total, count" looks up "total" only, and a blank first part looks up "input". The
    // lookup uses the trimmed text, while the entry's key is what variableNameForString makes of
    // it.
    std::vector<String> parts = namedValue->name().split(",");
    String text = parts.empty() ? String() : parts[0].trimmed();
    if (text.isEmpty())
        text = "input";
    Value found = m_actionContext ? m_actionContext->valueForVariable(text) : Value();
    return KPInspectEntry::entryWithKey(KPAction::variableNameForString(text), found);
}

void KPInspectListEditor::showNoValue(const Value& value)
{
    auto* namedValue = value.as<KPNamedValue>();
    String name = namedValue && !namedValue->name().isEmpty() ? namedValue->name() : String("input");
    presentViewController(UIAlertControllerExtended::alertWithTitle(title(), format("There is no value for '%@'", { name })), true);
}

void KPInspectListEditor::dataDescriptorDataCreated(KPDataDescriptor&, const Value& data)
{
    auto entry = inspectEntryForValue(data);
    // A nil value means that the run has nothing under that name: the user is told and the list
    // stays as it is.
    if (!entry || entry->value().isNil()) {
        showNoValue(data);
        return;
    }
    if (auto presenter = dataDescriptorForType(dictionaryEntryDataType))
        addElement(Value(entry), *presenter, false);
}

void KPInspectListEditor::editData(IndexPath path)
{
    auto* entry = dataAtIndexPath(path).as<KPInspectEntry>();
    auto presenter = dataDescriptorForType(namedValueDataType);
    if (!entry || !presenter)
        return;
    // The mode follows the entry being edited, whatever was added last, so the result is read back
    // as the same kind.
    m_macroMode = entry->macro();
    // For a macro the expression is edited, not its expansion.
    String value = entry->macro() ? entry->macroExpression() : entry->value().description();
    auto namedValue = KPNamedValue::valueWithName(entry->key().description(), value);
    presenter->editData(Value(namedValue), path.row, this);
}

void KPInspectListEditor::dataDescriptorEditFinished(KPDataDescriptor& presenter, const Value& data, uint64_t index, bool success)
{
    if (!success)
        return;
    auto entry = inspectEntryForValue(data);
    if (!entry || entry->value().isNil()) {
        showNoValue(data);
        // An edit that leads to no value removes the row. The index is checked because it may lie
        // past the end of the list.
        if (index < list()->count())
            deleteDataImpl(IndexPath { 0, static_cast<size_t>(index) });
        return;
    }
    // A watch is stored by its expression, so it has to move with the edit: if "a" is watched and
    // becomes "b", "a" is taken off the watch list here and "b" is put on it after the update. The
    // old entry is used only before the base call, which may replace the element it points to.
    auto* old = index < list()->count() ? list()->at(index).as<KPInspectEntry>() : nullptr;
    bool watched = old && isWatched(*old);
    if (old)
        setWatched(*old, false);
    auto entryPresenter = dataDescriptorForType(dictionaryEntryDataType);
    // The base class gets the dictionary entry presenter, to match the entry passed with it; the
    // named-value presenter that ran the edit is only the fallback.
    KPListEditor::dataDescriptorEditFinished(entryPresenter ? *entryPresenter : presenter, Value(entry), index, true);
    if (watched)
        setWatched(*entry, true);
}

std::vector<RefPtr<ContextualAction>> KPInspectListEditor::trailingSwipeActionsForRowAtIndexPath(TableView&, IndexPath path)
{
    if (path.row >= list()->count())
        return {};
    RefPtr<KPInspectListEditor> self(this);
    std::vector<RefPtr<ContextualAction>> actions = deleteAndEditActions(path);
    auto* entry = dataAtIndexPath(path).as<KPInspectEntry>();
    if (m_actionContext && entry) {
        // Read once, when the actions are built: the title and the handler share this state, so a
        // tap does what the title shows.
        bool watched = isWatched(*entry);
        auto watch = ContextualAction::create(ContextualAction::Style::Normal, String(reinterpret_cast<const char*>(watched ? u8"\u2297 Watches" : u8"\u2295 Watches")),
            [self, path, watched](ContextualAction&, std::function<void(bool)> done) {
                self->setFavorite(path, !watched);
                if (done)
                    done(true);
            });
        watch->setBackgroundColor(Color::create(0.5, 0.5, 1.0));
        actions.push_back(watch);
    }
    return actions;
}
