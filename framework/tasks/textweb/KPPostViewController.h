#pragma once

#include "ui/CollectionViewDataSource.h"
#include "ui/ViewController.h"
#include <vector>

namespace Orvex {
class CollectionView;
class Image;
class TextField;
class TextView;
} // namespace Orvex

// Cloud Share's post screen ("postViewController" of the "Utility" storyboard), shown in the task's
// prompt: the post's title, its text and a strip of the attachments' thumbnails ("attachmentCell"
// cells, the image in the subview tagged 10). The strip shows only while there are attachments; without
// them the text view takes its place.
class KPPostViewController final : public Orvex::ViewController, public Orvex::CollectionViewDataSource {
    ORVEX_OBJECT(KPPostViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "postViewController";
    static Orvex::RefPtr<KPPostViewController> newInstance();

    KPPostViewController();
    ~KPPostViewController() override;

    Orvex::RefPtr<Orvex::TextField> edtTitle();
    Orvex::RefPtr<Orvex::TextView> edtBody();
    Orvex::RefPtr<Orvex::CollectionView> attachmentsStrip();
    const std::vector<Orvex::RefPtr<Orvex::Image>>& attachments() const { return m_attachments; }
    void setAttachments(std::vector<Orvex::RefPtr<Orvex::Image>>);

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t section) override;
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;

protected:
    void loadView() override;

private:
    void layout();

    Orvex::RefPtr<Orvex::TextField> m_title;
    Orvex::RefPtr<Orvex::TextView> m_body;
    Orvex::RefPtr<Orvex::CollectionView> m_strip;
    std::vector<Orvex::RefPtr<Orvex::Image>> m_attachments;
};
