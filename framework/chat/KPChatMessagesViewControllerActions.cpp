// The actions of one message row of KPChatMessagesViewController: its context menu with the preview
// cut out of the row, its swipes on both sides, and what they do.
#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatMessageCell.h"
#include "chat/KPChatMessageCellDecoration.h"
#include "chat/KPChatMessagesViewController.h"
#include "loop/RunLoop.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "services/KPBundleImage.h"
#include "tasks/textweb/KPTask_Share.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/Pasteboard.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace {

// The handler takes no arguments here and is wrapped to fit MenuAction, so callers capture what
// they need. A null image gives an action without a picture, and destructive marks the action as
// one that removes something.
RefPtr<MenuAction> chatMenuAction(const char* title, const char* image, std::function<void()> handler, bool destructive = false)
{
    auto action = MenuAction::create(title, image ? KPBundleImage::named(image) : nullptr, title,
        [handler = std::move(handler)](MenuAction&) { handler(); });
    if (destructive)
        action->setAttributes(MenuAction::Destructive);
    return action;
}

// A group has no title and is displayed inline, so its children stand as a section of the parent
// menu and not behind a submenu.
RefPtr<Menu> inlineGroup(std::vector<RefPtr<MenuElement>> children)
{
    return Menu::create(String::empty(), std::move(children), Menu::DisplayInline);
}

// What changes the conversation runs once the menu has gone.
void later(std::function<void()> work)
{
    // Posting returns at once and the work runs on a later turn of the main run loop. The closure
    // must therefore own or weakly hold what it uses; nothing on the caller's stack is left by
    // then.
    RunLoop::main().post(std::move(work));
}

RefPtr<Color> swipeBackground()
{
    return Color::create(0, 0, 0, 0.25);
}

// A linear search by exact text: case and spaces count. Elements that are not strings are skipped,
// and a missing list contains nothing.
bool favoritesContain(const Array* favorites, const String& text)
{
    if (!favorites)
        return false;
    for (const auto& element : *favorites) {
        if (element.isString() && element.string() == text)
            return true;
    }
    return false;
}

} // namespace

// The row is looked up and the bound tested again here, because the menu and swipe closures keep
// only the path, and their own tests were made when they were built. At variant 0 nothing changes
// and the table is not marked dirty.
void KPChatMessagesViewController::switchToPreviousMessageAtIndexPath(IndexPath path)
{
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    if (!message || message->messageIndex() <= 0)
        return;
    m_dirty = true;
    message->setMessageIndex(message->messageIndex() - 1);
    // The message object stays the same and only its shown variant changes, so the row has to be
    // reloaded for the cell to show the other text.
    reloadRow(path.row);
}

void KPChatMessagesViewController::switchToNextMessageAtIndexPath(IndexPath path)
{
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    // Comparing index + 1 with the count, and not the index with count - 1, keeps the unsigned
    // arithmetic from wrapping when there are no variants. With 3 variants, index 1 gives 2 and
    // moves on, while index 2 gives 3 and stops.
    if (!message || size_t(message->messageIndex()) + 1 >= message->variantCount())
        return;
    m_dirty = true;
    message->setMessageIndex(message->messageIndex() + 1);
    reloadRow(path.row);
}

// The delegate does the actual work; without one, only the scroll check runs. The check comes
// after the call because the delegate may have changed the rows by then, and the known scroll
// position with them.
void KPChatMessagesViewController::regenerateMessage(KPChatMessage& message)
{
    if (auto* told = delegate())
        told->chatMessagesViewControllerRegenerateMessage(*this, message);
    checkScrolledToBottom();
}

void KPChatMessagesViewController::resendMessage(KPChatMessage& message)
{
    if (auto* told = delegate())
        told->chatMessagesViewControllerResendMessage(*this, message);
    checkScrolledToBottom();
}

// Speaking leaves the rows as they are, so unlike regenerating and resending it needs no scroll
// check.
void KPChatMessagesViewController::speakMessage(KPChatMessage& message)
{
    if (auto* told = delegate())
        told->chatMessagesViewControllerSpeakMessage(*this, message);
}

void KPChatMessagesViewController::shareMessage(KPChatMessage& message)
{
    auto share = make<KPTask_Share>();
    share->initializeNewTask(1);
    auto variables = Dictionary::create();
    // The task gets one value as its input: the image when the message has one, otherwise the
    // text. The text of a message with an image is not shared.
    variables->set(Value("$current"), message.image() ? Value(message.image()) : Value(message.message()));
    share->performSingleTask(Value(RefPtr<ViewController>(this)), variables, {});
}

// Text and image become separate pasteboard items, text first, so a message with both yields two
// items. The image goes under the type its holder reports; if the holder has no bytes, only the
// text is copied.
void KPChatMessagesViewController::copyMessage(KPChatMessage& message)
{
    std::vector<RefPtr<Dictionary>> items;
    String text = message.message();
    if (!text.isEmpty())
        items.push_back(Dictionary::create({ { Value("public.utf8-plain-text"), Value(Data::create(text.utf8())) } }));
    if (RefPtr<KPImageValueHolder> holder = message.image()) {
        if (RefPtr<Data> bytes = holder->imageData())
            items.push_back(Dictionary::create({ { Value(holder->uti()), Value(bytes) } }));
    }
    Pasteboard::generalPasteboard()->setItems(items);
}

// This does not look at the read-only state. The menu and the trailing swipe keep to that rule by
// leaving the action out, and a new caller has to do the same.
void KPChatMessagesViewController::toggleLikeAtIndexPath(IndexPath path)
{
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    if (!message)
        return;
    message->setLiked(!message->liked());
    m_dirty = true;
    reloadRow(path.row);
}

void KPChatMessagesViewController::addPromptToFavorites(const String& text)
{
    if (!m_favoritePrompts)
        return;
    // New favourites go to the front. Duplicates are not looked for here; the menu offers adding
    // only when the text was not found in the list.
    m_favoritePrompts->insert(Value(text), 0);
}

void KPChatMessagesViewController::removePromptFromFavorites(const String& text)
{
    if (!m_favoritePrompts)
        return;
    m_favoritePrompts->removeValue(Value(text));
}

// A disabled table, a row without a message and a typing indicator get no menu at all. Read-only
// is handled further down, since such a table still offers speaking, sharing and copying.
RefPtr<ContextMenuConfiguration> KPChatMessagesViewController::contextMenuConfigurationForRowAtIndexPath(TableView&, IndexPath path, Point)
{
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    if (!m_enabled || !message || message->typing())
        return nullptr;
    WeakPtr<KPChatMessagesViewController> weak(this);
    // The row number serves as the configuration's identifier, and the preview methods read it
    // back to find the cell. The builder and the actions hold the table weakly, so an open menu
    // does not keep it alive, but hold the message strongly, so that actions given the message act
    // on that one even if rows have moved.
    return make<ContextMenuConfiguration>(Value(int64_t(path.row)), nullptr, [weak, message, path](const std::vector<RefPtr<MenuElement>>&) -> RefPtr<Menu> {
        RefPtr<KPChatMessagesViewController> table = weak.strongRef();
        if (!table)
            return nullptr;
        std::vector<RefPtr<MenuElement>> groups;
        bool fromContact = !message->isFromMe();
        // Group 1: the chat's commands for a contact's message.
        RefPtr<KPChatConversationViewController> screen = table->chatScreen();
        RefPtr<Array> commands = screen ? screen->contextMessageCommandList() : nullptr;
        if (fromContact && commands && !commands->isEmpty()) {
            std::vector<RefPtr<MenuElement>> items;
            for (const auto& element : *commands) {
                // Entries of another type are passed over, so the number of items can be smaller
                // than the number of commands.
                auto* entry = element.as<KPNamedValue>();
                if (!entry)
                    continue;
                // One name carries both parts: the token's name, trimmed, is the title the reader
                // sees, and its value is the command handed to the chat screen.
                String command = NSStringExtended::tokenValue(entry->name());
                WeakPtr<KPChatConversationViewController> weakScreen(screen.get());
                items.push_back(MenuAction::create(NSStringExtended::trim(NSStringExtended::tokenName(entry->name())), nullptr, String(), [weakScreen, command, message](MenuAction&) {
                    later([weakScreen, command, message] {
                        if (RefPtr<KPChatConversationViewController> chat = weakScreen.strongRef())
                            chat->performContextMessageCommand(command, *message);
                    });
                }));
            }
            // The count is of the items built, not of the list's entries. Up to three stand
            // directly in the menu; from four on they move into an "Actions" submenu, so that they
            // don't push the other groups away.
            if (items.size() <= 3)
                groups.push_back(inlineGroup(std::move(items)));
            else
                groups.push_back(Menu::create("Actions", std::move(items)));
        }
        // Group 2: variants, regenerate and resend of a contact's message.
        if (!table->m_readOnly) {
            std::vector<RefPtr<MenuElement>> items;
            if (fromContact) {
                size_t variants = message->variantCount();
                // With 3 variants, index 0 offers only Next, index 1 offers both, and index 2 only
                // Previous. A single variant offers neither.
                if (variants > 1 && message->messageIndex() > 0)
                    items.push_back(chatMenuAction("Previous Variant", "arrow-left", [weak, path] {
                        if (auto shown = weak.strongRef())
                            shown->switchToPreviousMessageAtIndexPath(path);
                    }));
                if (variants > 1 && size_t(message->messageIndex()) + 1 < variants)
                    items.push_back(chatMenuAction("Next Variant", "arrow-right", [weak, path] {
                        if (auto shown = weak.strongRef())
                            shown->switchToNextMessageAtIndexPath(path);
                    }));
                // Regenerate, Resend and Delete are posted to the run loop, while the variant
                // switches run at once. The table is held weakly in both closures, because it can
                // go away between the tap and the posted work.
                items.push_back(chatMenuAction("Regenerate", "refresh", [weak, message] {
                    later([weak, message] {
                        if (auto shown = weak.strongRef())
                            shown->regenerateMessage(*message);
                    });
                }));
                items.push_back(chatMenuAction("Resend", "forward", [weak, message] {
                    later([weak, message] {
                        if (auto shown = weak.strongRef())
                            shown->resendMessage(*message);
                    });
                }));
            }
            groups.push_back(inlineGroup(std::move(items)));
        }
        // Group 3: speak, share, like, favourites, copy.
        {
            std::vector<RefPtr<MenuElement>> items;
            // A message with an image but no text has nothing to speak, so the action is left out;
            // Share and Copy stay, as both can take the image.
            if (!message->message().isEmpty())
                items.push_back(chatMenuAction("Speak", "play", [weak, message] {
                    if (auto shown = weak.strongRef())
                        shown->speakMessage(*message);
                }));
            items.push_back(chatMenuAction("Share", "share", [weak, message] {
                if (auto shown = weak.strongRef())
                    shown->shareMessage(*message);
            }));
            if (!table->m_readOnly) {
                // Title and picture show the state at the time the menu is built. The action
                // itself flips whatever state it finds when tapped.
                bool liked = message->liked();
                items.push_back(chatMenuAction(liked ? "Unlike" : "Like", liked ? "thumbs-up-selected" : "thumbs-up", [weak, path] {
                    if (auto shown = weak.strongRef())
                        shown->toggleLikeAtIndexPath(path);
                }));
            }
            // Favourites are for the reader's own prompts, and only when the owner has supplied a
            // list. The text is captured now, so the action adds or removes the same text that was
            // just looked up.
            if (message->isFromMe() && table->m_favoritePrompts) {
                String text = message->message();
                if (favoritesContain(table->m_favoritePrompts.get(), text))
                    items.push_back(chatMenuAction("Remove from Favorites", "delete", [weak, text] {
                        if (auto shown = weak.strongRef())
                            shown->removePromptFromFavorites(text);
                    }));
                else
                    items.push_back(chatMenuAction("Add to Favorites", "add", [weak, text] {
                        if (auto shown = weak.strongRef())
                            shown->addPromptToFavorites(text);
                    }));
            }
            items.push_back(chatMenuAction("Copy", "copy", [weak, message] {
                if (auto shown = weak.strongRef())
                    shown->copyMessage(*message);
            }));
            groups.push_back(inlineGroup(std::move(items)));
        }
        // Group 4: delete.
        if (!table->m_readOnly) {
            // Deleting takes away the very row the menu was opened on, hence the posting. The
            // strong reference keeps the message valid until the posted work has run.
            groups.push_back(inlineGroup({ chatMenuAction("Delete", "trash", [weak, message] {
                later([weak, message] {
                    if (auto shown = weak.strongRef())
                        shown->deleteMessage(*message);
                });
            }, true) }));
        }
        return Menu::create(String::empty(), std::move(groups));
    });
}

// Builds the outline lifted out of the row while its menu is open: the bubble, plus the badge if
// it is visible. All shapes are in the row's own coordinates.
RefPtr<TargetedPreview> KPChatMessagesViewController::previewForContextMenuWithConfiguration(ContextMenuConfiguration& configuration)
{
    Value identifier = configuration.identifier();
    // Testing that the view is loaded comes before tableView() is used, so that asking for a
    // preview does not load the view. An identifier that is not a number cannot name a row.
    if (!identifier.isNumber() || !isViewLoaded())
        return nullptr;
    IndexPath path { 0, size_t(identifier.longLongValue()) };
    RefPtr<TableViewCell> cell = tableView().cellForRowAtIndexPath(path);
    // The cast of a null pointer is null too, so the one test below covers both a row without a
    // cell and a cell of another class.
    auto* row = dynamic_cast<KPChatMessageCell*>(cell.get());
    if (!row)
        return nullptr;
    // The row's background is cleared so that it doesn't show around the bubble, and pending
    // layout is done first because the frames read next must be current.
    row->setBackgroundColor(Color::create(0, 0, 0, 0));
    row->layoutIfNeeded();
    Rect host = row->viewChatMessageHost().frame();
    double statusHeight = row->statusView().frame().size.height;
    std::vector<PreviewShape> path_;
    PreviewShape bubble;
    // The status line above the bubble is cut off together with a gap of 2, and the height shrinks
    // by the same amount, so the bottom edge stays put. With a host at y 10, height 100, and a
    // status height of 16, the bubble starts at 28 and is 82 high, ending at 110 like the host.
    bubble.rect = { { host.origin.x, host.origin.y + statusHeight + 2 }, { host.size.width, host.size.height - statusHeight - 2 } };
    bubble.cornerRadius = 12;
    // The corners come from the row, so the cut-out follows the bubble as that row rounds it.
    bubble.roundedCorners = row->roundedCorners();
    path_.push_back(bubble);
    if (!row->decoration().isHidden()) {
        PreviewShape badge;
        Rect frame = row->decoration().frame();
        // The badge's frame is relative to the message host and is moved by the host's origin to
        // match the bubble. A badge at (-4, 2) in a host at (50, 10) lands at (46, 12).
        badge.rect = { { frame.origin.x + host.origin.x, frame.origin.y + host.origin.y }, frame.size };
        badge.isOval = true;
        path_.push_back(badge);
    }
    return make<TargetedPreview>(cell, std::move(path_), Color::create(0, 0, 0, 0));
}

RefPtr<TargetedPreview> KPChatMessagesViewController::previewForHighlightingContextMenu(TableView&, ContextMenuConfiguration& configuration)
{
    return previewForContextMenuWithConfiguration(configuration);
}

// The preview is built afresh on dismissal, from the cell that stands at that row then, so it
// follows a layout that changed while the menu was open. If there is no such cell, the result is
// null.
RefPtr<TargetedPreview> KPChatMessagesViewController::previewForDismissingContextMenu(TableView&, ContextMenuConfiguration& configuration)
{
    return previewForContextMenuWithConfiguration(configuration);
}

// A disabled table answers null, whereas a missing message, a typing indicator or a read-only
// table answers with an empty set of actions. Each action on this side changes the conversation,
// so read-only leaves none.
RefPtr<SwipeActionsConfiguration> KPChatMessagesViewController::leadingSwipeActionsConfigurationForRowAtIndexPath(TableView&, IndexPath path)
{
    if (!m_enabled)
        return nullptr;
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    if (!message || message->typing() || m_readOnly)
        return SwipeActionsConfiguration::create({});
    WeakPtr<KPChatMessagesViewController> weak(this);
    std::vector<RefPtr<ContextualAction>> actions;
    // The helper adds to the local list by reference, which is fine only while this method runs;
    // the handler outlives it and so copies the weak table and the work.
    auto add = [&](const char* title, std::function<void(KPChatMessagesViewController&)> work) {
        // The swipe is reported as done before the work starts, because the work may reload or
        // replace the row being swiped.
        auto action = ContextualAction::create(ContextualAction::Style::Normal, title, [weak, work](ContextualAction&, std::function<void(bool)> done) {
            if (done)
                done(true);
            if (RefPtr<KPChatMessagesViewController> table = weak.strongRef())
                work(*table);
        });
        action->setBackgroundColor(swipeBackground());
        actions.push_back(action);
    };
    if (!message->isFromMe()) {
        size_t variants = message->variantCount();
        // The same bounds as in the context menu, tested when the swipe opens and again in the
        // switch methods.
        if (variants > 1 && message->messageIndex() > 0)
            add("Previous", [path](KPChatMessagesViewController& table) { table.switchToPreviousMessageAtIndexPath(path); });
        if (variants > 1 && size_t(message->messageIndex()) + 1 < variants)
            add("Next", [path](KPChatMessagesViewController& table) { table.switchToNextMessageAtIndexPath(path); });
        add("Regenerate", [message](KPChatMessagesViewController& table) { table.regenerateMessage(*message); });
    } else {
        // The reader's own messages have Resend as their one leading action; a contact's messages
        // get Regenerate here instead.
        add("Resend", [message](KPChatMessagesViewController& table) { table.resendMessage(*message); });
    }
    auto configuration = SwipeActionsConfiguration::create(std::move(actions));
    // Without this a long swipe would run the first action by itself, which could be a variant
    // switch, a regeneration or a resend, depending on the message.
    configuration->setPerformsFirstActionWithFullSwipe(false);
    return configuration;
}

// Copy and Share are present even in a read-only table; Delete and the like switch are not. That
// makes two actions when read-only and four otherwise, in the order Delete, Copy, Like or Unlike,
// Share.
RefPtr<SwipeActionsConfiguration> KPChatMessagesViewController::trailingSwipeActionsConfigurationForRowAtIndexPath(TableView&, IndexPath path)
{
    RefPtr<KPChatMessage> message = messageAtIndexPath(path);
    if (!m_enabled || !message || message->typing())
        return nullptr;
    WeakPtr<KPChatMessagesViewController> weak(this);
    std::vector<RefPtr<ContextualAction>> actions;
    if (!m_readOnly) {
        // The message is deleted first and the swipe reported as done afterwards. Completion is
        // reported as true even when the table has gone in the meantime.
        actions.push_back(ContextualAction::create(ContextualAction::Style::Destructive, "Delete", [weak, message](ContextualAction&, std::function<void(bool)> done) {
            if (RefPtr<KPChatMessagesViewController> table = weak.strongRef())
                table->deleteMessage(*message);
            if (done)
                done(true);
        }));
    }
    // Differs from the leading side's helper in its order: the work runs first, then the swipe is
    // reported as done.
    auto normal = [&](const char* title, std::function<void(KPChatMessagesViewController&)> work) {
        auto action = ContextualAction::create(ContextualAction::Style::Normal, title, [weak, work](ContextualAction&, std::function<void(bool)> done) {
            if (RefPtr<KPChatMessagesViewController> table = weak.strongRef())
                work(*table);
            if (done)
                done(true);
        });
        action->setBackgroundColor(swipeBackground());
        actions.push_back(action);
    };
    normal("Copy", [message](KPChatMessagesViewController& table) { table.copyMessage(*message); });
    // The toggle goes by row and the other actions by message, because toggling also has to reload
    // that row.
    if (!m_readOnly)
        normal(message->liked() ? "Unlike" : "Like", [path](KPChatMessagesViewController& table) { table.toggleLikeAtIndexPath(path); });
    normal("Share", [message](KPChatMessagesViewController& table) { table.shareMessage(*message); });
    return SwipeActionsConfiguration::create(std::move(actions));
}
