/*
 * Shows the conversation history in sections by age, and turns taps and swipes into delegate calls
 * and deletions. setList() passes the array to the base list editor, then buildGroups() sorts its
 * conversations into m_groups. The table callbacks read sections and rows from m_groups, so an
 * index path is a place in the groups and not a position in list(). deleteData() therefore changes
 * list, groups and table in one go. The open conversation is held weakly, and updateSelection()
 * brings the selected row in line with it.
 */
#include "chat/KPChatConversationListViewController.h"

#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/ContextualAction.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Storyboard.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatConversationListViewController)

namespace {

constexpr int64_t conversationDataType = 32;

double lastMessageTime(const KPChatConversation& conversation)
{
    Value end = conversation.endDate();
    // Minus infinity puts conversations without messages behind all dated ones in the newest-first
    // order, where only the last section is left to take them.
    return end.isDate() ? end.date().timeIntervalSinceReferenceDate() : -std::numeric_limits<double>::infinity();
}

} // namespace

RefPtr<KPChatConversationListViewController> KPChatConversationListViewController::newInstance()
{
    auto list = make<KPChatConversationListViewController>();
    list->setStoryboard(Storyboard::named("Utility").get(), KPListEditor::screenIdentifier);
    return list;
}

KPChatConversationListViewController::KPChatConversationListViewController()
{
    setDataType(conversationDataType);
    setTitle("Conversations");
    setRightDetail(false);
    navigationItem().setLeftBarButtonItems({});
    navigationItem().setRightBarButtonItems({});
}

void KPChatConversationListViewController::viewDidLoad()
{
    KPListEditor::viewDidLoad();
    // The list editor's Cancel and the toolbar are not this list's: only Edit, at the right, unless
    // the list is read-only.
    navigationItem().setLeftBarButtonItems({});
    navigationItem().setRightBarButtonItems(readOnly() || !btnEdit() ? std::vector<RefPtr<BarButtonItem>> {} : std::vector<RefPtr<BarButtonItem>> { RefPtr<BarButtonItem>(btnEdit()) });
    setToolbarItems({});
    buildGroups();
}

void KPChatConversationListViewController::viewWillAppear(bool animated)
{
    KPListEditor::viewWillAppear(animated);
    navigationItem().setLeftBarButtonItems({});
    // Worked out again at each appearance, so a change of readOnly() since loading shows in the
    // bar.
    navigationItem().setRightBarButtonItems(readOnly() || !btnEdit() ? std::vector<RefPtr<BarButtonItem>> {} : std::vector<RefPtr<BarButtonItem>> { RefPtr<BarButtonItem>(btnEdit()) });
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

void KPChatConversationListViewController::setList(const Array* list)
{
    // The order matters: buildGroups() reads the array back through list(), the reload asks for
    // counts from the new groups, and the selection needs the new rows in place.
    KPListEditor::setList(list);
    buildGroups();
    if (isViewLoaded())
        tableView().reloadData();
    updateSelection();
}

void KPChatConversationListViewController::buildGroups()
{
    m_groups.clear();
    std::vector<RefPtr<KPChatConversation>> conversations;
    for (const auto& element : *list()) {
        if (auto* conversation = element.as<KPChatConversation>())
            conversations.emplace_back(conversation);
    }
    // Newest first is what lets the loop below walk the periods once, never going back. The stable
    // sort keeps conversations with equal times in list order.
    std::stable_sort(conversations.begin(), conversations.end(), [](const auto& a, const auto& b) {
        return lastMessageTime(*a) > lastMessageTime(*b);
    });
    const auto& periods = KPChatConversationGroup::periods();
    size_t cursor = 0;
    RefPtr<KPChatConversationGroup> current;
    for (const auto& conversation : conversations) {
        // The nearest period whose window reaches the last message; the last section takes every
        // conversation no period reaches, those without messages included.
        while (!current || (!current->accepts(*conversation) && current->period() != periods.back())) {
            if (cursor >= periods.size())
                break;
            // A period passed over is not tried again, as later conversations are older still. If
            // the newest message is 5 days old, periods 0 and 1 are made and dropped, 7 accepts
            // it, and the cursor stands at 30.
            current = KPChatConversationGroup::groupWithPeriod(periods[cursor++]);
            // Only a group about to receive a conversation is kept, so no section is ever built
            // empty.
            if (current->accepts(*conversation) || current->period() == periods.back())
                m_groups.push_back(current);
        }
        current->chatConversations().push_back(conversation);
    }
}

RefPtr<KPChatConversation> KPChatConversationListViewController::selectedChatConversation() const
{
    return m_selectedConversation.strongRef();
}

void KPChatConversationListViewController::setSelectedChatConversation(KPChatConversation* conversation)
{
    // Held weakly: marking a conversation as open does not keep it alive, and once it is gone
    // nothing counts as selected.
    m_selectedConversation = conversation;
    updateSelection();
}

std::optional<IndexPath> KPChatConversationListViewController::indexPathForData(const KPChatConversation& conversation) const
{
    for (size_t section = 0; section < m_groups.size(); ++section) {
        const auto& members = m_groups[section]->chatConversations();
        for (size_t row = 0; row < members.size(); ++row) {
            // Compared with isEqual() and not by pointer, so another object that equals the listed
            // conversation finds its row too.
            if (members[row]->isEqual(conversation))
                return IndexPath { section, row };
        }
    }
    return std::nullopt;
}

void KPChatConversationListViewController::updateSelection()
{
    if (!isViewLoaded())
        return;
    TableView& table = tableView();
    RefPtr<KPChatConversation> selected = selectedChatConversation();
    if (auto path = selected ? indexPathForData(*selected) : std::nullopt) {
        table.selectRowAtIndexPath(*path, true, TableView::ScrollPosition::Middle);
        return;
    }
    // Walks a copy, since deselecting changes the table's set of selected rows. This is also
    // reached when the open conversation is not in the list.
    for (IndexPath path : std::vector<IndexPath>(table.indexPathsForSelectedRows()))
        table.deselectRowAtIndexPath(path, true);
}

Value KPChatConversationListViewController::dataAtIndexPath(IndexPath path)
{
    // A path outside the groups gives an empty value, which the callers below see as "no
    // conversation" and ignore.
    if (path.section >= m_groups.size() || path.row >= m_groups[path.section]->chatConversations().size())
        return {};
    return Value(m_groups[path.section]->chatConversations()[path.row]);
}

void KPChatConversationListViewController::deleteData(IndexPath path)
{
    Value element = dataAtIndexPath(path);
    auto* conversation = element.as<KPChatConversation>();
    if (!conversation)
        return;
    // Keeps the conversation alive while it leaves the list and its section; the comparison below
    // still needs it.
    RefPtr<KPChatConversation> kept(conversation);
    // The group is held as well, because its entry in m_groups may be erased while members still
    // refers into it.
    RefPtr<KPChatConversationGroup> group = m_groups[path.section];
    int32_t index = list()->indexOf(element);
    if (index >= 0)
        list()->remove(size_t(index));
    auto& members = group->chatConversations();
    members.erase(std::remove_if(members.begin(), members.end(), [&](const auto& member) { return member->isEqual(*kept); }), members.end());
    if (isViewLoaded()) {
        // The groups are changed before the table is told, so the counts it asks for already fit.
        // When the last row goes, the whole section goes with it, which keeps m_groups free of
        // empty sections.
        if (!members.empty()) {
            tableView().deleteRowsAtIndexPaths({ path });
        } else {
            m_groups.erase(m_groups.begin() + long(path.section));
            tableView().deleteSections({ path.section });
        }
    } else if (members.empty()) {
        m_groups.erase(m_groups.begin() + long(path.section));
    }
    // Told last, when list, groups and table agree again.
    if (auto* owner = delegate())
        owner->listEditorListChanged(*this);
    setDirty(true);
}

size_t KPChatConversationListViewController::numberOfSections(TableView&)
{
    return m_groups.size();
}

String KPChatConversationListViewController::titleForHeaderInSection(TableView&, size_t section)
{
    return section < m_groups.size() ? m_groups[section]->title() : String();
}

size_t KPChatConversationListViewController::numberOfRowsInSection(TableView&, size_t section)
{
    return section < m_groups.size() ? m_groups[section]->chatConversations().size() : 0;
}

RefPtr<TableViewCell> KPChatConversationListViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = KPListEditor::cellForRowAtIndexPath(table, path);
    // The base class builds the cell; whatever accessory it set is taken off here.
    cell->setAccessoryType(TableViewCell::AccessoryType::None);
    cell->setAccessoryView(nullptr);
    return cell;
}

bool KPChatConversationListViewController::canEditRowAtIndexPath(TableView&, IndexPath path)
{
    auto* conversation = dataAtIndexPath(path).as<KPChatConversation>();
    RefPtr<KPChatConversation> open = selectedChatConversation();
    // The open conversation is compared by equality. The swipe action asks this method too, so
    // both ways of deleting follow one rule.
    return !readOnly() && conversation && !(open && conversation->isEqual(*open));
}

std::optional<IndexPath> KPChatConversationListViewController::willSelectRowAtIndexPath(TableView&, IndexPath path)
{
    // The tap goes to the delegate; the row is selected once the screen shows the conversation.
    if (auto* conversation = dataAtIndexPath(path).as<KPChatConversation>()) {
        auto selection = Array::create({ Value(RefPtr<KPChatConversation>(conversation)) });
        if (auto* owner = delegate())
            owner->listEditorSelectionChanged(*this, *selection);
    }
    // Returning no path refuses the table's own selection. The row is marked later, when
    // setSelectedChatConversation() calls updateSelection().
    return std::nullopt;
}

std::vector<RefPtr<ContextualAction>> KPChatConversationListViewController::trailingSwipeActionsForRowAtIndexPath(TableView& table, IndexPath path)
{
    if (!canEditRowAtIndexPath(table, path))
        return {};
    // The action holds the list strongly, so the list still exists when the action is carried out.
    RefPtr<KPChatConversationListViewController> self(this);
    return { ContextualAction::create(ContextualAction::Style::Destructive, "Delete", [self, path](ContextualAction&, std::function<void(bool)> done) {
        self->deleteData(path);
        if (done)
            done(true);
    }) };
}
