/*
 * Shows a chat conversation as table rows. The controller makes itself the conversation's delegate
 * and turns each notification into row changes and new unread and typing counts, forwarding it
 * first to the delegate it displaced. Selection, expansion, row heights and Copy texts are kept
 * outside the messages, keyed by message uid. Heights begin as estimates and give way to measured
 * ones when a row is shown or before a jump to the end; the cached ones are valid for one table
 * width only. Scrolls to the end go through an activity queue, and the controller's own delegate
 * hears of changes in counts, selection and position.
 */
#include "chat/KPChatMessagesViewController.h"

#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatMessageCell.h"
#include "chat/KPToggleAccessoryView.h"
#include "engine/KPProgress.h"
#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Log.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"
#include "ui/SystemColors.h"
#include "ui/ViewAnimation.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatMessagesViewController)

namespace {

constexpr double typingFrameInterval = 0.5;
constexpr double scrollCheckDelay = 0.25;
constexpr double scrollAnimationDuration = 0.25;

// The key shared by the selection, the expanded set, the height cache and the Copy texts. State
// follows the uid and not the row, so it stays right when rows move, but two messages with the
// same uid would share it.
std::u16string keyOf(const KPChatMessage& message)
{
    return message.uid().toU16();
}

} // namespace

RefPtr<KPChatMessagesViewController> KPChatMessagesViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPChatMessagesViewController>();
}

void KPChatMessagesViewController::registerScreens()
{
    // The check makes repeated calls harmless: a screen already in the storyboard is not
    // registered again.
    RefPtr<Storyboard> storyboard = Storyboard::named("Utility");
    if (!storyboard->hasScreen(screenIdentifier))
        KPUtilityStoryboard::registerScreen<KPChatMessagesViewController>(*storyboard);
}

// Three frames in which one filled square moves from left to right. They are built on the first
// call and live until the program ends, so the returned reference stays valid.
const std::vector<String>& KPChatMessagesViewController::typingIndicatorStrings()
{
    static const std::vector<String> frames { String(u"\u25A0 \u25A1 \u25A1"), String(u"\u25A1 \u25A0 \u25A1"), String(u"\u25A1 \u25A1 \u25A0") };
    return frames;
}

KPChatMessagesViewController::KPChatMessagesViewController()
    : m_thumbnailCache(make<KPThumbnailImageCache>())
    , m_scrollQueue(KPActivityQueue::queueWithTarget(this))
{
    m_thumbnailCache->setDelegate(this);
}

KPChatMessagesViewController::~KPChatMessagesViewController()
{
    // The displaced delegate is put back only while this controller is still the conversation's
    // delegate, so one that somebody else has set since is not overwritten.
    if (m_conversation && m_conversation->delegate() == this)
        m_conversation->setDelegate(m_previousDelegate);
}

// Answers null once the object behind the delegate is gone, so callers must test the result on
// each use and not keep it.
KPChatMessagesViewControllerDelegate* KPChatMessagesViewController::delegate() const
{
    if (!m_delegate || m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void KPChatMessagesViewController::setDelegate(KPChatMessagesViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // The delegate's lifetime is followed through its Object base. A delegate that is not an
    // Object cannot be followed, so it is refused and the stored pointer goes back to null.
    m_delegateObject = dynamic_cast<Object*>(delegate);
    if (delegate && m_delegateObject.isNull())
        m_delegate = nullptr;
}

void KPChatMessagesViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    TableView& table = tableView();
    WeakPtr<KPChatMessagesViewController> weak(this);
    table.registerCell(cellIdentifier, [] { return make<KPChatMessageCell>(); });
    table.setDataSource(this);
    table.setDelegate(this);
    table.setSeparatorColor(Color::create(0, 0, 0, 0));
    table.setRowHeight(60);
    table.setAccessibilityIdentifier("chatMessages");
}

void KPChatMessagesViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setToolbarHidden(m_toolbarHidden, animated);
    WeakPtr<KPChatMessagesViewController> weak(this);
    // The observer holds the controller weakly, so the registration does not keep it alive. It
    // lasts from here to viewDidDisappear, so only a table on its way in or on screen answers taps
    // on Copy links.
    m_orvexNotificationObserver = NotificationCenter::defaultCenter().addObserver("$orvexNotification$", [weak](const Notification& notification) {
        RefPtr<KPChatMessagesViewController> table = weak.strongRef();
        auto* info = notification.userInfo();
        if (table && info)
            table->handleOrvexNotification(Value(RefPtr<Dictionary>(info)));
    });
}

void KPChatMessagesViewController::viewDidAppear(bool animated)
{
    TableViewController::viewDidAppear(animated);
    // Only the first appearance jumps to the end. Coming back from another screen leaves the
    // reader's position alone and just works out again whether it is the bottom.
    if (m_firstAppearance) {
        m_firstAppearance = false;
        scrollToBottom();
    } else {
        setScrolledToBottom(isAtBottom());
    }
    // viewDidDisappear stopped the timer without touching the count, so the count decides here
    // whether the animation has to resume.
    if (m_typingMessagesCount > 0)
        startTypingTimer();
    else
        stopTypingTimer();
}

void KPChatMessagesViewController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    // Giving up the observer and both timers keeps a hidden screen from copying text or redrawing
    // indicators; viewWillAppear and viewDidAppear set up again what is needed.
    m_orvexNotificationObserver = {};
    stopTypingTimer();
    m_scrollCheckTimer.invalidate();
    if (auto* told = delegate())
        told->chatMessagesViewControllerFinished(*this, m_dirty);
}

void KPChatMessagesViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    if (previous != Appearance::currentInterfaceStyle() && isViewLoaded()) {
        invalidateHeights();
        tableView().reloadData();
    }
}

// Swaps the conversation and takes over its delegate. The old conversation is released before the
// new one's delegate is read: if the same conversation is set again, this controller would
// otherwise record itself as the previous delegate and forward each notification to itself without
// end.
void KPChatMessagesViewController::setChatConversation(RefPtr<KPChatConversation> conversation)
{
    m_dirty = false;
    m_textsToCopy.clear();
    // The conversation shown before tells nobody any more.
    if (m_conversation && m_conversation->delegate() == this)
        m_conversation->setDelegate(nullptr);
    m_conversation = std::move(conversation);
    m_previousDelegate = m_conversation ? m_conversation->delegate() : nullptr;
    m_previousDelegateObject = dynamic_cast<Object*>(m_previousDelegate);
    if (m_conversation)
        m_conversation->setDelegate(this);
    if (isViewLoaded()) {
        // The rows at the end are measured before the reload, so that the table gets real heights
        // for the part it is about to scroll to instead of estimates.
        measureLastScreen();
        tableView().reloadData();
    }
    setScrolledToBottom(true);
    if (isViewLoaded() && m_conversation && !m_conversation->isEmpty()) {
        // The layout comes before the scroll so that the table knows the new rows and their
        // positions when it looks for the last one.
        tableView().layoutIfNeeded();
        tableView().scrollToRowAtIndexPath({ 0, m_conversation->count() - 1 }, TableView::ScrollPosition::Bottom, true);
    }
    // Counted after the layout above, because displaying a row marks its message read in
    // willDisplayCell; the loop therefore sees what is still unread.
    int32_t unread = 0;
    if (m_conversation) {
        for (const auto& element : *m_conversation->messages()) {
            if (auto* message = element.as<KPChatMessage>(); message && message->unread())
                ++unread;
        }
    }
    // Stored directly and always reported, even when the number equals the former one:
    // setUnreadMessagesCount would stay silent then, and the delegate has to learn the count of
    // the new conversation.
    m_unreadMessagesCount = unread;
    if (auto* told = delegate())
        told->chatMessagesViewControllerUnreadMessagesCountChanged(*this, unread);
}

RefPtr<Color> KPChatMessagesViewController::incomingColor() const
{
    // The system colour is looked up on each call while no colour has been set, so setting null
    // returns to the default.
    return m_incomingColor ? m_incomingColor : SystemColors::systemGreen();
}

void KPChatMessagesViewController::setIncomingColor(RefPtr<Color> color)
{
    m_incomingColor = std::move(color);
    if (isViewLoaded())
        tableView().reloadData();
}

RefPtr<Color> KPChatMessagesViewController::outgoingColor() const
{
    return m_outgoingColor ? m_outgoingColor : SystemColors::systemBlue();
}

void KPChatMessagesViewController::setOutgoingColor(RefPtr<Color> color)
{
    m_outgoingColor = std::move(color);
    if (isViewLoaded())
        tableView().reloadData();
}

void KPChatMessagesViewController::setMessageBubbleSizeLimit(int32_t limit)
{
    if (limit == m_messageBubbleSizeLimit)
        return;
    // The limit decides how much of a long text a bubble shows, so heights cached under the old
    // limit no longer fit and are dropped before the reload.
    m_messageBubbleSizeLimit = limit;
    invalidateHeights();
    if (isViewLoaded())
        tableView().reloadData();
}

void KPChatMessagesViewController::setUnreadMessagesCount(int32_t count)
{
    // A negative count is ignored, so lowering a count that is already 0 leaves it at 0. An
    // unchanged count is not reported, which lets callers set it without comparing first.
    if (count < 0 || count == m_unreadMessagesCount)
        return;
    m_unreadMessagesCount = count;
    if (auto* told = delegate())
        told->chatMessagesViewControllerUnreadMessagesCountChanged(*this, count);
}

void KPChatMessagesViewController::setTypingMessagesCount(int32_t count)
{
    if (count < 0 || count == m_typingMessagesCount)
        return;
    // The count drives the timer: it runs only while at least one message is typing. A change from
    // 1 to 2 restarts it but keeps the current frame.
    m_typingMessagesCount = count;
    if (count > 0)
        startTypingTimer();
    else
        stopTypingTimer();
}

void KPChatMessagesViewController::startTypingTimer()
{
    // The running timer is ended first, so there is never a second repeating timer advancing the
    // frames at double speed.
    stopTypingTimer();
    WeakPtr<KPChatMessagesViewController> weak(this);
    m_typingTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(typingFrameInterval), true, [weak] {
        if (RefPtr<KPChatMessagesViewController> table = weak.strongRef())
            table->typingTick();
    });
    Log::write("startUpdateTypingIndicatorsTimer");
}

void KPChatMessagesViewController::stopTypingTimer()
{
    if (!m_typingTimer.isValid())
        return;
    m_typingTimer.invalidate();
    Log::write("stopUpdateTypingIndicatorsTimer");
}

String KPChatMessagesViewController::typingIndicator() const
{
    const auto& frames = typingIndicatorStrings();
    return frames[m_typingFrame % frames.size()];
}

void KPChatMessagesViewController::typingTick()
{
    // The frame wraps around, as from 2 to (2 + 1) % 3 = 0. It advances even when there is no
    // table to draw in.
    m_typingFrame = (m_typingFrame + 1) % typingIndicatorStrings().size();
    if (!isViewLoaded() || !m_conversation)
        return;
    // Only the visible indicators are drawn again, without animation.
    for (const auto& cell : tableView().visibleCells()) {
        // Setting the same message again makes the cell redraw in place. Reloading the row instead
        // would go through the table twice a second.
        auto* row = dynamic_cast<KPChatMessageCell*>(cell.get());
        if (row && row->message() && row->message()->typing())
            row->setMessage(row->message());
    }
}

void KPChatMessagesViewController::setScrolledToBottom(bool atBottom)
{
    // The delegate hears only of real changes, so the position can be checked as often as needed.
    if (atBottom == m_scrolledToBottom)
        return;
    m_scrolledToBottom = atBottom;
    if (auto* told = delegate())
        told->chatMessagesViewControllerScrolledToBottom(*this, atBottom);
}

// The content offset at which the end of the content meets the bottom of the table. Content of
// 1000 with an inset of 34 in a table 600 high gives 434. Content shorter than the table gives a
// negative value, which isAtBottom then counts as being at the bottom.
double KPChatMessagesViewController::verticalOffsetForBottom()
{
    TableView& table = tableView();
    return table.contentSize().height + table.adjustedContentInset().bottom - table.bounds().size.height;
}

bool KPChatMessagesViewController::isAtBottom()
{
    // Whole points are compared, with some slack: for a bottom offset of 434, an offset of 426
    // still counts as the bottom (-8 > -9) and 425 does not. Being scrolled past the end counts
    // too.
    double offset = std::trunc(tableView().contentOffset().y);
    double bottom = std::trunc(verticalOffsetForBottom());
    return offset - bottom > -9;
}

void KPChatMessagesViewController::checkScrolledToBottom()
{
    if (isViewLoaded())
        setScrolledToBottom(isAtBottom());
}

void KPChatMessagesViewController::checkScrolledToBottomLater()
{
    WeakPtr<KPChatMessagesViewController> weak(this);
    // The position is read when the timer fires and not now, so that the check sees where a scroll
    // or a relayout has led. The weak pointer lets the controller go away in the meantime.
    m_scrollCheckTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(scrollCheckDelay), false, [weak] {
        if (RefPtr<KPChatMessagesViewController> table = weak.strongRef())
            table->checkScrolledToBottom();
    });
}

void KPChatMessagesViewController::scrollViewDidScroll(ScrollView&)
{
    checkScrolledToBottomLater();
}

// Queues an animated scroll to the last row. The queue runs the block with the controller as its
// target, possibly after the conversation has changed, so the conditions are tested again inside
// the block.
void KPChatMessagesViewController::scrollToBottom()
{
    if (!m_conversation || m_conversation->isEmpty())
        return;
    m_scrollQueue->queueActivity(KPActivity::activityWithPerformBlock([](const RefPtr<Object>& target) {
        RefPtr<KPChatMessagesViewController> table(dynamic_cast<KPChatMessagesViewController*>(target.get()));
        if (!table || !table->isViewLoaded() || !table->m_conversation || table->m_conversation->isEmpty()) {
            // An activity that has nothing to scroll must still be finished, or the queue would go
            // on treating it as the current one.
            if (table)
                table->m_scrollQueue->finishActivity();
            return;
        }
        // Remembered before the animation starts, so that the completion ends exactly this
        // activity and not whichever one is current by then.
        RefPtr<KPActivity> running = table->m_scrollQueue->currentActivity();
        ViewAnimation::animate(scrollAnimationDuration, [&] {
            // Measuring first and laying out second gives the last rows their real heights; with
            // estimates the scroll could stop short of the end or overshoot it.
            table->measureLastScreen();
            table->tableView().layoutIfNeeded();
            table->tableView().scrollToRowAtIndexPath({ 0, table->m_conversation->count() - 1 }, TableView::ScrollPosition::Bottom, true);
        }, [table, running](bool) {
            if (running)
                table->m_scrollQueue->finishActivity(*running);
            // Checked at once when the animation ends, without the delay used for ordinary
            // scrolling.
            table->checkScrolledToBottom();
        });
    }, {}, "scrollToBottom"));
}

// Follows new messages only if the reader is near the end. It works on the table after the
// insertion: with 10 rows and one added, the second to last row is row 9, which was the last one
// before. If that row is visible the table scrolls; otherwise the reader has scrolled up and is
// left there.
void KPChatMessagesViewController::maybeScrollToBottom()
{
    m_scrollQueue->queueActivity(KPActivity::activityWithPerformBlock([](const RefPtr<Object>& target) {
        RefPtr<KPChatMessagesViewController> table(dynamic_cast<KPChatMessagesViewController*>(target.get()));
        if (!table)
            return;
        RefPtr<KPActivity> running = table->m_scrollQueue->currentActivity();
        size_t count = table->m_conversation ? table->m_conversation->count() : 0;
        // The count is tested first because count - 2 is unsigned and would wrap around to a huge
        // row for fewer than two messages.
        if (count >= 2 && table->isViewLoaded()) {
            auto visible = table->tableView().indexPathsForVisibleRows();
            IndexPath secondToLast { 0, count - 2 };
            if (std::find(visible.begin(), visible.end(), secondToLast) != visible.end())
                table->scrollToBottom();
        }
        // scrollToBottom queues an activity of its own, so this one is finished right away and
        // does not wait for the animation.
        if (running)
            table->m_scrollQueue->finishActivity(*running);
    }, {}, "maybeScrollToBottom"));
}

void KPChatMessagesViewController::scrollToFirstUnreadMessage()
{
    if (!m_conversation || m_conversation->isEmpty()) {
        scrollToBottom();
        return;
    }
    // The last row is the fallback: when no message is unread, the loop leaves the target there
    // and the table goes to the end.
    size_t target = m_conversation->count() - 1;
    for (size_t index = 0; index < m_conversation->count(); ++index) {
        if (RefPtr<KPChatMessage> message = m_conversation->messageAtIndex(index); message && message->unread()) {
            target = index;
            break;
        }
    }
    if (isViewLoaded())
        tableView().scrollToRowAtIndexPath({ 0, target }, TableView::ScrollPosition::Bottom, true);
}

void KPChatMessagesViewController::setUnread(bool unread, KPChatMessage& message)
{
    // Only a real change of the flag moves the count, so marking the same message read twice
    // lowers the count once.
    if (message.unread() == unread)
        return;
    message.setUnread(unread);
    setUnreadMessagesCount(m_unreadMessagesCount + (unread ? 1 : -1));
}

RefPtr<KPChatMessage> KPChatMessagesViewController::messageAtIndexPath(IndexPath path) const
{
    return m_conversation ? m_conversation->messageAtIndex(path.row) : nullptr;
}

std::optional<IndexPath> KPChatMessagesViewController::indexPathForMessage(const KPChatMessage& message) const
{
    // The conversation answers a negative index for a message it does not hold; that becomes an
    // empty result here, before the conversion to an unsigned row.
    int64_t index = m_conversation ? m_conversation->indexOfMessage(message) : -1;
    if (index < 0)
        return std::nullopt;
    return IndexPath { 0, size_t(index) };
}

// Selection.

void KPChatMessagesViewController::reportSelection()
{
    if (auto* told = delegate())
        told->chatMessagesViewControllerSelectionChanged(*this, selectedMessages());
}

// Leaving the mode empties the selection and reports that before the change of mode. Entering it
// keeps what is already selected, which the select methods rely on: they fill the selection first
// and switch the mode on afterwards.
void KPChatMessagesViewController::setSelectionMode(bool mode)
{
    if (mode == m_selectionMode)
        return;
    m_selectionMode = mode;
    if (!mode) {
        m_selection.clear();
        reportSelection();
    }
    if (isViewLoaded())
        tableView().reloadData();
    if (auto* told = delegate())
        told->chatMessagesViewControllerSelectionModeChanged(*this, mode);
    checkScrolledToBottomLater();
}

void KPChatMessagesViewController::selectAllMessages()
{
    if (!m_conversation || m_conversation->isEmpty())
        return;
    for (const auto& message : m_conversation->messageList())
        m_selection.insert(keyOf(*message));
    setSelectionMode(true);
    // setSelectionMode does nothing when the mode is already on, so the reload is repeated here to
    // show the new check marks in that case.
    if (isViewLoaded())
        tableView().reloadData();
    reportSelection();
}

void KPChatMessagesViewController::selectMessagesForContact(const String& contact)
{
    if (!m_conversation || m_conversation->isEmpty())
        return;
    for (const auto& message : m_conversation->messageList()) {
        // Matches are added to the present selection and replace nothing. An empty contact selects
        // the messages that have none; the second test settles that without relying on how a null
        // and an empty string compare.
        if (message->contact() == contact || (contact.isEmpty() && message->contact().isEmpty()))
            m_selection.insert(keyOf(*message));
    }
    setSelectionMode(true);
    if (isViewLoaded())
        tableView().reloadData();
    reportSelection();
}

void KPChatMessagesViewController::selectMessagesForAnyContact()
{
    if (!m_conversation || m_conversation->isEmpty())
        return;
    for (const auto& message : m_conversation->messageList()) {
        if (!message->contact().isEmpty())
            m_selection.insert(keyOf(*message));
    }
    setSelectionMode(true);
    if (isViewLoaded())
        tableView().reloadData();
    reportSelection();
}

void KPChatMessagesViewController::selectNoneMessages()
{
    if (m_selection.empty())
        return;
    m_selection.clear();
    if (isViewLoaded())
        tableView().reloadData();
    reportSelection();
}

// Walks the conversation and not the set, so the result is in conversation order whatever order
// the messages were selected in, and a uid that is no longer in the conversation is left out.
std::vector<RefPtr<KPChatMessage>> KPChatMessagesViewController::selectedMessages() const
{
    std::vector<RefPtr<KPChatMessage>> selected;
    if (!m_conversation || m_selection.empty())
        return selected;
    for (const auto& message : m_conversation->messageList()) {
        if (m_selection.contains(keyOf(*message)))
            selected.push_back(message);
    }
    return selected;
}

bool KPChatMessagesViewController::isSelected(const KPChatMessage& message) const
{
    return m_selection.contains(keyOf(message));
}

// Returns the new state of the message. A message outside the conversation is not selected and
// gives false. No row is reloaded here; the delegate is told of the change.
bool KPChatMessagesViewController::toggleSelectedMessage(KPChatMessage& message)
{
    if (!m_conversation || !m_conversation->containsMessage(message))
        return false;
    bool selected = !m_selection.contains(keyOf(message));
    if (selected)
        m_selection.insert(keyOf(message));
    else
        m_selection.erase(keyOf(message));
    reportSelection();
    return selected;
}

// Long messages.

bool KPChatMessagesViewController::isExpandedMessage(const KPChatMessage& message) const
{
    return m_expanded.contains(keyOf(message));
}

void KPChatMessagesViewController::setExpandedMessage(KPChatMessage& message, bool expanded)
{
    if (isExpandedMessage(message) == expanded)
        return;
    if (expanded)
        m_expanded.insert(keyOf(message));
    else
        m_expanded.erase(keyOf(message));
    // The row grows or shrinks with the change, so reloadRow drops its cached height as well. The
    // expanded state is kept even when the message has no row at the moment.
    if (auto path = indexPathForMessage(message))
        reloadRow(path->row);
    checkScrolledToBottomLater();
}

// Copy links.

void KPChatMessagesViewController::setTextsToCopy(const String& owner, const std::vector<KPChatMessageCell_Text::CopyText>& copies)
{
    // Each call replaces all the owner's texts, and an empty list removes the owner, so links from
    // an earlier rendering of the message stop resolving.
    if (copies.empty())
        m_textsToCopy.erase(owner.toU16());
    else
        m_textsToCopy[owner.toU16()] = copies;
}

void KPChatMessagesViewController::dropTextsToCopy(const KPChatMessage& message)
{
    // Finds the entry because the owner under which a cell registers its texts is the message's
    // uid, the same value keyOf gives.
    m_textsToCopy.erase(keyOf(message));
}

// Searches every owner, since a link names only the uid of its text and not the message it belongs
// to. The result is an empty string when no text has that uid.
String KPChatMessagesViewController::textToCopyByUID(const String& uid) const
{
    for (const auto& [owner, copies] : m_textsToCopy) {
        for (const auto& copy : copies) {
            if (copy.uid == uid)
                return copy.text;
        }
    }
    return {};
}

size_t KPChatMessagesViewController::textToCopyCount() const
{
    size_t count = 0;
    for (const auto& [owner, copies] : m_textsToCopy)
        count += copies.size();
    return count;
}

// Returns true only if something was copied. A link that is no Copy link, a uid that is no longer
// registered and an empty code text all give false and leave the pasteboard as it was.
bool KPChatMessagesViewController::copyTextForLink(const String& link)
{
    String uid = KPChatMessageCell_Text::copyUIDForLink(link);
    String text = uid.isNull() ? String() : textToCopyByUID(uid);
    if (text.isEmpty())
        return false;
    Pasteboard::generalPasteboard()->setString(text);
    RefPtr<KPProgress> progress = KPProgress::sharedInstance();
    progress->show();
    progress->done();
    return true;
}

void KPChatMessagesViewController::handleOrvexNotification(const Value& userInfo)
{
    auto* info = userInfo.asDictionary();
    // The link may arrive as a URL object or as a plain string; both are handled. With no
    // dictionary or no such entry the value matches neither case and nothing happens.
    Value link = info ? info->get(Value("url")) : Value();
    if (auto* url = link.as<URL>())
        copyTextForLink(url->absoluteString());
    else if (link.isString())
        copyTextForLink(link.string());
}

void KPChatMessagesViewController::deleteMessage(KPChatMessage& message)
{
    // The reference keeps the message alive through the removal, which may drop the conversation's
    // own. The row and the counts are not touched here: that happens when the conversation reports
    // the removal to this controller as its delegate.
    RefPtr<KPChatMessage> kept(&message);
    if (m_conversation)
        m_conversation->removeMessage(*kept);
}

RefPtr<KPChatConversationViewController> KPChatMessagesViewController::chatScreen() const
{
    RefPtr<ViewController> found = UIViewControllerExtended::parentViewControllerOfClass(*this, KPChatConversationViewController::staticClass());
    // The cast relies on the search having been limited to that class; without such a parent the
    // result is null.
    return RefPtr<KPChatConversationViewController>(static_cast<KPChatConversationViewController*>(found.get()));
}

// Rows.

size_t KPChatMessagesViewController::numberOfRowsInSection(TableView&, size_t)
{
    return m_conversation ? m_conversation->count() : 0;
}

RefPtr<TableViewCell> KPChatMessagesViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> dequeued = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    auto* cell = dynamic_cast<KPChatMessageCell*>(dequeued.get());
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    if (!cell || !message)
        return dequeued;
    // The host, colour and accessory are set before the message, in the same order as for the
    // sizing cell in heightForMessage, so that both cells are filled under the same conditions.
    cell->setHost(this);
    cell->setMessageColor(message->isFromMe() ? outgoingColor() : incomingColor());
    if (m_selectionMode) {
        // A reused cell may already carry a toggle, which is then kept and only its check mark
        // set. Outside selection mode the accessory is cleared, because the cell may come from a
        // time when the mode was on.
        auto* toggle = dynamic_cast<KPToggleAccessoryView*>(cell->accessoryView().get());
        RefPtr<KPToggleAccessoryView> made = toggle ? RefPtr<KPToggleAccessoryView>(toggle) : make<KPToggleAccessoryView>();
        made->setChecked(isSelected(*message));
        cell->setAccessoryView(made);
    } else {
        cell->setAccessoryView(nullptr);
    }
    cell->setMessage(message);
    return dequeued;
}

void KPChatMessagesViewController::willDisplayCell(TableView&, TableViewCell& cell, IndexPath path)
{
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    // Being displayed is what marks a message as read; setUnread lowers the count and tells the
    // delegate.
    if (message && message->unread())
        setUnread(false, *message);
    // The row's height is measured once it is shown; an estimate that was off lays the table out again.
    auto* row = dynamic_cast<KPChatMessageCell*>(&cell);
    if (!row || !message)
        return;
    double width = tableView().bounds().size.width;
    auto found = m_heights.find(keyOf(*message));
    // A cached height counts only if it was measured at the present width; otherwise the row is
    // measured now and the table is asked to lay out again.
    if (found != m_heights.end() && m_measuredWidth == width)
        return;
    double measured = row->heightForWidth(width);
    // Heights for another width are thrown away as a whole, so the cache never mixes two widths.
    // This must come before the new height is stored, or that one would be lost too.
    if (m_measuredWidth != width) {
        m_heights.clear();
        m_measuredWidth = width;
    }
    m_heights[keyOf(*message)] = measured;
    measuredHeightChanged();
}

void KPChatMessagesViewController::measuredHeightChanged()
{
    // Several rows shown in one pass lead to a single relayout. It is posted and not done here,
    // because the table is in the middle of displaying a cell.
    if (m_relayoutPosted)
        return;
    m_relayoutPosted = true;
    WeakPtr<KPChatMessagesViewController> weak(this);
    RunLoop::main().post([weak] {
        RefPtr<KPChatMessagesViewController> table = weak.strongRef();
        if (!table)
            return;
        // Cleared before the update, so that rows which this relayout brings into view and
        // measures can post the next one.
        table->m_relayoutPosted = false;
        if (!table->isViewLoaded())
            return;
        bool atBottom = table->m_scrolledToBottom;
        // No row changes between the two calls; the empty update only makes the table take the new
        // heights.
        table->tableView().beginUpdates();
        table->tableView().endUpdates();
        // Rows that turned out taller push the end out of view, so a table that was at the bottom
        // is brought back there, without animation since the reader did not move it.
        if (atBottom && table->m_conversation && !table->m_conversation->isEmpty())
            table->tableView().scrollToRowAtIndexPath({ 0, table->m_conversation->count() - 1 }, TableView::ScrollPosition::Bottom, false);
    });
}

// Guesses a height from the text length, without a cell. Before anything is measured the width is
// 375 - 64 = 311, so 100 characters at 8.5 each give ceil(850 / 311) = 3 lines, or 3 * 21 + 8 = 71
// for the text. Each line break adds one line, and a picture counts as 200.
double KPChatMessagesViewController::estimatedHeight(const KPChatMessage& message) const
{
    double width = std::max(80.0, (m_measuredWidth > 0 ? m_measuredWidth : 375) - 64);
    String text = message.message();
    double characters = double(text.length());
    double lines = std::max(1.0, std::ceil(characters * 8.5 / width));
    for (char16_t unit : text.view()) {
        if (unit == u'\n')
            lines += 1;
    }
    // A cut text cannot be taller than its limit allows: with a limit of 100 at a width of 311,
    // the guess stops at 3 + 1 = 4 lines, however long the message is. Expanded messages are not
    // cut and keep the full count.
    if (m_messageBubbleSizeLimit > 0 && !isExpandedMessage(message))
        lines = std::min(lines, std::ceil(m_messageBubbleSizeLimit * 8.5 / width) + 1);
    double picture = message.image() ? 200 : 0;
    return KPChatMessageCell::rowPadding * 2 + KPChatMessageCell::statusHeight + 2 + picture + (text.isEmpty() ? 0 : lines * 21 + 8);
}

// Measures the real height with a cell that is never shown, reused from call to call, and caches
// it. This is much dearer than estimatedHeight, so it is done only for the rows near the end,
// through measureLastScreen.
double KPChatMessagesViewController::heightForMessage(const KPChatMessage& message)
{
    double width = isViewLoaded() ? tableView().bounds().size.width : 0;
    if (width != m_measuredWidth) {
        m_heights.clear();
        m_measuredWidth = width;
    }
    auto found = m_heights.find(keyOf(message));
    if (found != m_heights.end())
        return found->second;
    if (!m_sizingCell) {
        m_sizingCell = make<KPChatMessageCell>();
        m_sizingCell->setHost(this);
    }
    m_sizingCell->setFrame({ {}, { width, 60 } });
    m_sizingCell->setMessageColor(message.isFromMe() ? outgoingColor() : incomingColor());
    // The sizing cell gets a toggle in selection mode, as the shown rows do, so that both are
    // measured with the same accessory.
    m_sizingCell->setAccessoryView(m_selectionMode ? RefPtr<View>(make<KPToggleAccessoryView>()) : nullptr);
    // The sizing cell registers no Copy texts: it belongs to no row.
    m_sizingCell->messageView().setHost(nullptr);
    // The cell takes a message it may change, while this method gets a const one; hence the cast.
    m_sizingCell->setMessage(RefPtr<KPChatMessage>(const_cast<KPChatMessage*>(&message)));
    double height = m_sizingCell->heightForWidth(width);
    m_heights[keyOf(message)] = height;
    return height;
}

// Measures from the last message upwards until two table heights are filled. In a table 800 high
// with rows of 200 that is 8 rows, however long the conversation is. The index runs one above the
// row, because an unsigned row could not go below 0 to end the loop.
void KPChatMessagesViewController::measureLastScreen()
{
    if (!m_conversation || m_conversation->isEmpty() || !isViewLoaded())
        return;
    double needed = tableView().bounds().size.height * 2;
    double total = 0;
    for (size_t index = m_conversation->count(); index > 0 && total < needed; --index) {
        RefPtr<KPChatMessage> message = m_conversation->messageAtIndex(index - 1);
        if (message)
            total += heightForMessage(*message);
    }
}

// Never measures, because the table may ask for every row of a long conversation. It gives the
// cached height if there is one and the estimate otherwise; willDisplayCell replaces the estimate
// once the row is shown. A path without a message gets the default row height of 60.
std::optional<double> KPChatMessagesViewController::heightForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    if (!message)
        return 60.0;
    if (table.bounds().size.width != m_measuredWidth) {
        m_heights.clear();
        m_measuredWidth = table.bounds().size.width;
    }
    auto found = m_heights.find(keyOf(*message));
    return found != m_heights.end() ? found->second : estimatedHeight(*message);
}

void KPChatMessagesViewController::invalidateHeights()
{
    m_heights.clear();
}

void KPChatMessagesViewController::invalidateHeight(const KPChatMessage& message)
{
    m_heights.erase(keyOf(message));
}

void KPChatMessagesViewController::reloadRow(size_t row)
{
    RefPtr<KPChatMessage> message = m_conversation ? m_conversation->messageAtIndex(row) : nullptr;
    if (message)
        invalidateHeight(*message);
    // The row is compared with the table's own count, because the table can have fewer rows than
    // the conversation; reloading one it does not know is avoided.
    if (isViewLoaded() && row < tableView().numberOfRowsInSection(0))
        tableView().reloadRowsAtIndexPaths({ { 0, row } });
}

// Counts both flags afresh, since an update does not tell what they were before, so there is no
// difference to add. It needs a conversation and is called only from the update notifications,
// where one is present.
void KPChatMessagesViewController::recountMessages()
{
    int32_t unread = 0;
    int32_t typing = 0;
    for (const auto& message : m_conversation->messageList()) {
        unread += message->unread();
        typing += message->typing();
    }
    setUnreadMessagesCount(unread);
    setTypingMessagesCount(typing);
}

// Conversation notifications: the previous delegate first, then the rows.

void KPChatMessagesViewController::afterAdding(const std::vector<RefPtr<KPChatMessage>>& added)
{
    // One message of the user's own in the batch is enough to go to the end; messages from others
    // only do so when the reader is already near it. Updates come through here too, so a text that
    // grows while it is being received stays in view.
    bool mine = std::any_of(added.begin(), added.end(), [](const RefPtr<KPChatMessage>& message) { return message->isFromMe(); });
    if (mine)
        scrollToBottom();
    else
        maybeScrollToBottom();
    m_dirty = true;
}

void KPChatMessagesViewController::chatConversationMessageAdded(KPChatConversation& conversation, KPChatMessage& message)
{
    // The delegates called below may release the controller or the message, so both are held until
    // the method returns.
    RefPtr<KPChatMessagesViewController> protect(this);
    RefPtr<KPChatMessage> kept(&message);
    if (m_previousDelegate && !m_previousDelegateObject.isNull())
        m_previousDelegate->chatConversationMessageAdded(conversation, message);
    // The message is already the last one in the conversation, so its row is count - 1.
    if (isViewLoaded())
        tableView().insertRowsAtIndexPaths({ { 0, conversation.count() - 1 } });
    if (message.unread())
        setUnreadMessagesCount(m_unreadMessagesCount + 1);
    if (message.typing())
        setTypingMessagesCount(m_typingMessagesCount + 1);
    afterAdding({ kept });
}

void KPChatMessagesViewController::chatConversationMessagesAdded(KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>& messages)
{
    RefPtr<KPChatMessagesViewController> protect(this);
    if (m_previousDelegate && !m_previousDelegateObject.isNull())
        m_previousDelegate->chatConversationMessagesAdded(conversation, messages);
    // The messages were appended at the end, in order: one row each, where they went.
    size_t first = conversation.count() - std::min(conversation.count(), messages.size());
    std::vector<IndexPath> rows;
    int32_t unread = 0;
    int32_t typing = 0;
    // With 12 messages after 3 were appended, first is 9 and the new rows are 9, 10 and 11. The
    // minimum taken above keeps the subtraction from wrapping around when the list is longer than
    // the conversation.
    for (size_t index = 0; index < messages.size() && first + index < conversation.count(); ++index) {
        rows.push_back({ 0, first + index });
        unread += messages[index]->unread();
        typing += messages[index]->typing();
    }
    if (isViewLoaded() && !rows.empty())
        tableView().insertRowsAtIndexPaths(rows);
    // The batch is added up first, so the delegate hears of one change in the count instead of one
    // for each message.
    setUnreadMessagesCount(m_unreadMessagesCount + unread);
    setTypingMessagesCount(m_typingMessagesCount + typing);
    afterAdding(messages);
}

void KPChatMessagesViewController::chatConversationMessageUpdated(KPChatConversation& conversation, KPChatMessage& message, size_t index)
{
    RefPtr<KPChatMessagesViewController> protect(this);
    RefPtr<KPChatMessage> kept(&message);
    if (m_previousDelegate && !m_previousDelegateObject.isNull())
        m_previousDelegate->chatConversationMessageUpdated(conversation, message, index);
    // The row is reloaded before the recount; the new content may have another height, so
    // reloadRow drops the old one.
    reloadRow(index);
    recountMessages();
    afterAdding({ kept });
}

void KPChatMessagesViewController::chatConversationMessagesUpdated(
    KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>& indices)
{
    RefPtr<KPChatMessagesViewController> protect(this);
    if (m_previousDelegate && !m_previousDelegateObject.isNull())
        m_previousDelegate->chatConversationMessagesUpdated(conversation, messages, indices);
    std::vector<IndexPath> rows;
    for (size_t index : indices) {
        // The cached heights must go before the table reloads, or it would lay out the new
        // contents at the old heights.
        if (RefPtr<KPChatMessage> message = conversation.messageAtIndex(index))
            invalidateHeight(*message);
        rows.push_back({ 0, index });
    }
    if (isViewLoaded() && !rows.empty())
        tableView().reloadRowsAtIndexPaths(rows);
    recountMessages();
    afterAdding(messages);
}

void KPChatMessagesViewController::chatConversationMessageRemoved(KPChatConversation& conversation, KPChatMessage& message, size_t index)
{
    RefPtr<KPChatMessagesViewController> protect(this);
    RefPtr<KPChatMessage> kept(&message);
    if (m_previousDelegate && !m_previousDelegateObject.isNull())
        m_previousDelegate->chatConversationMessageRemoved(conversation, message, index);
    // Taken out of the selection before the report, so that the delegate does not get the removed
    // message among the selected ones.
    m_selection.erase(keyOf(message));
    reportSelection();
    // Its Copy links are gone with the row, so their texts are not kept any longer.
    dropTextsToCopy(message);
    if (isViewLoaded())
        tableView().deleteRowsAtIndexPaths({ { 0, index } });
    // The flags are read from the message itself, which the reference above keeps alive although
    // the conversation has let go of it.
    if (message.unread())
        setUnreadMessagesCount(m_unreadMessagesCount - 1);
    if (message.typing())
        setTypingMessagesCount(m_typingMessagesCount - 1);
    m_dirty = true;
}

void KPChatMessagesViewController::chatConversationMessagesRemoved(
    KPChatConversation& conversation, const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>& indices)
{
    RefPtr<KPChatMessagesViewController> protect(this);
    if (m_previousDelegate && !m_previousDelegateObject.isNull())
        m_previousDelegate->chatConversationMessagesRemoved(conversation, messages, indices);
    int32_t unread = 0;
    int32_t typing = 0;
    for (const auto& message : messages) {
        m_selection.erase(keyOf(*message));
        dropTextsToCopy(*message);
        unread += message->unread();
        typing += message->typing();
    }
    // Reported once for the whole batch, after the last message has left the selection.
    reportSelection();
    std::vector<IndexPath> rows;
    for (size_t index : indices)
        rows.push_back({ 0, index });
    if (isViewLoaded() && !rows.empty())
        tableView().deleteRowsAtIndexPaths(rows);
    setUnreadMessagesCount(m_unreadMessagesCount - unread);
    setTypingMessagesCount(m_typingMessagesCount - typing);
    // Handed to the delegate when the view disappears, so that it learns whether the conversation
    // was changed while it was shown.
    m_dirty = true;
}

// Thumbnails.

RefPtr<Image> KPChatMessagesViewController::thumbnailImageCacheImageForValue(KPThumbnailImageCache&, const Value& value)
{
    return pictureOfMessage(value);
}

// The key and the picture are both worked out from the same value, so the two answers must agree
// on which message it stands for.
Value KPChatMessagesViewController::thumbnailImageCacheKeyForValue(KPThumbnailImageCache&, const Value& value)
{
    return keyOfMessage(value);
}
