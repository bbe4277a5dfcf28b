// The pick lists of KPChatConversationViewController: the prompt list (the person's earlier texts and
// the favourites, filtered by what is typed) and the slash-command list.
#include "chat/KPChatConversationViewController.h"
#include "loop/RunLoop.h"
#include "services/KPBundleImage.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TextView.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"
#include "viewers/KPChooserView.h"
#include <unicode/uchar.h>

using namespace Orvex;

namespace {

// Wait shared by both lists. Starting either timer cancels its pending run first, so repeated
// starts lead to one run, 0.75 after the last of them.
constexpr double pickListDelay = 0.75;
constexpr Size pickListSize { 400, 200 };

// Punctuation and white space split a prompt into its words.
bool isPromptSeparator(char16_t unit)
{
    // u_ispunct covers punctuation but not symbols, so "don't" splits at the apostrophe while "<"
    // and "+" stay inside a word. Units are tested one at a time, so a character made of a
    // surrogate pair never splits.
    return u_ispunct(unit) || u_isUWhiteSpace(unit);
}

// Gives one piece more than there are separators, empty pieces included: "a, b" yields "a", "" and
// "b", and an empty text yields one empty piece.
std::vector<String> splitAtSeparators(const String& text)
{
    std::vector<String> pieces;
    auto units = text.view();
    size_t start = 0;
    // The index runs one past the end so that the last piece, which has no separator after it, is
    // added too.
    for (size_t index = 0; index <= units.size(); ++index) {
        if (index == units.size() || isPromptSeparator(units[index])) {
            pieces.emplace_back(units.substr(start, index - start));
            start = index + 1;
        }
    }
    return pieces;
}

bool holds(const std::vector<String>& list, const String& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Elements that aren't strings are left out, and a null array gives an empty list, so callers can
// pass m_favoritePrompts unchecked.
std::vector<String> strings(const Array* array)
{
    std::vector<String> list;
    if (!array)
        return list;
    for (const auto& element : *array) {
        if (element.isString())
            list.push_back(element.string());
    }
    return list;
}

RefPtr<Image> promptImage(bool favorite)
{
    // Both images are loaded on the first call and shared by every row after that.
    static RefPtr<Image> star = KPBundleImage::named("star");
    static RefPtr<Image> chat = KPBundleImage::named("chat");
    return favorite ? star : chat;
}

} // namespace

// When the delegate supplies variables, its answer alone counts: only a number equal to 1 means
// on, and a missing value means off. The member is read only without such a delegate.
bool KPChatConversationViewController::autoSendChosenPrompts() const
{
    if (delegateFor(KPChatConversationViewControllerDelegate::Method::ValueForVariable)) {
        Value value = delegateValue("f:autoSendChosenPrompts");
        return value.isNumber() && value == Value(1);
    }
    return m_autoSendChosenPrompts;
}

void KPChatConversationViewController::setAutoSendChosenPrompts(bool send)
{
    // The member is the fallback for when the delegate doesn't take the value, matching where
    // autoSendChosenPrompts reads from.
    if (!writeDelegateValue(Value(send), "f:autoSendChosenPrompts"))
        m_autoSendChosenPrompts = send;
}

// The image and accessibility identifier are fixed when the button is made, so a tap flips the
// setting and then puts a freshly made button in its place on the same navigation item.
RefPtr<BarButtonItem> KPChatConversationViewController::autoSendChosenPromptsBarButtonItem(NavigationItem& item)
{
    WeakPtr<KPChatConversationViewController> weak(this);
    RefPtr<NavigationItem> kept(&item);
    auto toggle = BarButtonItem::withImage(KPBundleImage::named(autoSendChosenPrompts() ? "send-selected" : "send"), BarButtonItem::Style::Plain,
        [weak, kept](BarButtonItem&) {
            RefPtr<KPChatConversationViewController> screen = weak.strongRef();
            if (!screen)
                return;
            screen->setAutoSendChosenPrompts(!screen->autoSendChosenPrompts());
            kept->setRightBarButtonItem(screen->autoSendChosenPromptsBarButtonItem(*kept));
        });
    toggle->setAccessibilityIdentifier(autoSendChosenPrompts() ? "autoSendOn" : "autoSendOff");
    return toggle;
}

// Builds the list in order of preference: favourites, then liked best questions, then the person's
// other texts from the history. The result is kept in m_promptCache, even when it is empty, until
// the cache is reset.
std::vector<String> KPChatConversationViewController::allPrompts()
{
    if (m_promptCache)
        return *m_promptCache;
    std::vector<String> favorites = strings(m_favoritePrompts.get());
    std::vector<String> liked;
    std::vector<String> general;
    for (const auto& conversation : m_history) {
        RefPtr<KPChatMessage> best = conversation->bestQuestion();
        // A conversation without a best question is passed over entirely, its other messages
        // included.
        if (!best)
            continue;
        if (best->liked() && !holds(liked, best->message()))
            liked.push_back(best->message());
        for (const auto& message : conversation->messageList()) {
            String text = message->message();
            if (!message->isFromMe() || text.isEmpty())
                continue;
            // Texts already gathered in one of the three lists so far aren't added again; the
            // comparison is on the exact text.
            if (!holds(general, text) && !holds(liked, text) && !holds(favorites, text))
                general.push_back(text);
        }
    }
    std::vector<String> all = favorites;
    all.insert(all.end(), liked.begin(), liked.end());
    all.insert(all.end(), general.begin(), general.end());
    m_promptCache = all;
    return all;
}

// Filters allPrompts by what is in the entry field. Matching ignores case, and one matching word
// is enough: typing "fix bug" keeps a prompt that contains only "bug". An empty field filters
// nothing by text.
std::vector<String> KPChatConversationViewController::prompts()
{
    String query = NSStringExtended::trim(messageText()).lowercased();
    auto words = Array::create();
    for (const auto& word : splitAtSeparators(query))
        words->append(Value(word));
    std::vector<String> filtered;
    for (const auto& prompt : allPrompts()) {
        bool favorite = promptInFavorites(prompt);
        // Texts of a single piece, such as "ok", are too short to be worth offering unless they
        // are favourites; "ok then" has two pieces and stays.
        if (!favorite && splitAtSeparators(prompt).size() <= 1)
            continue;
        if (!query.isEmpty() && !NSStringExtended::containsAny(prompt.lowercased(), words.get()))
            continue;
        filtered.push_back(prompt);
    }
    return filtered;
}

// Finds the open pick list, if there is one. Both lists are presented inside a navigation
// controller, so the chooser is the first controller of its stack; anything else presented gives
// null.
RefPtr<KPChooserView> KPChatConversationViewController::presentedChooser() const
{
    // The cast is there only because presentedViewController can't be called on a const object;
    // nothing is changed.
    RefPtr<ViewController> presented = const_cast<KPChatConversationViewController*>(this)->presentedViewController();
    auto* navigation = presented ? dynamic_cast<NavigationController*>(presented.get()) : nullptr;
    if (!navigation || navigation->viewControllers().empty())
        return nullptr;
    auto* chooser = dynamic_cast<KPChooserView*>(navigation->viewControllers().front().get());
    return chooser ? RefPtr<KPChooserView>(chooser) : nullptr;
}

void KPChatConversationViewController::showPrompts()
{
    RefPtr<KPChooserView> open = presentedChooser();
    // An open prompt list is left as it is; refreshPrompts updates its items in place. A command
    // list has another tag and is replaced.
    if (open && open->tag() == "prompts")
        return;
    WeakPtr<KPChatConversationViewController> weak(this);
    // The new list is presented from the completion, once whatever was open has been dismissed.
    // The screen may be gone by then, hence the weak pointer.
    dismissPresented(false, [weak] {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        if (!screen)
            return;
        auto chooser = KPChooserView::newInstance();
        chooser->setIndexHidden(true);
        chooser->setTag("prompts");
        auto items = Array::create();
        for (const auto& prompt : screen->prompts())
            items->append(Value(prompt));
        chooser->setItems(items);
        chooser->setSingeSelection(true);
        chooser->setShowSubTitle(true);
        chooser->setChooserViewDelegate(screen.get());
        chooser->setTitle("Prompts");
        chooser->navigationItem().setRightBarButtonItem(screen->autoSendChosenPromptsBarButtonItem(chooser->navigationItem()));
        // The popover points at a strip 16 wide at the origin of the entry field and as high as
        // the field: a field 40 high gives a 16 by 40 rectangle.
        screen->presentPopover(NavigationController::create(chooser), pickListSize, screen->m_edtMessage.get(),
            { {}, { 16, screen->m_edtMessage->bounds().size.height } }, nullptr);
    });
}

void KPChatConversationViewController::startFilterPromptsTimer()
{
    m_promptFilterTimer.invalidate();
    m_promptFilterTimer = scheduleOnScreen(pickListDelay, false, &KPChatConversationViewController::refreshPrompts);
}

void KPChatConversationViewController::stopFilterPromptsTimer()
{
    m_promptFilterTimer.invalidate();
}

// Runs when the filter timer fires. The list may have been closed or swapped for the command list
// during the wait, so the tag is checked before the items are replaced.
void KPChatConversationViewController::refreshPrompts()
{
    RefPtr<KPChooserView> chooser = presentedChooser();
    if (!chooser || chooser->tag() != "prompts")
        return;
    auto items = Array::create();
    for (const auto& prompt : prompts())
        items->append(Value(prompt));
    chooser->setItems(items);
}

bool KPChatConversationViewController::promptInFavorites(const String& text) const
{
    return m_favoritePrompts && m_favoritePrompts->contains(Value(text));
}

// Also serves to move a favourite to the front: removing before inserting keeps one copy, so
// adding C to A, B, C gives C, A, B. Without a favourites list nothing happens and the delegate
// isn't told.
void KPChatConversationViewController::addPromptToFavorites(const String& text)
{
    if (!m_favoritePrompts)
        return;
    m_favoritePrompts->removeValue(Value(text));
    m_favoritePrompts->insert(Value(text), 0);
    if (auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::CommitFavoritePrompts))
        told->chatConversationViewControllerCommitFavoritePrompts(*this, strings(m_favoritePrompts.get()));
}

void KPChatConversationViewController::removePromptFromFavorites(const String& text)
{
    if (!m_favoritePrompts)
        return;
    m_favoritePrompts->removeValue(Value(text));
    if (auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::CommitFavoritePrompts))
        told->chatConversationViewControllerCommitFavoritePrompts(*this, strings(m_favoritePrompts.get()));
}

// Puts a chosen prompt to use in one of three ways: with a "<|>" marker it fills the field and
// places the caret, without a placeholder it may be sent at once, and otherwise it fills the field
// with the placeholder selected.
void KPChatConversationViewController::applyPrompt(const String& prompt)
{
    int32_t marker = NSStringExtended::indexOf(prompt, "<|>");
    if (marker >= 0) {
        setMessageText(prompt.replaceAll("<|>", String::empty()));
        // The first marker has none before it, so its index still fits after all markers are taken
        // out: "Dear <|>, thanks" becomes "Dear , thanks" with the caret at 5.
        m_edtMessage->setSelectedRange({ size_t(marker), 0 });
        m_edtMessage->becomeFirstResponder();
        return;
    }
    int32_t open = NSStringExtended::indexOf(prompt, "<");
    int32_t close = NSStringExtended::indexOf(prompt, ">");
    // Sending at once needs the setting on, no drafts waiting, and at least one of the two
    // brackets missing, since a prompt with both may hold a placeholder the person has to fill in.
    if (autoSendChosenPrompts() && (open < 0 || close < 0) && m_draftConversation->isEmpty()) {
        sendMessage(KPChatMessage::messageWithMessage(prompt));
        return;
    }
    setMessageText(prompt);
    // A ">" before the first "<" names no placeholder: nothing is selected.
    if (open >= 0 && close >= 0 && close > open) {
        // The selection includes both brackets, so typing replaces the whole placeholder. In
        // "Translate <text> now", open is 10 and close is 15, which selects 6 units from 10.
        m_edtMessage->setSelectedRange({ size_t(open), size_t(close - open + 1) });
        m_edtMessage->becomeFirstResponder();
    }
}

void KPChatConversationViewController::startShowCommandListTimer()
{
    m_commandListTimer.invalidate();
    m_commandListTimer = scheduleOnScreen(pickListDelay, false, &KPChatConversationViewController::showCommandList);
}

void KPChatConversationViewController::stopShowCommandListTimer()
{
    m_commandListTimer.invalidate();
}

// Unlike showPrompts, this doesn't look for a list already open: whatever is presented is
// dismissed and a new command list is built.
void KPChatConversationViewController::showCommandList()
{
    WeakPtr<KPChatConversationViewController> weak(this);
    dismissPresented(false, [weak] {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        if (!screen)
            return;
        auto chooser = KPChooserView::newInstance();
        chooser->setTag("commandList");
        // The chooser gets a copy, so changes to its array don't reach m_commandList; without a
        // command list it opens empty.
        chooser->setItems(screen->m_commandList ? screen->m_commandList->copy() : Array::create());
        chooser->setSingeSelection(true);
        chooser->setShowSubTitle(true);
        chooser->setChooserViewDelegate(screen.get());
        chooser->setTitle("Commands");
        chooser->setIndexHidden(true);
        screen->presentPopover(NavigationController::create(chooser), pickListSize, screen->m_edtMessage.get(),
            { {}, { 16, screen->m_edtMessage->bounds().size.height } }, nullptr);
    });
}

// Serves both lists: commands are named values and show their name, prompts are strings and show
// themselves.
String KPChatConversationViewController::itemName(const Value& item, KPChooserView&)
{
    if (auto* entry = item.as<KPNamedValue>())
        return entry->name();
    return item.isString() ? item.string() : item.description();
}

// Only named values have a second line; prompts are plain strings and get an empty one.
String KPChatConversationViewController::itemDescription(const Value& item, KPChooserView&)
{
    if (auto* entry = item.as<KPNamedValue>())
        return entry->value();
    return {};
}

RefPtr<Image> KPChatConversationViewController::itemImage(const Value& item, KPChooserView& chooser)
{
    if (chooser.tag() != "prompts" || !item.isString())
        return nullptr;
    return promptImage(promptInFavorites(item.string()));
}

void KPChatConversationViewController::itemSelected(const Value& item, KPChooserView& chooser)
{
    // Tag and item are copied before the dismissal, because the completion runs later and must not
    // depend on the chooser or on the references passed in.
    String tag = chooser.tag();
    WeakPtr<KPChatConversationViewController> weak(this);
    Value chosen = item;
    dismissPresented(true, [weak, tag, chosen] {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        if (!screen)
            return;
        if (tag == "prompts" && chosen.isString()) {
            String prompt = chosen.string();
            screen->applyPrompt(prompt);
            // Cleared so that the next list is built afresh, with the new order of favourites when
            // the chosen prompt is moved to the front below.
            screen->m_promptCache.reset();
            if (screen->promptInFavorites(prompt))
                screen->addPromptToFavorites(prompt);
            return;
        }
        if (tag == "commandList") {
            auto* entry = chosen.as<KPNamedValue>();
            if (!entry)
                return;
            String name = entry->name();
            // A command is only written into the field here, not sent, so the person can complete
            // it.
            screen->setMessageText(name);
            std::vector<String> words = name.split(" ");
            if (words.size() > 1) {
                // Everything after the first word is selected as the part to type over. For
                // "/translate English", start is 10 + 1 = 11 and the length is 18 - 11 = 7, which
                // selects "English". A one-word command selects nothing.
                size_t start = words.front().length() + 1;
                screen->m_edtMessage->setSelectedRange({ start, name.length() - start });
            }
        }
    });
}
