/*
 * Turns a text reference into the action it names and shows that action's name, description and
 * icon. Title, subtitle and icon go through referredAction, which hands texts to actionForUID;
 * that tries m_actionMap, then the data source, then the directory. createData opens the favorites
 * chooser, whose answer returns through ReferenceChoice to favoriteChosen, which fills the same
 * map before reporting the new reference.
 */
#include "viewers/KPDataDescriptor_Action.h"

#include "launcher/KPFavoritesChooser.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/ViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Action)

KPDataDescriptor_Action::KPDataDescriptor_Action() = default;
KPDataDescriptor_Action::~KPDataDescriptor_Action() = default;

RefPtr<KPAction> KPDataDescriptor_Action::actionForUID(const String& reference)
{
    if (auto found = m_actionMap.find(reference); found != m_actionMap.end())
        return found->second;
    RefPtr<KPAction> action;
    auto store = KPActionDataSource::dataSource();
    if (store) {
        action = Value(store->actionByUID(reference)).asRef<KPAction>();
        // The store is asked by full identifier first and by short one second; the directory below
        // is asked the other way round and only when the store has no match.
        if (!action)
            action = Value(store->actionByShortUID(reference)).asRef<KPAction>();
    }
    if (!action) {
        if (auto directory = KPActionDirectory::actionDirectory()) {
            auto entry = directory->actionDirectoryEntryForShortUID(reference);
            if (!entry)
                entry = directory->actionDirectoryEntryForUID(reference);
            if (entry)
                action = entry->action();
        }
    }
    // Only hits are remembered, so a reference that names nothing is looked up again on the next
    // call and can succeed later.
    if (action)
        m_actionMap[reference] = action;
    return action;
}

namespace {

// Hands the chooser's answer to the presenter that opened it.
class ReferenceChoice final : public KPFavoritesChooserDelegate {
public:
    explicit ReferenceChoice(RefPtr<KPDataDescriptor_Action> presenter)
        : m_presenter(std::move(presenter))
    {
    }
    void favoriteChosen(const RefPtr<KPAction>& action, bool) override { m_presenter->favoriteChosen(action.get()); }
    void noFavorites() override { }

private:
    // A strong reference, so the presenter lives at least as long as the delegate given to the
    // chooser.
    RefPtr<KPDataDescriptor_Action> m_presenter;
};

} // namespace

void KPDataDescriptor_Action::createData(ViewController* parent)
{
    if (!parent)
        return;
    KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(parent), std::make_shared<ReferenceChoice>(RefPtr<KPDataDescriptor_Action>(this)));
}

void KPDataDescriptor_Action::favoriteChosen(const KPAction* chosen)
{
    if (!chosen)
        return;
    String reference;
    RefPtr<KPAction> action;
    // An action with such a directory entry is referred to by its directory identifier and
    // remembered as the entry's action; any other goes by its own uid.
    if (auto* entry = Value(chosen->directoryEntry()).as<KPActionDirectoryEntry_Action>()) {
        reference = chosen->directoryActionUID();
        action = entry->action();
    } else {
        reference = chosen->uid();
        action = const_cast<KPAction*>(chosen);
    }
    // Stored before the report, so a delegate that asks for the title at once finds the action
    // without a lookup.
    m_actionMap[reference] = action;
    reportCreated(reference);
}

bool KPDataDescriptor_Action::checkDataType(const Value& value)
{
    // Texts are accepted besides what the base class accepts, because dataClass names KPAction
    // while references are strings.
    return value.isString() || KPDataDescriptor::checkDataType(value);
}

const ClassInfo& KPDataDescriptor_Action::dataClass() const
{
    return KPAction::staticClass();
}

RefPtr<KPAction> KPDataDescriptor_Action::referredAction(const Value& value)
{
    if (auto* action = value.as<KPAction>())
        return action;
    return actionForUID(value.description());
}

String KPDataDescriptor_Action::titleForData(const Value& value)
{
    auto action = referredAction(value);
    return action ? action->displayName() : value.description();
}

String KPDataDescriptor_Action::subTitleForData(const Value& value)
{
    auto action = referredAction(value);
    return action ? action->description() : String("No action found");
}

RefPtr<KPActionIcon> KPDataDescriptor_Action::actionIconForData(const Value& value)
{
    auto action = referredAction(value);
    return action ? action->decoratedActionIcon() : nullptr;
}
