/*
 * Builds the compose screen and reports its outcome once. loadView makes the attachments' line and
 * the text field and hands them to a private view that places them; viewDidLoad then adds the bar
 * buttons, and viewDidAppear gives the field the keyboard. Both buttons end in finish, which gives
 * up the handler as it calls it. The accessors for the field and the buttons dereference members
 * that stay null until loadView and viewDidLoad have run.
 */
#include "ShareViewController.h"

#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "ui/TextView.h"
#include <algorithm>
#include <utility>

using namespace Orvex;

namespace {

constexpr double margin = 16;
constexpr double lineHeight = 20;

// The attachments' line over the text, the text under it.
class ShareComposeView final : public View {
    ORVEX_OBJECT(ShareComposeView, View)
public:
    ShareComposeView() = default;
    ShareComposeView(RefPtr<Label> line, RefPtr<TextView> text)
        : m_line(std::move(line))
        , m_text(std::move(text))
    {
        addSubview(m_line);
        addSubview(m_text);
    }

    void layoutSubviews() override
    {
        View::layoutSubviews();
        Size size = bounds().size;
        double width = std::max(0.0, size.width - 2 * margin);
        m_line->setFrame({ margin, margin / 2, width, lineHeight });
        // The line ends at 8 + 20 = 28 and the text starts at 36. In a view of 420 by 260 the text
        // is 388 wide and 260 - 36 - 8 = 216 high; a view too small for the margins gives zero,
        // not a negative size.
        double top = margin / 2 + lineHeight + margin / 2;
        m_text->setFrame({ margin, top, width, std::max(0.0, size.height - top - margin / 2) });
    }

private:
    RefPtr<Label> m_line;
    RefPtr<TextView> m_text;
};

} // namespace

ORVEX_DEFINE_CLASS(ShareComposeView)
ORVEX_DEFINE_CLASS(ShareViewController)

ShareViewController::ShareViewController(std::vector<String> attachmentKinds, FinishHandler finished)
    : m_kinds(std::move(attachmentKinds))
    , m_finished(std::move(finished))
{
}

ShareViewController::~ShareViewController() = default;

String ShareViewController::attachmentsLine(const std::vector<String>& kinds)
{
    std::vector<std::pair<String, int64_t>> counts;
    for (const String& kind : kinds) {
        // A linear search over a vector keeps the order of first appearance, which a sorted map
        // would lose.
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == kind; });
        if (found == counts.end())
            counts.emplace_back(kind, 1);
        else
            ++found->second;
    }
    String line;
    for (const auto& [kind, count] : counts) {
        if (!line.isEmpty())
            line = line + ", ";
        line = line + String::number(count) + " " + kind + (count == 1 ? "" : "s");
    }
    return line;
}

void ShareViewController::loadView()
{
    m_attachments = make<Label>();
    m_attachments->setFont(Font::named("System", 13));
    m_attachments->setTextColor(SystemColors::gray());
    m_attachments->setText(attachmentsLine(m_kinds));
    m_textView = make<TextView>();
    m_textView->setAccessibilityIdentifier("text");
    setView(make<ShareComposeView>(m_attachments, m_textView));
}

void ShareViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle("Orvex");
    m_cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, [this](BarButtonItem&) { didSelectCancel(); });
    m_cancel->setAccessibilityIdentifier("cancel");
    m_post = BarButtonItem::withTitle("Post", BarButtonItem::Style::Done, [this](BarButtonItem&) { didSelectPost(); });
    m_post->setAccessibilityIdentifier("post");
    // Set once, which is enough while isContentValid is constant; a check that depended on the
    // typed text would need this repeated on each change.
    m_post->setEnabled(isContentValid());
    navigationItem().setLeftBarButtonItem(m_cancel);
    navigationItem().setRightBarButtonItem(m_post);
}

void ShareViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_textView->becomeFirstResponder();
}

void ShareViewController::didSelectPost()
{
    // An empty field posts an empty string, which the handler can tell from the nullopt of Cancel.
    finish(m_textView->text());
}

void ShareViewController::didSelectCancel()
{
    finish(std::nullopt);
}

void ShareViewController::finish(std::optional<String> text)
{
    if (!m_finished)
        return;
    // The member is emptied before the call, so a handler that leads back into finish returns at
    // the test above. The function runs from the local, and no member is touched after it.
    auto finished = std::exchange(m_finished, nullptr);
    finished(std::move(text));
}
