// The controls of KPChatConversationViewController: its views, the toolbar and its menus, the Done and
// add menus, the enabling rules, the compose area around the keyboard, the growing message field, the
// scroll-to-unread button, selection mode, delete, copy and paste, the history popover and the gauge.
#include "chat/KPChatConversationListViewController.h"
#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPDraftChatMessagesViewController.h"
#include "loop/RunLoop.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPNavigationController.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/BlurView.h"
#include "ui/Button.h"
#include "ui/DeviceProfile.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Pasteboard.h"
#include "ui/ProgressView.h"
#include "ui/SystemColors.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TextView.h"
#include "ui/Toolbar.h"
#include "ui/ViewAnimation.h"
#include "ui/Window.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "viewers/KPChooserView.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

namespace {

// The message field grows between these two heights. textViewDidChange clamps the measured text to
// them, and text taller than the maximum scrolls inside the field.
constexpr double minimumEditHeight = 36;
constexpr double maximumEditHeight = 120;
// The floor for the compose area while a keyboard frame is known. With a one-line field and no
// drafts the formula gives 52 points for a keyboard starting at the bottom edge, and this raises
// it to 80.
constexpr double minimumComposeHeight = 80;
constexpr double sendButtonSide = 36;
constexpr double addButtonSide = 36;

RefPtr<MenuAction> screenAction(KPChatConversationViewController& screen, const char* title, const char* image, const char* identifier,
    void (KPChatConversationViewController::*method)())
{
    // The screen owns its menus and the menus own their handlers, so a strong reference here would
    // keep the screen alive for good. A tap after the screen has gone does nothing.
    WeakPtr<KPChatConversationViewController> weak(&screen);
    return MenuAction::create(title, image ? KPBundleImage::named(image) : nullptr, identifier ? String(identifier) : String(),
        [weak, method](MenuAction&) {
            if (RefPtr<KPChatConversationViewController> shown = weak.strongRef())
                (shown.get()->*method)();
        });
}

RefPtr<Menu> inlineMenu(std::vector<RefPtr<MenuElement>> children)
{
    return Menu::create(String::empty(), std::move(children), Menu::DisplayInline);
}

// An inline group of one action per command entry, titled by the entry and handing its command to
// `perform` while the screen lives.
RefPtr<Menu> commandMenu(KPChatConversationViewController& screen, const Array& entries,
    std::function<void(KPChatConversationViewController&, const String&)> perform)
{
    WeakPtr<KPChatConversationViewController> weak(&screen);
    std::vector<RefPtr<MenuElement>> actions;
    for (const auto& element : entries) {
        auto* entry = element.as<KPNamedValue>();
        if (!entry)
            continue;
        // One entry name carries both parts: the token is the command to perform and the rest,
        // trimmed, is the title shown.
        String command = NSStringExtended::tokenValue(entry->name());
        actions.push_back(MenuAction::create(NSStringExtended::trim(NSStringExtended::tokenName(entry->name())), nullptr, String(),
            [weak, command, perform](MenuAction&) {
                if (RefPtr<KPChatConversationViewController> shown = weak.strongRef())
                    perform(*shown, command);
            }));
    }
    return inlineMenu(std::move(actions));
}

// Searches depth first, because the actions sit inside inline groups. Only actions are returned: a
// submenu is searched, but its own identifier, such as "select", is never matched.
RefPtr<MenuAction> findAction(const Menu* menu, const String& identifier)
{
    if (!menu)
        return nullptr;
    for (const auto& child : menu->children()) {
        if (auto* action = dynamic_cast<MenuAction*>(child.get()); action && action->identifier() == identifier)
            return RefPtr<MenuAction>(action);
        if (auto* submenu = dynamic_cast<Menu*>(child.get())) {
            if (RefPtr<MenuAction> found = findAction(submenu, identifier))
                return found;
        }
    }
    return nullptr;
}

void setActionEnabled(const Menu* menu, const char* identifier, bool enabled, bool destructive = false)
{
    if (RefPtr<MenuAction> action = findAction(menu, identifier)) {
        // The attributes are set as a whole, so a destructive action has to be named as such on
        // each call or it would lose that look. A disabled delete carries both bits.
        uint8_t attributes = (enabled ? 0 : MenuAction::Disabled) | (destructive ? MenuAction::Destructive : 0);
        action->setAttributes(attributes);
    }
}

} // namespace

RefPtr<MenuAction> KPChatConversationViewController::moreMenuAction(const String& identifier) const
{
    // "voiceConversation" can exist in both menus. The one in the more menu is found first, and
    // the play menu is asked only for what the more menu lacks.
    if (RefPtr<MenuAction> found = findAction(m_moreMenu.get(), identifier))
        return found;
    return findAction(m_playMenu.get(), identifier);
}

View& KPChatConversationViewController::scrollToUnreadMessagesHost()
{
    return *m_scrollToUnreadHost;
}

// Builds the view tree first and then configures it in numbered steps. The order matters: the
// toolbar's menu must exist before updateControls, which returns early without it.
void KPChatConversationViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    RefPtr<View> root = view();
    root->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));

    m_composeView = make<View>();
    m_composeView->setAccessibilityIdentifier("composeView");
    m_draftsViewHost = make<View>();
    m_draftsViewHost->setHidden(true);
    m_composeEditor = make<View>();
    m_edtMessage = make<TextView>();
    m_edtMessage->setAccessibilityIdentifier("edtMessage");
    m_edtMessage->setFont(Font::named("System", 17));
    m_edtMessage->setTextContainerInset({ 8, 4, 8, 4 });
    m_btnSend = make<Button>();
    m_btnSend->setAccessibilityIdentifier("btnSend");
    m_btnSend->setAccessibilityLabel("Send");
    m_sendingIndicator = make<ActivityIndicatorView>();
    m_btnAdd = make<Button>();
    m_btnAdd->setAccessibilityIdentifier("btnAdd");
    m_btnAdd->setAccessibilityLabel("Add");
    m_btnAdd->setImage(KPBundleImage::named("add"));
    m_guestViewHost = make<View>();
    m_guestViewHost->setHidden(true);
    root->addSubview(m_composeView);
    m_composeView->addSubview(m_draftsViewHost);
    m_composeView->addSubview(m_btnAdd);
    m_composeView->addSubview(m_composeEditor);
    m_composeEditor->addSubview(m_edtMessage);
    m_composeView->addSubview(m_btnSend);
    m_composeView->addSubview(m_sendingIndicator);
    // Added last, so it lies above the Send button and the sending indicator, whose frame it
    // shares in the layout.
    m_composeView->addSubview(m_guestViewHost);

    m_scrollToUnreadHost = make<BlurView>(BlurView::Style::Prominent);
    m_btnScrollToUnread = make<Button>();
    m_btnScrollToUnread->setAccessibilityIdentifier("btnScrollToUnreadMessages");
    m_btnScrollToUnread->setTitle(u"\u2193");
    m_unreadIndicator = make<View>();
    m_scrollToUnreadHost->contentView().addSubview(m_btnScrollToUnread);
    // Added after the button so that the dot is drawn over its corner.
    m_scrollToUnreadHost->contentView().addSubview(m_unreadIndicator);
    root->addSubview(m_scrollToUnreadHost);

    embedChildScreens();

    // 1. Send, the sending indicator, the field.
    m_btnSend->setEnabled(false);
    m_btnSend->setImage(KPBundleImage::named("send"));
    m_sendingIndicator->setHidden(true);
    m_sendingIndicator->setHidesWhenStopped(true);
    m_edtMessage->setDelegate(this);
    m_edtMessage->setPlaceholder(m_messagePlaceholder.isEmpty() ? String("message") : m_messagePlaceholder);
    WeakPtr<KPChatConversationViewController> weak(this);
    m_btnSend->addTarget([weak](Control&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->send();
    }, ControlEvent::TouchUpInside);
    // 2. The compose box, the Send images, the heights.
    setupComposeLook();
    // Both images are loaded once here, since updateSendButton switches between them as the text
    // changes.
    m_sendSelectedImage = KPBundleImage::named("send-selected");
    m_microphoneImage = KPBundleImage::named("microphone-1");
    m_editMessageHeight = minimumEditHeight;
    m_draftsViewHeight = 0;
    m_draftsViewHost->setHidden(true);
    // 3. The Done menu, the toolbar, the add menu.
    setupNavigationItem();
    setupToolbarItems();
    setupAddMessageMenu();
    if (m_btnConversationHistory)
        UIBarButtonItemExtended::setAltHidden(*m_btnConversationHistory, m_history.empty());
    // 4. The scroll-to-unread button and the unread dot.
    setupScrollToUnread();
    // 5. The controls, and drops onto the screen.
    if (m_hasPendingMessageText) {
        // Text set before the view was loaded has been waiting in m_pendingMessageText. The flag
        // tells a waiting empty text from none at all.
        m_hasPendingMessageText = false;
        m_edtMessage->setText(m_pendingMessageText);
    }
    updateControls();
    root->addDropInteraction(make<DropInteraction>(this));
}

// Called on loading and again on each appearance change. The backgrounds are built from the red,
// green and blue of the current style with their own opacity, so they do not follow a change by
// themselves.
void KPChatConversationViewController::setupComposeLook()
{
    m_composeEditor->setBorderColor(SystemColors::gray());
    m_composeEditor->setBorderWidth(1);
    m_composeEditor->setCornerRadius(5);
    m_composeEditor->setClipsToBounds(true);
    RefPtr<Color> background = SystemColors::systemBackground(Appearance::currentInterfaceStyle());
    m_composeEditor->setBackgroundColor(Color::create(background->red(), background->green(), background->blue(), 0.6));
    m_edtMessage->setBackgroundColor(Color::create(0, 0, 0, 0));
    m_edtMessage->setTextColor(SystemColors::label(Appearance::currentInterfaceStyle()));
    RefPtr<Color> composeBackground = SystemColors::secondarySystemBackground(Appearance::currentInterfaceStyle());
    m_composeView->setBackgroundColor(Color::create(composeBackground->red(), composeBackground->green(), composeBackground->blue(), 0.94));
}

void KPChatConversationViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    ViewController::traitCollectionDidChange(previous);
    // Before loading there is nothing to recolour, and viewDidLoad reads the current style itself.
    if (isViewLoaded()) {
        view()->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
        setupComposeLook();
    }
}

void KPChatConversationViewController::setupNavigationItem()
{
    WeakPtr<KPChatConversationViewController> weak(this);
    std::vector<RefPtr<MenuElement>> entries;
    entries.push_back(MenuAction::create("Done", nullptr, "done", [weak](MenuAction&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->commit(false, String());
    }));
    // The menu always starts with plain Done, which commits with a null command; each final
    // activity commits with its own command instead.
    if (m_finalActivityCommandsList && !m_finalActivityCommandsList->isEmpty())
        entries.push_back(commandMenu(*this, *m_finalActivityCommandsList,
            [](KPChatConversationViewController& shown, const String& command) { shown.commit(false, command); }));
    m_doneMenu = Menu::create(String::empty(), std::move(entries));
    auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [weak](BarButtonItem&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->done();
    });
    done->setAccessibilityIdentifier("done");
    // With final activities the Done item offers them in its menu; without, a tap is Done.
    if (m_finalActivityCommandsList && !m_finalActivityCommandsList->isEmpty()) {
        // The tap action is taken away so that the item opens its menu instead of finishing
        // straight away.
        done->setAction({});
        done->setMenu(m_doneMenu);
    }
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, [weak](BarButtonItem&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->cancelWithButton();
    });
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setRightBarButtonItem(done);
    navigationItem().setLeftBarButtonItem(cancel);
}

// Builds the more menu, the toolbar items and the gauge. The identifiers given to actions here are
// the ones updateControls and the selection callback look up, so they have to change together.
void KPChatConversationViewController::setupToolbarItems()
{
    WeakPtr<KPChatConversationViewController> weak(this);
    auto toggleVoiceConversation = [weak](MenuAction&) {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        if (!screen)
            return;
        // The state is read back after the switch, and voice input starts only when the mode has
        // been turned on. The entry in the play menu below only switches the mode.
        screen->setVoiceConversationEnabled(!screen->voiceConversationEnabled());
        if (screen->voiceConversationEnabled())
            screen->startVoiceInputAndSend();
    };
    std::vector<RefPtr<MenuElement>> groups;
    groups.push_back(inlineMenu({ screenAction(*this, "Delete", "trash", "delete", &KPChatConversationViewController::deleteMessages) }));
    groups.push_back(inlineMenu({ screenAction(*this, "Paste", "paste", "paste", &KPChatConversationViewController::paste),
        screenAction(*this, "Copy", "copy", "copy", &KPChatConversationViewController::copyMessages) }));
    std::vector<RefPtr<MenuElement>> voice;
    // Left out when voice input is off, so a lookup of "voiceConversation" may find nothing.
    if (m_voiceInputEnabled)
        voice.push_back(MenuAction::create("Voice Conversation", KPBundleImage::named("play"), "voiceConversation", toggleVoiceConversation));
    voice.push_back(MenuAction::create("Speak New Messages", KPBundleImage::named("sound"), "speakNewMessages", [weak](MenuAction&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->setSpeakNewMessages(!screen->speakNewMessages());
    }));
    groups.push_back(inlineMenu(std::move(voice)));
    // Turns a messages controller method without arguments into a menu handler. Screen and
    // controller are looked up at the tap, not when the menu is built.
    auto table = [weak](void (KPChatMessagesViewController::*method)()) {
        return [weak, method](MenuAction&) {
            RefPtr<KPChatConversationViewController> screen = weak.strongRef();
            if (screen && screen->m_messagesController)
                (screen->m_messagesController.get()->*method)();
        };
    };
    auto select = make<Menu>(String("Select"), nullptr, String("select"), uint8_t(0), std::vector<RefPtr<MenuElement>> {
        MenuAction::create("All Incoming", nullptr, "selectIncoming", table(&KPChatMessagesViewController::selectMessagesForAnyContact)),
        MenuAction::create("All Outgoing", nullptr, "selectOutgoing", [weak](MenuAction&) {
            // Written out because this method takes a contact, which the helper above cannot pass.
            RefPtr<KPChatConversationViewController> screen = weak.strongRef();
            if (screen && screen->m_messagesController)
                screen->m_messagesController->selectMessagesForContact(String());
        }),
        MenuAction::create("None", nullptr, "selectNone", table(&KPChatMessagesViewController::selectNoneMessages)),
        MenuAction::create("All", nullptr, "selectAll", table(&KPChatMessagesViewController::selectAllMessages)),
    });
    groups.push_back(inlineMenu({ screenAction(*this, "Selection Mode", "checkmark", "toggleSelectionMode", &KPChatConversationViewController::toggleSelectionMode), select }));
    if (m_menuCommandList && !m_menuCommandList->isEmpty())
        groups.push_back(commandMenu(*this, *m_menuCommandList, &KPChatConversationViewController::performMenuCommand));
    m_moreMenu = Menu::create(String::empty(), std::move(groups));
    m_btnMenu = BarButtonItem::withMenu(String(), KPBundleImage::named("more"), m_moreMenu);
    m_btnMenu->setAccessibilityIdentifier("btnMenu");
    // With no image for the item a text character stands in, so the button never appears blank.
    // The Send button does the same.
    if (!m_btnMenu->image())
        m_btnMenu->setTitle(u"\u22EF");
    m_btnConversationHistory = BarButtonItem::withImage(KPBundleImage::named("chat-bubbles"), BarButtonItem::Style::Plain, [weak](BarButtonItem&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->showConversationHistory();
    });
    m_btnConversationHistory->setAccessibilityIdentifier("btnConversationHistory");
    m_btnPlay = BarButtonItem::withImage(KPBundleImage::named("play"), BarButtonItem::Style::Plain, [weak](BarButtonItem&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->toggleSpeakingStatus();
    });
    m_btnPlay->setAccessibilityIdentifier("btnPlay");
    m_playButtonImageName = "play";
    if (m_voiceInputEnabled) {
        m_playMenu = Menu::create(String::empty(), { MenuAction::create("Voice Conversation", KPBundleImage::named("checkmark"), "voiceConversation", [weak](MenuAction&) {
            if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                screen->setVoiceConversationEnabled(!screen->voiceConversationEnabled());
        }) });
        // Unlike the Done item with final activities, this one keeps its tap action next to the
        // menu: the action toggles speaking, the menu offers the voice conversation.
        m_btnPlay->setMenu(m_playMenu);
    }
    m_composeItem = BarButtonItem::withImage(KPBundleImage::named("compose"), BarButtonItem::Style::Plain, [weak](BarButtonItem&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->newChatConversation();
    });
    m_composeItem->setAccessibilityIdentifier("compose");

    // The limit gauge: a button over a thin progress view, 40 × 32 points.
    m_limitProgressViewHost = make<View>(Rect { {}, { 40, 32 } });
    m_limitProgressViewHost->setBackgroundColor(Color::create(0, 0, 0, 0));
    m_limitProgressViewHost->setOpaque(false);
    auto gauge = make<Button>(Rect { { 0, 2 }, { 40, 22 } });
    gauge->setImage(KPBundleImage::named("gauge-small"));
    gauge->addTarget([weak](Control&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->showLimitProgressExplanation();
    }, ControlEvent::TouchUpInside);
    // The button covers 2 to 24 of the host's height and the bar 28 to 32, so together they fill
    // its 32 points without overlapping.
    m_limitProgressView = make<ProgressView>(Rect { { 0, 28 }, { 40, 4 } });
    m_limitProgressViewHost->addSubview(gauge);
    m_limitProgressViewHost->addSubview(m_limitProgressView);
    // The recogniser belongs to the whole host, so a tap on the thin bar or the gap above it opens
    // the explanation as the button does.
    m_limitProgressViewHost->addGestureRecognizer(make<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->showLimitProgressExplanation();
    }));
    // The flag can be set before the view exists, when setShowLimitProgress has no host to update,
    // so it is applied here.
    m_limitProgressViewHost->setHidden(!m_showLimitProgress);
    m_limitGaugeItem = BarButtonItem::withCustomView(m_limitProgressViewHost);

    bool tablet = DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
    // A tablet groups the items on the left with gaps of 16 points, while other devices spread
    // them across the bar. The space before the play button is flexible on both, which pushes that
    // button to the far end.
    auto space = [tablet]() {
        if (!tablet)
            return BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {});
        auto fixed = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FixedSpace, {});
        fixed->setWidth(16);
        return fixed;
    };
    setToolbarItems({ m_btnMenu, space(), m_composeItem, space(), m_btnConversationHistory, space(), m_limitGaugeItem,
        BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}), m_btnPlay });
    m_btnConversationHistory->setHidden(true);
    updateSpeakNewMessagesAction();
}

void KPChatConversationViewController::setupAddMessageMenu()
{
    WeakPtr<KPChatConversationViewController> weak(this);
    std::vector<RefPtr<MenuElement>> groups;
    // This action has no identifier because nothing looks it up: updateControls works on the more
    // menu only.
    groups.push_back(inlineMenu({ screenAction(*this, "Prompts", "all-actions", nullptr, &KPChatConversationViewController::showPrompts) }));
    if (m_canSendImages) {
        // The last argument is handed to sendImage unchanged. "Photo" and "Selfie" share an image
        // but pass different numbers.
        auto picture = [weak](const char* title, const char* image, int64_t source) {
            return MenuAction::create(title, KPBundleImage::named(image), String(), [weak, source](MenuAction&) {
                if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                    screen->sendImage(source);
            });
        };
        groups.push_back(inlineMenu({ picture("Photo", "camera", 1), picture("Selfie", "camera", 2), picture("Choose from Photos", "photo", 0),
            picture("Last Photo", "photo", 3) }));
    }
    if (m_addMessageCommandList && !m_addMessageCommandList->isEmpty())
        groups.push_back(commandMenu(*this, *m_addMessageCommandList, &KPChatConversationViewController::performAddMessageCommand));
    m_addMenu = Menu::create(String::empty(), std::move(groups));
    m_btnAdd->setMenu(m_addMenu);
    m_btnAdd->setShowsMenuAsPrimaryAction(true);
    // "Prompts" is always there, so the button always shows.
    m_btnAdd->setHidden(false);
    // Where the field starts: 8 points of margin, the 36-point button and 8 more make 52. Without
    // the button it would start at the margin.
    m_composeViewLeft = m_btnAdd->isHidden() ? 8 : 52;
}

void KPChatConversationViewController::setupScrollToUnread()
{
    m_btnScrollToUnread->setTintColor(SystemColors::gray());
    m_btnScrollToUnread->setTitleColor(SystemColors::gray());
    m_scrollToUnreadHost->setBorderColor(SystemColors::gray());
    m_scrollToUnreadHost->setBorderWidth(1);
    // Half of the 36-point side set in the layout, which makes the host a circle. The dot's radius
    // of 4 is likewise half of its 8 points, so size and radius have to change together.
    m_scrollToUnreadHost->setCornerRadius(18);
    m_scrollToUnreadHost->setClipsToBounds(true);
    m_scrollToUnreadHost->setHidden(true);
    m_btnScrollToUnread->setHidden(true);
    // Kept in step with the hidden host, because setScrollToUnreadMessagesButtonHidden compares
    // both before it does anything.
    m_scrollToUnreadHidden = true;
    WeakPtr<KPChatConversationViewController> weak(this);
    m_btnScrollToUnread->addTarget([weak](Control&) {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->scrollToUnreadMessages();
    }, ControlEvent::TouchUpInside);
    m_unreadIndicator->setCornerRadius(4);
    m_unreadIndicator->setClipsToBounds(true);
    m_unreadIndicator->setBackgroundColor(SystemColors::systemRed());
    m_unreadIndicator->setHidden(true);
}

// Brings menus and toolbar in line with the conversation, the enabled state and read-only mode. It
// may be called at any time: before the view and its menu exist it does nothing, and viewDidLoad
// calls it at the end.
void KPChatConversationViewController::updateControls()
{
    if (!isViewLoaded() || !m_moreMenu)
        return;
    bool messages = !m_conversation->isEmpty();
    // Deleting needs messages, an enabled screen and a writable conversation. Copying and
    // selecting are allowed in a read-only one, and pasting does not need any messages.
    setActionEnabled(m_moreMenu.get(), "delete", messages && m_enabled && !m_readOnly, true);
    for (const char* identifier : { "copy", "toggleSelectionMode", "selectAll", "selectNone", "selectIncoming", "selectOutgoing" })
        setActionEnabled(m_moreMenu.get(), identifier, messages && m_enabled);
    setActionEnabled(m_moreMenu.get(), "paste", m_enabled && !m_readOnly);
    // The play button is skipped because its state follows its own check below, not just the
    // enabled flag.
    for (const auto& item : toolbarItems()) {
        if (item != m_btnPlay)
            item->setEnabled(m_enabled);
    }
    if (m_btnPlay)
        m_btnPlay->setEnabled(checkPlayButtonEnabled());
    // This only ever hides the button. Showing it is left to the scroll callback, which knows that
    // the list has moved away from the bottom.
    if (!messages || (m_messagesController && m_messagesController->scrolledToBottom()))
        setScrollToUnreadMessagesButtonHidden(true);
    updateSendButton();
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->barsDidChange();
}

void KPChatConversationViewController::updateSendButton()
{
    if (!m_btnSend)
        return;
    bool can = canSend();
    // With voice input the button has two roles: Send when there is something to send, otherwise
    // the microphone. It therefore stays enabled with an empty field, where the plain Send button
    // would be disabled.
    if (m_voiceInputEnabled) {
        m_btnSend->setEnabled(m_enabled && !m_readOnly);
        String name = can ? "send-selected" : "microphone-1";
        // This runs on each text change, so the image is touched only when the role changes, for
        // instance from an empty field to the first letter.
        if (name != m_sendButtonImageName) {
            m_sendButtonImageName = name;
            m_btnSend->setImage(can ? m_sendSelectedImage : m_microphoneImage);
            m_btnSend->setTitle(m_btnSend->imageForState(ControlState::Normal) ? String() : (can ? String(u"\u2191") : String(u"\u25CF")));
        }
        return;
    }
    m_btnSend->setEnabled(m_enabled && can && !m_readOnly);
    if (!m_btnSend->imageForState(ControlState::Normal))
        m_btnSend->setTitle(u"\u2191");
}

bool KPChatConversationViewController::sending() const
{
    // The indicator's visibility is the state itself, with no separate flag to keep in step.
    // Before the view is loaded the answer is false.
    return m_sendingIndicator && !m_sendingIndicator->isHidden();
}

void KPChatConversationViewController::setSending(bool sending)
{
    if (!m_sendingIndicator || sending == this->sending())
        return;
    if (sending) {
        m_btnSend->setHidden(true);
        m_sendingIndicator->setHidden(false);
        m_sendingIndicator->startAnimating();
    } else {
        // The indicator hides itself when stopped, as set in viewDidLoad, and that is what makes
        // sending() false again. Without that setting the state would stay on.
        m_sendingIndicator->stopAnimating();
        m_btnSend->setHidden(false);
    }
    updateControls();
}

void KPChatConversationViewController::setReceiving(bool receiving)
{
    if (receiving == m_receiving)
        return;
    m_receiving = receiving;
    updateControls();
}

String KPChatConversationViewController::messageText() const
{
    // Until the field exists the text waiting for it is the answer, so callers need not care
    // whether the view is loaded.
    String raw = m_edtMessage ? m_edtMessage->text() : m_pendingMessageText;
    return NSStringExtended::trimEmptyLines(raw);
}

void KPChatConversationViewController::setMessageText(const String& text)
{
    if (!m_edtMessage) {
        m_pendingMessageText = text;
        m_hasPendingMessageText = true;
        return;
    }
    m_edtMessage->setText(text.isNull() ? String::empty() : text);
    // Called by hand so that text set from code gets the same treatment as typed text: the button,
    // the height, the timers and the prompt list.
    textViewDidChange(*m_edtMessage);
    // A single blank opens the prompt list and leaves the field empty.
    if (text == " ") {
        m_edtMessage->setText(String::empty());
        // The field was emptied after the change had been handled, so the button still reflects
        // the blank and is refreshed here.
        updateSendButton();
    }
}

void KPChatConversationViewController::setMessagePlaceholder(const String& placeholder)
{
    m_messagePlaceholder = placeholder;
    if (m_edtMessage)
        m_edtMessage->setPlaceholder(placeholder.isEmpty() ? String("message") : placeholder);
}

void KPChatConversationViewController::applyEditMessageHeight(double height)
{
    if (height == m_editMessageHeight)
        return;
    WeakPtr<KPChatConversationViewController> weak(this);
    // Applied after the change being handled, on the next turn of the main loop.
    RunLoop::main().post([weak, height] {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        if (!screen)
            return;
        // The height takes effect together with the layout request, and viewDidLayoutSubviews then
        // derives the compose area from it. If the screen has gone by then, nothing happens.
        screen->m_editMessageHeight = height;
        if (screen->isViewLoaded())
            screen->view()->setNeedsLayout();
    });
}

void KPChatConversationViewController::textViewDidChange(TextView& field)
{
    // A change of text shows that someone is using the screen, so a running closing countdown is
    // stopped.
    stopClosing();
    updateSendButton();
    double width = std::max(0.0, field.bounds().size.width);
    // Scrolling is switched off while measuring, so that the field reports the height of its whole
    // text rather than that of a scrolling viewport, and is switched on again right after.
    field.setScrollEnabled(false);
    // Before the first layout the field has no width, so 200 points stand in. The huge height
    // leaves the text practically unbounded.
    Size fitting = field.sizeThatFits({ width > 0 ? width : 200, 10'000'000 });
    field.setScrollEnabled(true);
    // Rounded up so that the last line is not cut. A measured 57.3 gives 58, 20 is raised to 36
    // and 300 is held at 120.
    applyEditMessageHeight(std::clamp(std::ceil(fitting.height), minimumEditHeight, maximumEditHeight));
    // The command list is offered only while a slash is the whole text. Typing on, as in "/a",
    // stops the timer before the list appears.
    if (messageText() == "/" && m_commandList && !m_commandList->isEmpty())
        startShowCommandListTimer();
    else
        stopShowCommandListTimer();
    if (field.text() == " ")
        showPrompts();
    // While the prompt chooser is open, the text typed also serves to filter it, through a timer
    // rather than on each key.
    if (presentedChooser() && presentedChooser()->tag() == "prompts")
        startFilterPromptsTimer();
}

// Places everything from the bottom up: the compose area's height comes first, its top follows,
// and the drafts, field, buttons and the floating button are measured from there.
void KPChatConversationViewController::viewDidLayoutSubviews()
{
    RefPtr<View> root = view();
    Rect bounds = root->bounds();
    double e = m_editMessageHeight;
    double d = m_draftsViewHeight;
    double toolbarTop = bounds.size.height;
    if (RefPtr<NavigationController> navigation = navigationController(); navigation && !navigation->isToolbarHidden()) {
        // The toolbar belongs to the navigation controller, so its frame is converted to this
        // view's coordinates before it is compared with the bounds.
        Rect toolbar = navigation->toolbar().convertRectToView(navigation->toolbar().bounds(), root.get());
        toolbarTop = toolbar.origin.y;
    }
    // With a height of 800, a toolbar starting at 750, a field of 36 and no drafts, the area is 50
    // + 16 + 36 = 102 points high and starts at 698. With a keyboard starting at 500 it is 352
    // high.
    if (m_keyboardFrame.size.width <= 0 || m_keyboardFrame.size.height <= 0)
        m_composeViewHeight = bounds.size.height - toolbarTop + 16 + e + d;
    else
        m_composeViewHeight = std::max(bounds.size.height - m_keyboardFrame.origin.y + 16 + e + d, minimumComposeHeight);
    double composeTop = bounds.size.height - m_composeViewHeight;
    // The message list fills the whole view, including the part behind the compose area. The
    // bottom inset set at the end lets its last message scroll clear.
    if (m_messagesController)
        m_messagesController->view()->setFrame(bounds);
    m_composeView->setFrame({ { 0, composeTop }, { bounds.size.width, m_composeViewHeight } });
    double left = m_composeViewLeft;
    // The Send button with 8 points on either side, 52 in all. On a view 390 wide with the add
    // button shown, the field gets 390 - 52 - 52 = 286.
    double right = 8 + sendButtonSide + 8;
    m_draftsViewHost->setFrame({ { left, 8 }, { std::max(0.0, bounds.size.width - left - 8), d } });
    if (m_draftsController)
        m_draftsController->view()->setFrame(m_draftsViewHost->bounds());
    // The field comes below the drafts, with 8 points above them. These and the 8 below the field
    // are the 16 in the height formula.
    double fieldTop = 8 + d;
    // Aligned with the bottom of the field: beside a one-line field both tops match, while at the
    // maximum of 120 the button sits 84 points lower. The Send button follows the same rule.
    m_btnAdd->setFrame({ { 8, fieldTop + e - addButtonSide }, { addButtonSide, addButtonSide } });
    m_composeEditor->setFrame({ { left, fieldTop }, { std::max(0.0, bounds.size.width - left - right), e } });
    m_edtMessage->setFrame(m_composeEditor->bounds());
    Rect send { { bounds.size.width - 8 - sendButtonSide, fieldTop + e - sendButtonSide }, { sendButtonSide, sendButtonSide } };
    m_btnSend->setFrame(send);
    m_sendingIndicator->setFrame(send);
    m_guestViewHost->setFrame(send);
    if (m_inlaidView)
        m_inlaidView->setFrame(m_guestViewHost->bounds());
    // Floats 16 points above the compose area and 16 from the right edge, so it moves up as the
    // field grows or the keyboard appears. With a compose top of 698 it starts at 646.
    m_scrollToUnreadHost->setFrame({ { bounds.size.width - 16 - 36, composeTop - 16 - 36 }, { 36, 36 } });
    m_btnScrollToUnread->setFrame({ {}, { 36, 36 } });
    m_unreadIndicator->setFrame({ { 26, 2 }, { 8, 8 } });
    updateYTableViewContentInset();
}

void KPChatConversationViewController::updateYTableViewContentInset()
{
    if (!m_messagesController || !m_messagesController->isViewLoaded())
        return;
    TableView& table = m_messagesController->tableView();
    EdgeInsets inset = table.contentInset();
    // The bottom value is set afresh, not added to, so repeated layouts do not pile it up. The
    // other edges keep what the table has. A one-line field without drafts gives 52.
    inset.bottom = m_editMessageHeight + m_draftsViewHeight + 16;
    table.setContentInset(inset);
}

void KPChatConversationViewController::keyboardWillShow(Rect endFrameInWindow)
{
    RefPtr<View> root = view();
    // A null view stands for the window here. The frame has to be in this view's coordinates, as
    // the layout subtracts its top from the view's own height.
    Rect frame = root->convertRectFromView(endFrameInWindow, nullptr);
    WeakPtr<KPChatConversationViewController> weak(this);
    if (frame.size.width > 0 && frame.size.height > 0) {
        m_keyboardFrame = frame;
        // The layout is forced inside the animation so that the new frames are animated. Scrolling
        // waits for the end, when the list has its final inset. The block captures local variables
        // by reference, so it must have run before this method returns.
        ViewAnimation::animate(0.5, [&] {
            root->setNeedsLayout();
            root->layoutIfNeeded();
        }, [weak](bool) {
            if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                screen->scrollToLastMessage();
        });
    } else {
        // An empty frame means no keyboard covers the view, and it is handled like hiding.
        m_keyboardFrame = {};
        ViewAnimation::animate(0.5, [&] {
            // This value lasts only until the next layout pass, which computes the height again
            // from the toolbar because the keyboard frame is now empty.
            m_composeViewHeight = minimumComposeHeight;
            updateYTableViewContentInset();
            root->setNeedsLayout();
        });
    }
    hideAllMessageEntryTooltips();
    stopClosing();
}

void KPChatConversationViewController::keyboardWillHide()
{
    m_keyboardFrame = {};
    RefPtr<View> root = view();
    ViewAnimation::animate(0.5, [&] {
        m_composeViewHeight = minimumComposeHeight;
        updateYTableViewContentInset();
        root->setNeedsLayout();
    });
    hideAllMessageEntryTooltips();
}

void KPChatConversationViewController::scrollToLastMessage()
{
    if (m_messagesController)
        m_messagesController->scrollToBottom();
}

void KPChatConversationViewController::scrollToUnreadMessages()
{
    if (m_messagesController)
        m_messagesController->scrollToFirstUnreadMessage();
}

void KPChatConversationViewController::setScrollToUnreadMessagesButtonHidden(bool hidden)
{
    if (!m_scrollToUnreadHost)
        return;
    // Both the last request and the real state have to match before the call is ignored. During a
    // fade-out the request says hidden while the host is still visible.
    if (hidden == m_scrollToUnreadHidden && m_scrollToUnreadHost->isHidden() == hidden)
        return;
    // Stored before the animation because the completion reads it. If a show request arrives
    // during a fade-out, the older completion finds false here and leaves the host visible.
    m_scrollToUnreadHidden = hidden;
    RefPtr<BlurView> host = m_scrollToUnreadHost;
    RefPtr<Button> button = m_btnScrollToUnread;
    WeakPtr<KPChatConversationViewController> weak(this);
    ViewAnimation::animate(0.25, [&] {
        if (hidden) {
            host->setTransform(AffineTransform::scale(0.1, 0.1));
            host->setAlpha(0);
            button->setAlpha(0);
        } else {
            // A hidden view would show nothing of the animation, so it is unhidden before it grows
            // and fades in. Hiding goes the other way round: it fades first and is hidden in the
            // completion.
            host->setHidden(false);
            button->setHidden(false);
            host->setTransform(AffineTransform());
            host->setAlpha(1);
            button->setAlpha(1);
        }
    }, [weak](bool) {
        // The latest request wins.
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->m_scrollToUnreadHost->setHidden(screen->m_scrollToUnreadHidden);
    });
}

void KPChatConversationViewController::setHasUnreadMessages(bool has)
{
    if (has == m_hasUnreadMessages)
        return;
    m_hasUnreadMessages = has;
    if (m_unreadIndicator)
        m_unreadIndicator->setHidden(!has);
}

void KPChatConversationViewController::chatMessagesViewControllerUnreadMessagesCountChanged(KPChatMessagesViewController&, int32_t count)
{
    setHasUnreadMessages(count > 0);
}

void KPChatConversationViewController::chatMessagesViewControllerScrolledToBottom(KPChatMessagesViewController&, bool atBottom)
{
    // An empty conversation has nothing to scroll to, so the button stays hidden whatever the list
    // reports.
    setScrollToUnreadMessagesButtonHidden(atBottom || m_conversation->isEmpty());
}

void KPChatConversationViewController::toggleSelectionMode()
{
    if (m_messagesController)
        m_messagesController->setSelectionMode(!m_messagesController->selectionMode());
}

void KPChatConversationViewController::chatMessagesViewControllerSelectionModeChanged(KPChatMessagesViewController&, bool mode)
{
    // The image follows the list's own report, not the menu tap, so it is also right when the mode
    // changes by other means.
    if (RefPtr<MenuAction> action = findAction(m_moreMenu.get(), "toggleSelectionMode"))
        action->setImage(KPBundleImage::named(mode ? "checkmark-selected" : "checkmark"));
}

void KPChatConversationViewController::deleteMessages()
{
    // The selection is taken when the question is asked and kept for the answer, so what is
    // deleted matches the number the question named. With three selected it reads "delete 3
    // message(s)?", with none "delete all messages?".
    auto selected = selectedMessages();
    String count = selected.empty() ? String("all") : String::number(int64_t(selected.size()));
    String plural = selected.empty() ? String("s") : String("(s)");
    WeakPtr<KPChatConversationViewController> weak(this);
    UIAlertControllerExtended::showQuestionWithTitle(title(), format("Are you sure you want to delete %@ message%@?", { count, plural }),
        [weak, selected](AlertController&, int32_t option) {
            RefPtr<KPChatConversationViewController> screen = weak.strongRef();
            if (!screen || option != UIAlertControllerExtended::OptionYes)
                return;
            // No selection means the whole conversation, as the question said.
            if (selected.empty())
                screen->m_conversation->clear();
            else
                screen->m_conversation->removeMessages(selected);
        },
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
}

void KPChatConversationViewController::copyMessages()
{
    KPChatConversation::copy(*selectedChatConversation());
}

void KPChatConversationViewController::paste()
{
    // A copied conversation replaces the shown one as any replacement does: a modified conversation is
    // offered for saving first.
    if (RefPtr<KPChatConversation> pasted = KPChatConversation::paste()) {
        replaceAndCommitConversationWith(pasted, true, {});
        return;
    }
    // Text comes next and images last, so images on the pasteboard are used only when it holds
    // neither a conversation nor text.
    RefPtr<Pasteboard> pasteboard = Pasteboard::generalPasteboard();
    String text = pasteboard->string();
    if (!text.isEmpty()) {
        // Text already in the field is not overwritten: the pasted text becomes a draft of its
        // own. Into an empty field it goes directly.
        if (!messageText().isEmpty()) {
            auto draft = KPChatMessage::messageWithMessage(text);
            draft->setDraft(true);
            m_draftConversation->addMessage(draft);
        } else {
            setMessageText(text);
        }
        return;
    }
    for (const auto& picture : pasteboard->images()) {
        auto draft = KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImage(picture));
        // Marked as a draft before it is added, so that whoever is told of the addition already
        // sees it as one.
        draft->setDraft(true);
        m_draftConversation->addMessage(draft);
    }
}

void KPChatConversationViewController::showConversationHistory()
{
    stopClosing();
    WeakPtr<KPChatConversationViewController> weak(this);
    // Another presented screen has to be gone before the list can be presented, so the rest waits
    // for its dismissal. That is not animated, which keeps the wait short.
    dismissPresented(false, [weak] {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        if (!screen)
            return;
        auto list = KPChatConversationListViewController::newInstance();
        list->setReadOnly(DeviceProfile::current().idiom == UserInterfaceIdiom::Pad);
        auto history = Array::create();
        for (const auto& conversation : screen->m_history)
            history->append(Value(conversation));
        list->setList(history.get());
        list->setDelegate(screen.get());
        // The conversation shown at this moment is kept for the completion, where the list selects
        // it once it is on screen.
        RefPtr<KPChatConversation> shown = screen->m_conversation;
        screen->presentPopover(NavigationController::create(list), { 400, 400 }, nullptr, {}, screen->m_btnConversationHistory.get(),
            [list, shown] { list->setSelectedChatConversation(shown.get()); });
    });
}

void KPChatConversationViewController::listEditorSelectionChanged(KPListEditor&, Array& selected)
{
    // This is null when the selected element is not a conversation. The popover then closes and
    // the shown conversation stays.
    RefPtr<KPChatConversation> chosen(selected.first().as<KPChatConversation>());
    WeakPtr<KPChatConversationViewController> weak(this);
    // The replacement is queued only after the popover has gone, so that a question it may ask
    // does not meet a screen still being dismissed.
    dismissPresented(true, [weak, chosen] {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        if (screen && chosen)
            screen->queueReplaceAndCommitConversationWith(chosen, true);
    });
}

void KPChatConversationViewController::listEditorListChanged(KPListEditor& editor)
{
    auto* told = delegateFor(KPChatConversationViewControllerDelegate::Method::ChatConversationsChanged);
    // Without a delegate to take the change, the screen's own history is left as it was.
    if (!told)
        return;
    std::vector<RefPtr<KPChatConversation>> history;
    for (const auto& element : *editor.list()) {
        if (auto* conversation = element.as<KPChatConversation>())
            history.emplace_back(conversation);
    }
    // The delegate has to be told first, because the vector is moved away on the next line.
    told->chatConversationViewControllerChatConversationsChanged(*this, history);
    setChatConversationHistory(std::move(history));
}

void KPChatConversationViewController::setShowLimitProgress(bool show)
{
    if (show != m_showLimitProgress)
        m_showLimitProgress = show;
    if (m_limitProgressViewHost)
        m_limitProgressViewHost->setHidden(!m_showLimitProgress);
}

float KPChatConversationViewController::limitProgress() const
{
    // The progress view is the only place the screen keeps this value, so before the toolbar is
    // built the answer is 0 and a value being set is ignored.
    return m_limitProgressView ? m_limitProgressView->progress() : 0;
}

void KPChatConversationViewController::setLimitProgress(float value)
{
    if (!m_limitProgressView || value == m_limitProgressView->progress())
        return;
    m_limitProgressView->setProgress(value);
    // A progress of 0.9 turns the bar red and 0.8 keeps the default tint. Passing null also takes
    // the red away when the value falls again.
    m_limitProgressView->setProgressTintColor(double(value) > 0.85 ? SystemColors::systemRed() : nullptr);
}

void KPChatConversationViewController::calculateLimitProgress()
{
    // While the gauge is hidden no command is spent on it. The answer comes back through
    // commandFinished, which checks the flag again as it may have changed in the meantime.
    if (m_showLimitProgress)
        performCommand("calculateLimitProgress");
}

void KPChatConversationViewController::showLimitProgressExplanation()
{
    if (m_showLimitProgress)
        performCommand("showLimitProgressExplanation");
}

void KPChatConversationViewController::presentPopover(RefPtr<ViewController> shown, Size size, View* anchor, Rect anchorRect,
    BarButtonItem* barItem, std::function<void()> completion)
{
    // The style has to be set before the popover controller is asked for, as there is one only for
    // a screen presented as a popover.
    shown->setModalPresentationStyle(ModalPresentationStyle::Popover);
    shown->setPreferredContentSize(size);
    if (auto* popover = shown->popoverPresentationController()) {
        popover->setDelegate(this);
        // The arrow points down only.
        popover->setPermittedArrowDirections(2);
        // A bar item takes precedence over a view. The rectangle is used only with a view and is
        // in that view's coordinates.
        if (barItem)
            popover->setBarButtonItem(RefPtr<BarButtonItem>(barItem));
        else if (anchor) {
            popover->setSourceView(anchor);
            popover->setSourceRect(anchorRect);
        }
    }
    presentViewController(shown, true, std::move(completion));
}

void KPChatConversationViewController::dismissPresented(bool animated, std::function<void()> completion)
{
    RefPtr<ViewController> presented = presentedViewController();
    // The completion runs either way, at once when nothing is presented. Callers can therefore put
    // their next step in it without checking first.
    if (!presented) {
        if (completion)
            completion();
        return;
    }
    presented->dismissViewController(animated, std::move(completion));
}

std::optional<ModalPresentationStyle> KPChatConversationViewController::adaptivePresentationStyleForPresentationController(PopoverPresentationController&)
{
    // Keeps a popover a popover on narrow screens too, where it would otherwise be shown over the
    // full screen.
    return ModalPresentationStyle::None;
}

void KPChatConversationViewController::popoverPresentationControllerDidDismissPopover(PopoverPresentationController&)
{
    // This screen is the delegate of each popover shown through presentPopover, so the cache is
    // dropped whichever of them was dismissed, not just the prompt list.
    m_promptCache.reset();
}
