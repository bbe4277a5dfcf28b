#pragma once

#include "ui/View.h"

namespace Orvex {

// An item of a collection ("UICollectionViewCell"): subclasses put their views into the content view.
// Collections keep cells that scroll away for reuse under the identifier they were registered with;
// `prepareForReuse` runs before a cell is handed out again.
class CollectionViewCell : public View {
    ORVEX_OBJECT(CollectionViewCell, View)
public:
    CollectionViewCell();
    ~CollectionViewCell() override;

    const String& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const String& identifier) { m_reuseIdentifier = identifier; }
    View& contentView();
    RefPtr<View> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(RefPtr<View>);
    bool isSelected() const { return m_isSelected; }
    virtual void setSelected(bool selected) { m_isSelected = selected; }
    bool isHighlighted() const { return m_isHighlighted; }
    virtual void setHighlighted(bool highlighted) { m_isHighlighted = highlighted; }

    virtual void prepareForReuse() { }

protected:
    void layoutSubviews() override;

private:
    String m_reuseIdentifier;
    RefPtr<View> m_contentView;
    RefPtr<View> m_backgroundView;
    bool m_isSelected { false };
    bool m_isHighlighted { false };
};

} // namespace Orvex
