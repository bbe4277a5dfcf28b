/*
 * Runs a popover table for picking a variable class: a row gives the element class, and segments
 * in a head above the rows choose none, list or map as its collection. Two classes are held: the
 * one handed in, which marks the default, and a working one that taps change in place. Setters may
 * run before the view is loaded, so filling the head and scrolling are repeated or put off until
 * the table exists and has a size. Picking a row ends in finish, which dismisses first and tells
 * the delegate afterwards.
 */
#include "forms/KPVariableClassChooser.h"

#include "engine/KPUtilityStoryboard.h"
#include "forms/KPAccessoryButton.h"
#include "forms/KPKeyboardPopover.h"
#include "forms/KPVariableClassChooserDelegate.h"
#include "forms/KPVariableClassChooser_CollectionCell.h"
#include "forms/KPVariableKeyboard.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "services/KPWebViewController.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SegmentedControl.h"
#include "ui/SystemColors.h"
#include "ui/TableViewCell.h"
#include <algorithm>
#include <functional>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPVariableClassChooser)

namespace {

// The segment of a collection class: 1 a list, 2 a map, 0 none.
int64_t collectionSegment(const ClassInfo* collection)
{
    if (!collection)
        return 0;
    if (collection->isSubclassOf(Dictionary::staticClass()))
        return 2;
    // Every class that is not a Dictionary counts as a list, not just Array.
    return 1;
}

// The way back from collectionSegment. Segment 0, or any other number, gives null, which stands
// for no collection.
const ClassInfo* collectionClassOfSegment(int64_t segment)
{
    if (segment == 1)
        return &Array::staticClass();
    if (segment == 2)
        return &Dictionary::staticClass();
    return nullptr;
}

// The chooser's table keeps the head above its first row, as wide as itself.
class VariableClassChooserTable final : public TableView {
public:
    RefPtr<View> head;
    // Runs after each layout; answers whether it scrolled, so the rows are laid out again.
    std::function<bool()> didLayout;

protected:
    void layoutSubviews() override
    {
        TableView::layoutSubviews();
        // A scroll moves the bounds, so the rows are laid out a second time for the new offset.
        // The base method is called directly, so didLayout runs once per pass and cannot loop.
        if (didLayout && didLayout())
            TableView::layoutSubviews();
        if (!head)
            return;
        // Pinned under the top edge of the content, as a plain table's section header is.
        double height = KPVariableClassChooser_CollectionCell::height;
        // Worked out last, from the bounds as they are after a possible scroll. With a head 50
        // high and a top inset of 70, an offset of -70 puts it at -50, just above row 0; at offset
        // 100 it sits at 120, still 20 below the top edge.
        head->setFrame({ { 0, bounds().origin.y + adjustedContentInset().top - height }, { bounds().size.width, height } });
        // Rows added during layout could otherwise cover the head.
        bringSubviewToFront(*head);
    }
};

} // namespace

// The order of this list is the row order: row n shows m_classes[n], and the scrolling code turns
// a class back into its row by its position here.
KPVariableClassChooser::KPVariableClassChooser()
    : m_classes(KPVariableClass::listVariableClasses())
{
}

KPVariableClassChooser::~KPVariableClassChooser() = default;

RefPtr<KPVariableClassChooser> KPVariableClassChooser::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPVariableClassChooser>();
}

Size KPVariableClassChooser::contentSize()
{
    return { width, rowHeight * static_cast<double>(KPVariableClass::listVariableClasses().size()) + KPVariableClassChooser_CollectionCell::height };
}

// Everything is set before the popover is shown, so its first layout already has the class and the
// size. A null title leaves the chooser's title alone, and the result is null when the popover
// could not be presented.
RefPtr<KPVariableClassChooser> KPVariableClassChooser::present(ViewController& presenter, KPVariableClassChooserDelegate* delegate,
    RefPtr<KPVariableClass> variableClass, const String& title, RefPtr<KPVariableKeyboard> keyboard, View& sourceView,
    Rect sourceRect, PopoverPresentationControllerDelegate* popoverDelegate)
{
    auto chooser = newInstance();
    chooser->setVariableClassChooserDelegate(delegate);
    chooser->setVariableClass(std::move(variableClass));
    if (!title.isNull())
        chooser->setTitle(title);
    chooser->setVariableKeyboard(std::move(keyboard));
    chooser->setPreferredContentSize(contentSize());
    if (!KPKeyboardPopover::present(presenter, chooser, sourceView, sourceRect, popoverDelegate))
        return nullptr;
    return chooser;
}

// The given class is kept as the default, while m_variableClass is fetched separately from its two
// parts and is the one that taps change. Null means no default, so no row is marked, and the
// choice starts at Object. Call this before the table fills, because the rows read m_variableClass
// without a null check.
void KPVariableClassChooser::setVariableClass(RefPtr<KPVariableClass> variableClass)
{
    m_defaultVariableClass = variableClass;
    if (variableClass)
        m_variableClass = KPVariableClass::variableClass(variableClass->collectionClass(), variableClass->elementClass());
    else
        m_variableClass = KPVariableClass::variableClass(&Object::staticClass());
    reload();
    scrollToSelectedClass();
}

void KPVariableClassChooser::setVariableKeyboard(RefPtr<KPVariableKeyboard> keyboard)
{
    m_variableKeyboard = std::move(keyboard);
}

// Made on first use, because loadView, viewDidLoad and an appearance change all ask for it and
// must get the same head.
KPVariableClassChooser_CollectionCell& KPVariableClassChooser::collectionCell()
{
    if (!m_collectionCell) {
        m_collectionCell = make<KPVariableClassChooser_CollectionCell>();
        m_collectionCell->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
        // The chooser owns the cell and the cell's controls own these handlers, so a strong
        // reference here would keep the chooser alive in a cycle.
        WeakPtr<KPVariableClassChooser> weak(this);
        auto help = KPAccessoryButton::helpButton(*SystemColors::black());
        // Drops any targets the button came with, so a tap runs just the handler added below.
        help->removeAllTargets();
        help->addTarget([weak](Control&) {
            if (auto chooser = weak.strongRef())
                chooser->showHelpForCollectionVariableClass();
        }, ControlEvent::TouchUpInside);
        m_collectionCell->setHelpButton(help);
        m_collectionCell->segCollectionClass().addTarget([weak](Control& control) {
            if (auto chooser = weak.strongRef())
                chooser->collectionTypeChanged(static_cast<SegmentedControl&>(control));
        }, ControlEvent::ValueChanged);
    }
    return *m_collectionCell;
}

void KPVariableClassChooser::loadView()
{
    auto table = make<VariableClassChooserTable>();
    table->head = RefPtr<View>(&collectionCell());
    WeakPtr<KPVariableClassChooser> weak(this);
    table->didLayout = [weak] {
        auto chooser = weak.strongRef();
        // Answers true just when a pending scroll was carried out. If the table still has no
        // visible height the request stays pending and the next layout tries again.
        if (!chooser || !chooser->m_needsScrollToSelectedClass)
            return false;
        chooser->scrollToSelectedClass();
        return !chooser->m_needsScrollToSelectedClass;
    };
    setView(table);
}

void KPVariableClassChooser::viewDidLoad()
{
    TableViewController::viewDidLoad();
    TableView& table = tableView();
    table.setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    table.setRowHeight(rowHeight);
    table.registerCell(cellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Default, String(cellIdentifier)); });
    table.setDataSource(this);
    table.setDelegate(this);
    // The head stands above the first row and scrolls with the list.
    KPVariableClassChooser_CollectionCell& head = collectionCell();
    double headHeight = KPVariableClassChooser_CollectionCell::height;
    // Leaves room above row 0 for the head, which is a plain subview and takes no row of its own.
    table.setContentInset({ headHeight, 0, 0, 0 });
    table.addSubview(RefPtr<View>(&head));
    navigationItem().setRightBarButtonItems({});
    // A class set before the view was loaded had its reload skipped, so the head picks it up here.
    updateCollectionCell();
}

void KPVariableClassChooser::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setToolbarHidden(true);
    scrollToSelectedClass();
}

void KPVariableClassChooser::viewDidAppear(bool animated)
{
    TableViewController::viewDidAppear(animated);
    // Repeated after viewWillAppear because the visible height, which decides where the middle is,
    // may have changed by now.
    scrollToSelectedClass();
}

// The colours were looked up for one appearance when they were set, so a change has to set them
// again; the reload does the same for the label colours and icon tints of the rows.
void KPVariableClassChooser::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    RefPtr<Color> background = SystemColors::systemBackground(Appearance::currentInterfaceStyle());
    collectionCell().setBackgroundColor(background);
    if (isViewLoaded())
        tableView().setBackgroundColor(background);
    reload();
}

void KPVariableClassChooser::reload()
{
    if (!isViewLoaded())
        return;
    tableView().reloadData();
    updateCollectionCell();
}

void KPVariableClassChooser::updateCollectionCell()
{
    if (!m_variableClass)
        return;
    KPVariableClassChooser_CollectionCell& head = collectionCell();
    SegmentedControl& segments = head.segCollectionClass();
    segments.setSelectedSegmentIndex(collectionSegment(m_variableClass->collectionClass()));
    head.collectionTypeChanged();
    updateSelectedSegmentTintColor(segments);
}

// Grey shows that the chosen kind differs from the default's. With a list as default, choosing map
// turns the tint grey and going back to list clears it; segment 0 leaves the tint as it was.
void KPVariableClassChooser::updateSelectedSegmentTintColor(SegmentedControl& segments)
{
    int64_t segment = segments.selectedSegmentIndex();
    if (segment != 1 && segment != 2)
        return;
    bool isDefaultKind = m_defaultVariableClass && collectionSegment(m_defaultVariableClass->collectionClass()) == segment;
    segments.setTintColor(isDefaultKind ? RefPtr<Color>() : SystemColors::gray());
}

void KPVariableClassChooser::scrollToSelectedClass()
{
    // Set before the checks and cleared only once they pass, so a call that comes too early is
    // remembered and carried out by the table's layout.
    m_needsScrollToSelectedClass = true;
    if (!isViewLoaded() || !m_variableClass)
        return;
    TableView& table = tableView();
    EdgeInsets inset = table.adjustedContentInset();
    double visible = table.bounds().size.height - inset.top - inset.bottom;
    if (visible <= 0)
        return;
    m_needsScrollToSelectedClass = false;
    auto found = std::find(m_classes.begin(), m_classes.end(), m_variableClass->elementClass());
    // The class has no row of its own, so the list goes to its top instead.
    if (found == m_classes.end()) {
        table.setContentOffset(table.minimumContentOffset(), true);
        return;
    }
    // The chosen class's row in the middle of what the head and the bars leave visible.
    Rect row = table.rectForRowAtIndexPath({ 0, static_cast<size_t>(found - m_classes.begin()) });
    // For a height of 360 with insets 60 and 0, 300 is visible. A row at 440 that is 40 high has
    // its middle at 460, so the offset is 460 - 60 - 150 = 250, which shows that middle at 210,
    // halfway between 60 and 360.
    table.setContentOffset({ table.contentOffset().x, row.origin.y + row.size.height / 2 - inset.top - visible / 2 }, true);
}

void KPVariableClassChooser::collectionTypeChanged(SegmentedControl& segments)
{
    m_variableClass->setCollectionClass(collectionClassOfSegment(segments.selectedSegmentIndex()));
    // The icon of every row depends on the collection class, so all of them are redrawn, not just
    // the head.
    reload();
}

RefPtr<TableViewCell> KPVariableClassChooser::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    const ClassInfo* info = m_classes[path.row];
    // Marks the class handed in, not the current pick, so the coloured label stays on the same row
    // while the choice changes.
    bool isDefault = m_defaultVariableClass && m_defaultVariableClass->elementClass() == info;
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    cell->textLabel().setText(KPVariableClass::variableClassName(info));
    cell->textLabel().setTextColor(isDefault ? table.tintColor() : SystemColors::label(style));
    // Under a collection badge the icon is drawn plain, else in the view's tint.
    RefPtr<Color> tint = m_variableClass->collectionClass()
        ? (style == InterfaceStyle::Dark ? SystemColors::white() : SystemColors::black())
        : table.tintColor();
    cell->imageView().setImage(KPAction::iconForVariableClass(info, m_variableClass->collectionClass(), tint.get()));
    // Reused cells keep their button, so one is made only for a cell that has none.
    if (!cell->accessoryView())
        cell->setAccessoryView(KPAccessoryButton::helpButton(*cell->tintColor()));
    return cell;
}

void KPVariableClassChooser::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    // Stored before done, because the delegate is handed the chooser and reads the choice from it.
    m_variableClass->setElementClass(m_classes[path.row]);
    table.reloadRowsAtIndexPaths({ path });
    table.deselectRowAtIndexPath(path, false);
    done();
}

void KPVariableClassChooser::accessoryButtonTappedForRowWithIndexPath(TableView& table, IndexPath path)
{
    // Asking for help also makes this row's class the current choice, so that the page is about
    // it, but the chooser stays open.
    m_variableClass->setElementClass(m_classes[path.row]);
    table.reloadData();
    showHelpForVariableClass(m_variableClass.get(), false);
}

void KPVariableClassChooser::showHelpForCollectionVariableClass()
{
    showHelpForVariableClass(m_variableClass.get(), true);
}

// The page is opened through the variable keyboard, so without one there is no help and the result
// is null. With container true the question is about the collection rather than its element class.
RefPtr<KPWebViewController> KPVariableClassChooser::showHelpForVariableClass(const KPVariableClass* variableClass, bool container)
{
    if (!m_variableKeyboard)
        return nullptr;
    RefPtr<KPWebViewController> page = m_variableKeyboard->showHelpForVariable(container, variableClass, this);
    if (page)
        page->setToolbarHidden(true);
    return page;
}

void KPVariableClassChooser::done()
{
    finish(true);
}

void KPVariableClassChooser::cancel()
{
    finish(false);
}

// The chooser holds itself until the completion has run, since dismissing may drop the last other
// reference. Inside a navigation controller that controller is dismissed instead. The delegate
// must look at finished, as a cancelled chooser can still hold a changed class.
void KPVariableClassChooser::finish(bool finished)
{
    RefPtr<KPVariableClassChooser> protect(this);
    RefPtr<ViewController> shown = navigationController();
    (shown ? *shown : static_cast<ViewController&>(*this)).dismissViewController(true, [protect, finished] {
        if (KPVariableClassChooserDelegate* delegate = protect->variableClassChooserDelegate())
            delegate->variableClassChooser(*protect, finished);
    });
}

RefPtr<KPVariableClass> KPVariableClassChooser::defaultVariableClass() const
{
    return m_defaultVariableClass;
}

// Hands out the working object itself, so later taps in the chooser show through it.
RefPtr<KPVariableClass> KPVariableClassChooser::variableClass() const
{
    return m_variableClass;
}

RefPtr<KPVariableKeyboard> KPVariableClassChooser::variableKeyboard() const
{
    return m_variableKeyboard;
}
