#pragma once

#include "net/URL.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <vector>

namespace Orvex {
class Data;
class URL;
}

// What can be done with raw data: a data value holder offers Quick Look (through a temporary file,
// deleted when the preview goes, or at once when nothing can preview the bytes) and its metadata;
// plain bytes list their text, JSON and photo views.
class KPDataViewController final : public Orvex::TableViewController
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPDataViewController, Orvex::TableViewController)
public:
    enum RowKind : int64_t { Metadata = 0, PreviewAsText = 1, PreviewAsJSON = 2, QuickLook = 3, PreviewAsPhoto = 4 };
    static Orvex::RefPtr<KPDataViewController> newInstance();
    static Orvex::String rowText(int64_t kind);

    KPDataViewController();
    ~KPDataViewController() override;

    const Orvex::Value& data() const { return m_data; }
    void setData(Orvex::Value);
    const std::vector<int64_t>& rows() const { return m_rows; }
    Orvex::RefPtr<Orvex::Data> nsData() const;
    Orvex::String uti() const;
    const Orvex::RefPtr<Orvex::URL>& previewItemURL() const { return m_previewItemURL; }
    Orvex::String previewItemTitle() const { return title(); }

    void quickLook();

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_rows.size(); }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;

private:
    Orvex::Value m_data;
    std::vector<int64_t> m_rows;
    Orvex::RefPtr<Orvex::URL> m_previewItemURL;
};
