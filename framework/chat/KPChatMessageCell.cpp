/*
 * Shows one chat message as a table row: a status line, a bubble with picture and text, a like
 * badge, and buttons to delete a draft or expand a long text. setMessage() fills the views and
 * requests layout; layoutSubviews() and heightForWidth() both size the bubble through
 * bubbleSize(), so that measured and laid-out rows agree. The table is held weakly and asked for
 * the size limit, expansion, selection and thumbnails, so the host has to be set before the
 * message. Taps go to the table, or through it to the chat screen.
 */
#include "chat/KPChatMessageCell.h"

#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatMarkup.h"
#include "chat/KPChatMessageCellDecoration.h"
#include "chat/KPChatMessageCell_Image.h"
#include "chat/KPChatMessageCell_Text.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPToggleAccessoryView.h"
#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "text/DataDetector.h"
#include "ui/Button.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "ui/TapGestureRecognizer.h"
#include "utilities/NSDateExtended.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include "utilities/UIViewExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatMessageCell)

namespace {

// The bubble: its colour over the rounded rectangle of its bounds, with the square corners the message
// asks for.
class ChatBubbleView final : public View {
    ORVEX_OBJECT(ChatBubbleView, View)
public:
    ChatBubbleView() { setOpaque(false); }

    RefPtr<Color> bubbleColor;
    uint8_t roundedCorners { PreviewShape::AllCorners };

protected:
    void drawRect(GraphicsContext& context, Rect) override
    {
        if (!bubbleColor || bubbleColor->alpha() <= 0)
            return;
        Rect area = bounds();
        // Half the shorter side caps the radius: a bubble 24 wide and 10 high gets at most 5, so
        // opposite curves do not overlap.
        double radius = std::min({ KPChatMessageCell::bubbleCornerRadius, area.size.width / 2, area.size.height / 2 });
        context.setFillColor(*bubbleColor);
        context.fillRoundedRect(area, radius);
        // Fills a radius-sized square over the curve when the corner's bit is missing from the
        // mask; a set bit leaves the corner rounded.
        auto square = [&](uint8_t corner, double x, double y) {
            if (!(roundedCorners & corner))
                context.fillRect({ { x, y }, { radius, radius } });
        };
        square(PreviewShape::MinXMinY, area.origin.x, area.origin.y);
        square(PreviewShape::MaxXMinY, area.origin.x + area.size.width - radius, area.origin.y);
        square(PreviewShape::MinXMaxY, area.origin.x, area.origin.y + area.size.height - radius);
        square(PreviewShape::MaxXMaxY, area.origin.x + area.size.width - radius, area.origin.y + area.size.height - radius);
    }
};

TextAttributes statusFont(const char* name)
{
    TextAttributes style;
    style.font = Font::named(name, 16);
    return style;
}

// The counter is inverted, with the label colour behind black or white text, so the book has to be
// built for each appearance.
StyleBook statusStyles(InterfaceStyle appearance)
{
    TextAttributes counter;
    counter.backgroundColor = SystemColors::secondaryLabel(appearance);
    counter.foregroundColor = appearance == InterfaceStyle::Dark ? SystemColors::black() : SystemColors::white();
    return StyleBook {
        { "b", statusFont("HelveticaNeue-Bold") },
        { "i", statusFont("HelveticaNeue-Italic") },
        { "counter", counter },
    };
}

constexpr double flexibleInset = 40;
constexpr double fixedInset = 8;
constexpr double maximumPictureHeight = 240;
constexpr double expandButtonSide = 24;

} // namespace

ORVEX_DEFINE_CLASS(ChatBubbleView)

const StyleBook& KPChatMessageCell::lightAttributedStatusStyles()
{
    static const StyleBook book = statusStyles(InterfaceStyle::Light);
    return book;
}

const StyleBook& KPChatMessageCell::darkAttributedStatusStyles()
{
    static const StyleBook book = statusStyles(InterfaceStyle::Dark);
    return book;
}

const StyleBook& KPChatMessageCell::attributedStatusStyles()
{
    return Appearance::currentInterfaceStyle() == InterfaceStyle::Dark ? darkAttributedStatusStyles() : lightAttributedStatusStyles();
}

RefPtr<AttributedString> KPChatMessageCell::attributedStatusForString(const String& markup)
{
    return KPChatMarkup::render(markup, attributedStatusStyles());
}

// Builds markup, not plain text: contact and time are escaped before they join the counter tags,
// so a contact named "<b>" cannot open a style. The index counts from 0 but is shown from 1, so
// index 1 of 3 variants reads "2 / 3". Own messages get neither contact nor counter.
String KPChatMessageCell::statusMarkup(const KPChatMessage& message)
{
    Date date = message.date();
    String time = NSDateExtended::descriptionWithFormat(date, NSDateExtended::sameDay(date, Clock::now()) ? "%,s" : "%s,s");
    if (message.isFromMe())
        return KPChatMarkup::escape(message.draft() ? format("DRAFT, %@", { time }) : time);
    String contact = KPChatMarkup::escape(NSStringExtended::trim(NSStringExtended::tokenName(message.contact())));
    if (message.variantCount() > 0) {
        return format("%@ ・ %@ ・ <counter>  %@ / %@  </counter>",
            { contact, KPChatMarkup::escape(time), Value(int64_t(message.messageIndex()) + 1), Value(int64_t(message.variantCount())) });
    }
    return format("%@ ・ %@", { contact, KPChatMarkup::escape(time) });
}

KPChatMessageCell::KPChatMessageCell()
    : TableViewCell(Style::Default, KPChatMessagesViewController::cellIdentifier)
    , m_host(make<View>())
    , m_bubble(make<ChatBubbleView>())
    , m_status(make<Label>())
    , m_messageView(make<KPChatMessageCell_Text>())
    , m_imageArea(make<KPChatMessageCell_Image>())
    , m_decoration(make<KPChatMessageCellDecoration>())
    , m_btnDelete(make<Button>())
    , m_btnExpandIncoming(make<Button>())
    , m_btnExpandOutgoing(make<Button>())
{
    setBackgroundColor(nullptr);
    contentView().addSubview(m_host);
    m_host->addSubview(m_status);
    m_host->addSubview(m_bubble);
    m_bubble->addSubview(m_imageArea);
    m_bubble->addSubview(m_messageView);
    m_bubble->setClipsToBounds(true);
    m_status->setFont(Font::named("System", 12));
    m_status->setTextColor(SystemColors::gray());
    m_decoration->setImage(KPBundleImage::named("thumbs-up-selected"));
    m_decoration->setHidden(true);
    m_host->addSubview(m_decoration);
    m_btnDelete->setImage(KPBundleImage::named("close"));
    m_btnDelete->setTitle(m_btnDelete->imageForState(ControlState::Normal) ? String() : String("✕"));
    m_btnDelete->setAccessibilityIdentifier("deleteDraft");
    m_btnDelete->setHidden(true);
    m_host->addSubview(m_btnDelete);
    // The cell owns the views that hold these handlers, so a strong reference back would form a
    // cycle and keep the cell alive. Each handler takes a strong one for the length of its call.
    WeakPtr<KPChatMessageCell> weak(this);
    m_btnDelete->addTarget([weak](Control&) {
        RefPtr<KPChatMessageCell> cell = weak.strongRef();
        KPChatMessagesViewController* table = cell ? cell->host() : nullptr;
        if (table && cell->m_message)
            table->deleteMessage(*cell->m_message);
    }, ControlEvent::TouchUpInside);
    // These two go into the content view instead of the host view, because layoutSubviews() places
    // them outside the host's frame.
    for (auto* button : { m_btnExpandIncoming.get(), m_btnExpandOutgoing.get() }) {
        button->setHidden(true);
        button->setAccessibilityIdentifier("expand");
        button->addTarget([weak](Control&) {
            if (RefPtr<KPChatMessageCell> cell = weak.strongRef())
                cell->doExpand();
        }, ControlEvent::TouchUpInside);
        contentView().addSubview(RefPtr<View>(button));
    }
    auto doubleTapRecognizer = make<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (RefPtr<KPChatMessageCell> cell = weak.strongRef())
            cell->doubleTap();
    }, 2);
    auto tapRecognizer = make<TapGestureRecognizer>([weak](GestureRecognizer& gesture) {
        RefPtr<KPChatMessageCell> cell = weak.strongRef();
        if (!cell)
            return;
        // A tap on a link of the text is the link's, not the message's.
        Point at = gesture.locationInView(cell->m_messageView.get());
        if (cell->m_messageView->pointInside(at) && !cell->m_messageView->linkAtPoint(at).isEmpty()) {
            cell->m_messageView->openLink(cell->m_messageView->linkAtPoint(at));
            return;
        }
        cell->tap();
    });
    // The single tap waits until no second one has come; otherwise a double tap would also trigger
    // tap().
    tapRecognizer->requireGestureRecognizerToFail(doubleTapRecognizer);
    m_bubble->addGestureRecognizer(tapRecognizer);
    m_bubble->addGestureRecognizer(doubleTapRecognizer);
}

KPChatMessageCell::~KPChatMessageCell() = default;

KPChatMessagesViewController* KPChatMessageCell::host() const
{
    // The table may be gone, so callers check for null. The pointer carries no ownership and is
    // not to be stored.
    RefPtr<Object> host = m_hostObject.strongRef();
    return host ? dynamic_cast<KPChatMessagesViewController*>(host.get()) : nullptr;
}

void KPChatMessageCell::setHost(KPChatMessagesViewController* host)
{
    m_hostObject = host;
    m_messageView->setHost(host);
}

void KPChatMessageCell::setAccessoryView(RefPtr<View> accessory)
{
    // An accessory that already has a recognizer is left alone. Setting the same view again would
    // otherwise add a second one, and one tap would toggle the selection twice.
    if (accessory && accessory->gestureRecognizers().empty()) {
        WeakPtr<KPChatMessageCell> weak(this);
        accessory->addGestureRecognizer(make<TapGestureRecognizer>([weak](GestureRecognizer&) {
            if (RefPtr<KPChatMessageCell> cell = weak.strongRef())
                cell->toggleSelectedMessage();
        }));
    }
    TableViewCell::setAccessoryView(std::move(accessory));
    // The accessory's width counts in maximumBubbleWidth(), so the bubble has to be measured
    // again.
    setNeedsLayout();
}

void KPChatMessageCell::toggleSelectedMessage()
{
    KPChatMessagesViewController* table = host();
    if (!table || !m_message)
        return;
    // The table keeps the selection; the check mark takes over its answer instead of flipping on
    // its own, so both stay in step.
    bool checked = table->toggleSelectedMessage(*m_message);
    if (auto* toggle = dynamic_cast<KPToggleAccessoryView*>(accessoryView().get()))
        toggle->setChecked(checked);
}

// The table's current frame replaces each "%@" in the text, or follows the text when it has no
// such mark: "Searching" with the frame "..." gives "Searching ...". Without a table the first
// frame is used.
String KPChatMessageCell::typingMessage() const
{
    KPChatMessagesViewController* table = host();
    String frame = table ? table->typingIndicator() : KPChatMessagesViewController::typingIndicatorStrings().front();
    String text = m_message ? m_message->message() : String();
    if (text.contains("%@"))
        return text.replaceAll("%@", frame);
    return format("%@ %@", { text.isNull() ? String::empty() : text, frame });
}

void KPChatMessageCell::tap()
{
    KPChatMessagesViewController* table = host();
    RefPtr<KPChatConversationViewController> screen = table ? table->chatScreen() : nullptr;
    if (screen && m_message)
        screen->messageTapped(*m_message);
}

void KPChatMessageCell::doubleTap()
{
    KPChatMessagesViewController* table = host();
    RefPtr<KPChatConversationViewController> screen = table ? table->chatScreen() : nullptr;
    if (screen && m_message)
        screen->messageDoubleTapped(*m_message);
}

void KPChatMessageCell::doExpand()
{
    KPChatMessagesViewController* table = host();
    // Expansion is kept by the table for the message, not in the cell, so it does not pass to the
    // next message when the cell is reused.
    if (table && m_message)
        table->setExpandedMessage(*m_message, !table->isExpandedMessage(*m_message));
}

// The order matters: updateExpandButtons() measures the text that setupMessageView() has put into
// the view. Null merely drops the message; the views keep their old content and layoutSubviews()
// leaves them where they are.
void KPChatMessageCell::setMessage(RefPtr<KPChatMessage> message)
{
    m_message = std::move(message);
    if (!m_message)
        return;
    InterfaceStyle appearance = Appearance::currentInterfaceStyle();
    auto* bubble = static_cast<ChatBubbleView*>(m_bubble.get());
    RefPtr<Color> fill = m_message->typing() ? Color::create(0, 0, 0, 0) : m_messageColor;
    if (fill && appearance == InterfaceStyle::Dark)
        fill = UIColorExtended::lighter(*fill, 0.5);
    bubble->bubbleColor = fill;
    setupImageView();
    setupMessageView();
    bool fromContact = !m_message->isFromMe();
    if (fromContact) {
        m_insetLeft = { fixedInset, true };
        m_insetLeftFlex = { fixedInset, false };
        m_insetRightFlex = { flexibleInset, true };
        m_insetRight = { flexibleInset, false };
        m_status->setTextAlignment(TextAlignment::Left);
        // The mask leaves out the top left corner, which is drawn square; own messages leave out
        // the bottom right one instead.
        m_roundedCorners = PreviewShape::MaxXMinY | PreviewShape::MinXMaxY | PreviewShape::MaxXMaxY;
    } else {
        m_insetLeft = { flexibleInset, false };
        m_insetLeftFlex = { flexibleInset, true };
        m_insetRight = { fixedInset, true };
        m_insetRightFlex = { fixedInset, false };
        m_status->setTextAlignment(TextAlignment::Right);
        m_roundedCorners = PreviewShape::MinXMinY | PreviewShape::MaxXMinY | PreviewShape::MinXMaxY;
    }
    bubble->roundedCorners = m_roundedCorners;
    m_status->setAttributedText(attributedStatusForString(statusMarkup(*m_message)));
    updateExpandButtons();
    bool badge = m_message->liked() && !m_message->draft();
    m_decoration->setHidden(!badge);
    m_btnDelete->setHidden(!m_message->draft());
    if (badge) {
        // The badge is 40 wide and lies half over the host, at the right end for a contact and at
        // the left end for an own message, so 20 points of the status line stay free there.
        m_statusInsetLeft = fromContact ? 0 : 20;
        m_statusInsetRight = fromContact ? 20 : 9;
    } else {
        m_statusInsetLeft = 0;
        m_statusInsetRight = 0;
    }
    setNeedsLayout();
    m_bubble->setNeedsDisplay();
}

void KPChatMessageCell::setupMessageView()
{
    bool typing = m_message->typing();
    m_messageView->setDataDetectorTypes(typing ? 0 : DataDetector::Link | DataDetector::PhoneNumber | DataDetector::Address);
    m_messageView->setCopyOwner(m_message->uid());
    KPChatMessagesViewController* table = host();
    int32_t limit = table ? table->messageBubbleSizeLimit() : 0;
    if (typing)
        m_messageView->setText(typingMessage());
    else if (limit < 1 || (table && table->isExpandedMessage(*m_message)))
        m_messageView->setText(m_message->message());
    else
        m_messageView->setText(m_message->message(), limit);
    if (typing)
        m_messageView->setTextColor(SystemColors::secondaryLabel(Appearance::currentInterfaceStyle()));
    else
        m_messageView->setTextColor(UIColorExtended::textColor(m_messageColor.get()));
    // bubbleSize() leaves a hidden text view out, so a picture without text gets no empty strip
    // below it.
    RefPtr<AttributedString> shown = m_messageView->attributedText();
    m_messageView->setHidden(!shown || shown->length() == 0);
}

void KPChatMessageCell::setupImageView()
{
    KPChatMessagesViewController* table = host();
    // Without a table or a picture the thumbnail is null, which also clears what an earlier
    // message left in a reused cell.
    RefPtr<Image> thumbnail = table && m_message->image() ? table->thumbnailImageCache().thumbnailForValue(Value(m_message)) : nullptr;
    m_imageArea->setImage(thumbnail);
    m_imageArea->setHidden(!thumbnail);
}

void KPChatMessageCell::updateExpandButtons()
{
    // Both are hidden first, because the cell may have shown a message of the other side before.
    m_btnExpandIncoming->setHidden(true);
    m_btnExpandOutgoing->setHidden(true);
    KPChatMessagesViewController* table = host();
    int32_t limit = table ? table->messageBubbleSizeLimit() : 0;
    RefPtr<AttributedString> shown = m_messageView->attributedText();
    // The length of the text in the view counts: with a limit of 200, 200 characters give no
    // button and 201 do.
    if (limit <= 0 || !shown || shown->length() <= size_t(limit) || m_message->typing())
        return;
    Button& button = m_message->isFromMe() ? *m_btnExpandOutgoing : *m_btnExpandIncoming;
    button.setHidden(false);
    button.setTitle(table && table->isExpandedMessage(*m_message) ? "-" : "+");
}

double KPChatMessageCell::maximumBubbleWidth(double rowWidth) const
{
    // A row of 320 gives 320 - 8 - 40 = 272, or 240 with an accessory 24 wide and its gap of 8.
    // The floor of 40 keeps a narrow row from a zero or negative width.
    double accessory = accessoryView() ? accessoryView()->bounds().size.width + 8 : 0;
    return std::max(40.0, rowWidth - fixedInset - flexibleInset - accessory);
}

Size KPChatMessageCell::pictureSize(double maximumWidth) const
{
    RefPtr<Image> picture = m_imageArea->image();
    if (!picture)
        return {};
    Size size = picture->size();
    if (size.width <= 0 || size.height <= 0)
        return {};
    // The 1.0 keeps small pictures from being enlarged. For 400 by 480 in a width of 272 the other
    // factors are 0.68 and 0.5, and the smallest gives 200 by 240.
    double scale = std::min({ 1.0, maximumWidth / size.width, maximumPictureHeight / size.height });
    return { std::floor(size.width * scale), std::floor(size.height * scale) };
}

Size KPChatMessageCell::bubbleSize(double rowWidth) const
{
    double maximum = maximumBubbleWidth(rowWidth);
    Size picture = pictureSize(maximum);
    Size text;
    if (!m_messageView->isHidden()) {
        text = m_messageView->sizeThatFits({ maximum, 0 });
        text.width = std::min(text.width, maximum);
    }
    double width = std::max({ text.width, picture.width, 24.0 });
    // A wider picture, or the minimum of 24, widens the text too, and its height may change with
    // that: a text 120 wide under a picture 200 wide is measured again at 200.
    if (!m_messageView->isHidden() && text.width < width)
        text = { width, m_messageView->heightForWidth(width) };
    return { std::ceil(width), std::ceil(picture.height + text.height) };
}

double KPChatMessageCell::heightForWidth(double width)
{
    Size bubble = bubbleSize(width);
    // Must add up to the frames set in layoutSubviews(), with the same gap of 2 below the status
    // line. Change both together, or rows will cut off their content or leave a gap.
    return rowPadding + statusHeight + 2 + bubble.height + rowPadding;
}

void KPChatMessageCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    if (!m_message)
        return;
    Rect area = contentView().bounds();
    double rowWidth = area.size.width;
    Size bubble = bubbleSize(rowWidth);
    // The minimum of 60 leaves the status line some room above a tiny bubble. For an own bubble of
    // 24 in a row of 320 the host starts at 320 - 8 - 60 = 252 and the bubble at 60 - 24 = 36
    // inside it, so their right edges meet.
    double hostWidth = std::max(bubble.width, 60.0);
    double hostHeight = statusHeight + 2 + bubble.height;
    double x = m_message->isFromMe() ? rowWidth - fixedInset - hostWidth : fixedInset;
    m_host->setFrame({ { x, rowPadding }, { hostWidth, hostHeight } });
    m_status->setFrame({ { m_statusInsetLeft, 0 }, { std::max(0.0, hostWidth - m_statusInsetLeft - m_statusInsetRight), statusHeight } });
    double bubbleX = m_message->isFromMe() ? hostWidth - bubble.width : 0;
    m_bubble->setFrame({ { bubbleX, statusHeight + 2 }, bubble });
    Size picture = pictureSize(maximumBubbleWidth(rowWidth));
    if (m_imageArea->image())
        m_imageArea->setFrame({ { 0, 0 }, { bubble.width, picture.height } });
    else
        m_imageArea->setFrame({});
    // The text gets what the picture leaves of the bubble's height, including the part gained by
    // rounding up.
    if (m_messageView->isHidden())
        m_messageView->setFrame({});
    else
        m_messageView->setFrame({ { 0, picture.height }, { bubble.width, bubble.height - picture.height } });
    m_decoration->setFrame(m_message->isFromMe() ? Rect { { -20, 0 }, { 40, 40 } } : Rect { { hostWidth - 20, 0 }, { 40, 40 } });
    m_btnDelete->setFrame({ { hostWidth - 40 - 8, statusHeight + 8 }, { 40, 40 } });
    // Aligns the expand buttons with the bubble's lower edge. They use content view coordinates,
    // hence the row padding and x in their frames.
    double buttonY = rowPadding + hostHeight - expandButtonSide;
    m_btnExpandIncoming->setFrame({ { x + hostWidth + 4, buttonY }, { expandButtonSide, expandButtonSide } });
    m_btnExpandOutgoing->setFrame({ { x - expandButtonSide - 4, buttonY }, { expandButtonSide, expandButtonSide } });
}

void KPChatMessageCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // Text and picture are cleared at once; the status line, badge and buttons keep their old
    // state until the next setMessage().
    m_messageView->clear();
    m_imageArea->setImage(nullptr);
}

void KPChatMessageCell::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewCell::traitCollectionDidChange(previous);
    // Colours and status styles are picked while a message is set, so a change of appearance has
    // to set it again. The argument is a second reference, so moving it into m_message keeps the
    // message alive.
    if (m_message)
        setMessage(m_message);
}
