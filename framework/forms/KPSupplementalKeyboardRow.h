#pragma once

#include "runtime/Value.h"
#include "runtime/WeakPtr.h"
#include "ui/CollectionView.h"
#include <chrono>
#include <optional>
#include <vector>

class KPKeyboardCell;
class KPSupplementalKeyboard;

// One row of keys of the keyboard bar, scrolling sideways and centred when its keys are fewer than its
// width. It takes the touches itself: a touch that ends over the key it began on taps that key, a long
// tap when it was held more than 0.7 s. Main thread only.
class KPSupplementalKeyboardRow final : public Orvex::CollectionView,
                                        public Orvex::CollectionViewDataSource,
                                        public Orvex::CollectionViewDelegate {
    ORVEX_OBJECT(KPSupplementalKeyboardRow, Orvex::CollectionView)
public:
    static constexpr double longTapSeconds = 0.7;

    explicit KPSupplementalKeyboardRow(KPSupplementalKeyboard&);
    ~KPSupplementalKeyboardRow() override;

    Orvex::RefPtr<KPSupplementalKeyboard> supplementalKeyboard() const;
    const std::vector<Orvex::Value>& items() const { return m_items; }
    // Reloads and scrolls to the first key that is not an unselected key action before the selected one.
    void setItems(std::vector<Orvex::Value>);
    void replaceItem(Orvex::Value, size_t index);
    Orvex::Value itemAtIndexPath(Orvex::IndexPath) const;

    std::optional<Orvex::IndexPath> tapIndexPath() const { return m_tapIndexPath; }
    void setTapIndexPath(std::optional<Orvex::IndexPath> path) { m_tapIndexPath = path; }
    void tap();
    void itemTapped(const Orvex::Value& item, bool longTap);
    // Redraws the cell of the item at the index.
    void reloadItemAtIndex(size_t);

    // The content insets that centre the keys within the width.
    void updateInsets();

    void touchesBegan(const Orvex::Touch&) override;
    void touchesMoved(const Orvex::Touch&) override { }
    void touchesEnded(const Orvex::Touch&) override;
    void touchesCancelled(const Orvex::Touch&) override;

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override { return m_items.size(); }
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    std::optional<Orvex::Size> sizeForItemAtIndexPath(Orvex::CollectionView&, Orvex::CollectionViewLayout&, Orvex::IndexPath) override;

private:
    void dressCell(KPKeyboardCell&, Orvex::IndexPath);
    void setHighlightedItem(std::optional<Orvex::IndexPath>);
    void measureItems();
    // The keys' width side by side, the spacing between them included.
    double contentWidth() const;

    Orvex::WeakPtr<KPSupplementalKeyboard> m_supplementalKeyboard;
    std::vector<Orvex::Value> m_items;
    std::optional<Orvex::IndexPath> m_tapIndexPath;
    std::optional<Orvex::IndexPath> m_highlighted;
    std::vector<Orvex::Size> m_itemSizes;
    std::chrono::steady_clock::time_point m_touchDown;
};
