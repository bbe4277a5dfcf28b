#pragma once

#include "ui/ViewController.h"
#include <functional>
#include <vector>

namespace Orvex {
class Array;
class Data;
} // namespace Orvex

// One item of the share sheet: a value holder or a text, and the file name it takes where it becomes
// a file.
struct KPShareSheetItem {
    Orvex::Value item;
    Orvex::String fileName;
};

// The share sheet: what this machine can do with the items. "Copy" puts them on the general
// pasteboard, "Save to Local Storage" stores them as files there (and hands back their "lfile:" links
// as returned items), "Open" gives them to the desktop's opener, "Email" opens the mail composer with
// them attached. The completion runs once on the main loop after the sheet has gone: the activity
// type, whether it completed, the returned extension items and an error text (null for none).
class KPShareSheetViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPShareSheetViewController, Orvex::ViewController)
public:
    static constexpr const char* activityCopy = "orvex.activity.copyToPasteboard";
    static constexpr const char* activitySaveToLocalStorage = "orvex.activity.saveToLocalStorage";
    static constexpr const char* activityOpen = "orvex.activity.open";
    static constexpr const char* activityMail = "orvex.activity.mail";

    using Completion = std::function<void(const Orvex::String& activityType, bool completed,
        const Orvex::RefPtr<Orvex::Array>& returnedItems, const Orvex::String& error)>;

    static Orvex::RefPtr<KPShareSheetViewController> create(std::vector<KPShareSheetItem>);
    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    const std::vector<KPShareSheetItem>& items() const { return m_items; }

    // The activities, as the buttons do them.
    void copyToPasteboard();
    void saveToLocalStorage();
    void openWithDesktop();
    void mail();
    void cancel();

    // The bytes and type identifier of an item: a holder's data (a link's text when it does not load
    // its contents), a text's UTF-8; null bytes for anything else.
    static std::pair<Orvex::RefPtr<Orvex::Data>, Orvex::String> bytesOfItem(const Orvex::Value&);

protected:
    void viewDidLoad() override;

private:
    void finish(const char* activityType, bool completed, Orvex::RefPtr<Orvex::Array> returnedItems, Orvex::String error);

    std::vector<KPShareSheetItem> m_items;
    Completion m_completion;
    bool m_finished { false };
};
