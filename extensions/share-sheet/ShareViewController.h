#pragma once

#include "ui/ViewController.h"
#include <functional>
#include <optional>
#include <vector>

namespace Orvex {
class BarButtonItem;
class Label;
class TextView;
}

// The compose view of the share sheet: the title "Orvex", a line naming what is shared, the text the
// person types (the field has the keyboard as the sheet appears), Cancel on the left and Post on the
// right. Post is always enabled and there are no configuration items. Post hands the typed text to the
// finish handler, Cancel hands it nothing; only the first of them counts.
class ShareViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(ShareViewController, Orvex::ViewController)
public:
    // Null for Cancel.
    using FinishHandler = std::function<void(std::optional<Orvex::String> postedText)>;

    ShareViewController() = default;
    // The kinds of the attachments, one an entry: "image", "link", "file" or "contact".
    ShareViewController(std::vector<Orvex::String> attachmentKinds, FinishHandler);
    ~ShareViewController() override;

    bool isContentValid() const { return true; }
    std::vector<Orvex::RefPtr<Orvex::Object>> configurationItems() const { return {}; }

    // "2 images, 1 link": the attachments counted by kind, in the order of their first appearance.
    static Orvex::String attachmentsLine(const std::vector<Orvex::String>& kinds);

    Orvex::TextView& textView() const { return *m_textView; }
    Orvex::BarButtonItem& postItem() const { return *m_post; }
    Orvex::BarButtonItem& cancelItem() const { return *m_cancel; }

    void didSelectPost();
    void didSelectCancel();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

protected:
    void loadView() override;

private:
    void finish(std::optional<Orvex::String>);

    std::vector<Orvex::String> m_kinds;
    FinishHandler m_finished;
    Orvex::RefPtr<Orvex::Label> m_attachments;
    Orvex::RefPtr<Orvex::TextView> m_textView;
    Orvex::RefPtr<Orvex::BarButtonItem> m_post;
    Orvex::RefPtr<Orvex::BarButtonItem> m_cancel;
};
