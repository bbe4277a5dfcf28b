#pragma once

#include "ui/View.h"
#include <vector>

namespace Orvex {

class PickerView;

// Where a picker gets its wheels and rows ("UIPickerViewDataSource").
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual size_t numberOfComponentsInPickerView(PickerView&) = 0;
    virtual size_t numberOfRowsInComponent(PickerView&, size_t component) = 0;
};

// What a picker asks for its rows and tells of a choice ("UIPickerViewDelegate").
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual String titleForRow(PickerView&, size_t row, size_t component) = 0;
    virtual void didSelectRow(PickerView&, size_t row, size_t component) { }
};

// Wheels of titled rows side by side ("UIPickerView"), each with its selected row in the middle band.
// A tap on a row above or below the band turns the wheel to it and tells the delegate; selecting in
// code tells nobody. A wheel may also stand with no row in the band (its first row just below), for a
// value that none of its rows holds. The data source and the delegate are not owned. Main thread only.
class PickerView final : public View {
    ORVEX_OBJECT(PickerView, View)
public:
    static constexpr double rowHeight = 32;

    PickerView();
    explicit PickerView(Rect);
    ~PickerView() override;

    PickerViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(PickerViewDataSource*);
    PickerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PickerViewDelegate*);

    size_t numberOfComponents() const { return m_counts.size(); }
    size_t numberOfRowsInComponent(size_t) const;
    // −1 for a wheel without rows, as on the platform, or with no row selected.
    int64_t selectedRowInComponent(size_t) const;
    void selectRow(size_t row, size_t component, bool animated);
    // Leaves no row of the wheel in the band.
    void deselectRowsInComponent(size_t component);
    void reloadAllComponents();
    void reloadComponent(size_t);
    // What a person does: turns the wheel to the row and tells the delegate.
    void pickRow(size_t row, size_t component);

    Size sizeThatFits(Size) const override { return { 320, 216 }; }
    void touchesEnded(const Touch&) override;

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    double componentWidth() const;

    PickerViewDataSource* m_dataSource { nullptr };
    PickerViewDelegate* m_delegate { nullptr };
    std::vector<size_t> m_counts;
    // −1: no row selected.
    std::vector<int64_t> m_selected;
};

} // namespace Orvex
