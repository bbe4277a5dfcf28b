/*
 * Lists names in a popover and puts the chosen one into the text through the variable keyboard.
 * present() filters the names and fills in the popup before showing it. A tap on a row goes to
 * done(path), which dismisses first and inserts afterwards. A tap on a help button records the row
 * in m_indexPath and opens help, and the done button of the help page then finishes with that
 * recorded row. Whether m_dataType is set decides if the rows count as properties of a class or as
 * variables, for the icons and for the help alike.
 */
#include "forms/KPVariablesPopupViewController.h"

#include "engine/KPActionContext.h"
#include "engine/KPUtilityStoryboard.h"
#include "forms/KPAccessoryButton.h"
#include "forms/KPKeyboardPopover.h"
#include "forms/KPVariableKeyboard.h"
#include "forms/KPVariablesPopupChooseHelpViewController.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "services/KPHelpSupport.h"
#include "services/KPWebViewController.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "ui/TableViewCell.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPVariablesPopupViewController)

KPVariablesPopupViewController::KPVariablesPopupViewController() = default;
KPVariablesPopupViewController::~KPVariablesPopupViewController() = default;

RefPtr<KPVariablesPopupViewController> KPVariablesPopupViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPVariablesPopupViewController>();
}

std::vector<String> KPVariablesPopupViewController::variablesOfScope(const String& prefix, const std::vector<String>& variables)
{
    // The names keep their order, and repeated names stay repeated.
    std::vector<String> inScope;
    for (auto& name : variables) {
        if (KPActionContext::prefixForVariable(name) == prefix)
            inScope.push_back(name);
    }
    return inScope;
}

Size KPVariablesPopupViewController::contentSizeForRows(size_t rows)
{
    // Three rows, for example, give 44 * 3 - 1 = 131 points of height.
    return { width, rowHeight * static_cast<double>(rows) - 1 };
}

Rect KPVariablesPopupViewController::popoverSourceRect(Rect sourceRect, Rect bounds)
{
    double right = bounds.origin.x + bounds.size.width;
    // Only x changes. A key 40 wide at x 300, in bounds that end at 320, would reach 340, so it
    // moves to x 280; one that ends at 320 or before stays put.
    if (sourceRect.origin.x + sourceRect.size.width > right)
        sourceRect.origin.x = right - sourceRect.size.width;
    return sourceRect;
}

RefPtr<KPVariablesPopupViewController> KPVariablesPopupViewController::present(ViewController& presenter, const String& prefix,
    const std::vector<String>& variables, RefPtr<KPVariableClass> variableClass, const String& title, KPVariableKeyboard& keyboard,
    View& sourceView, Rect sourceRect, PopoverPresentationControllerDelegate* delegate)
{
    auto popup = newInstance();
    // The description of the class wins over the given title unless it is null.
    popup->setTitle(variableClass && !variableClass->description().isNull() ? variableClass->description() : title);
    popup->setVariableKeyboard(&keyboard);
    popup->setDataType(variableClass);
    // The scope filter applies to property lists too. It has to run before the size is set,
    // because the height follows the names that are left: of ten names with three in scope, three
    // count.
    popup->setVariables(variablesOfScope(prefix, variables));
    popup->setPreferredContentSize(contentSizeForRows(popup->variables().size()));
    Rect source = popoverSourceRect(sourceRect, presenter.view()->bounds());
    if (!KPKeyboardPopover::present(presenter, popup, sourceView, source, delegate))
        return nullptr;
    return popup;
}

void KPVariablesPopupViewController::setVariables(std::vector<String> variables)
{
    m_variables = std::move(variables);
    // Before the view is loaded storing the names is enough, as the table asks for its rows later.
    if (isViewLoaded())
        tableView().reloadData();
}

void KPVariablesPopupViewController::setVariableKeyboard(RefPtr<KPVariableKeyboard> keyboard)
{
    m_variableKeyboard = std::move(keyboard);
}

void KPVariablesPopupViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    TableView& table = tableView();
    table.setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    table.setRowHeight(rowHeight);
    table.registerCell(cellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Default, String(cellIdentifier)); });
    table.setDataSource(this);
    table.setDelegate(this);
    // The button belongs to this controller's own navigation item, so a strong capture would form
    // a cycle and the popup would never be freed.
    WeakPtr<KPVariablesPopupViewController> weak(this);
    navigationItem().setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, [weak](BarButtonItem&) {
        if (auto popup = weak.strongRef())
            popup->close();
    }));
}

void KPVariablesPopupViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // Runs each time the list comes back into view, so the toolbar is hidden again after a pushed
    // page is popped.
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setToolbarHidden(true);
}

void KPVariablesPopupViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    if (!isViewLoaded())
        return;
    // The colour is picked for one interface style, so it has to be set again when the style
    // changes. The reload does the same for the tinted icons.
    tableView().setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    tableView().reloadData();
}

RefPtr<TableViewCell> KPVariablesPopupViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    const String& name = m_variables[path.row];
    cell->textLabel().setText(name);
    RefPtr<Color> tint = KPVariableKeyboard::iconTintColor();
    RefPtr<Image> icon;
    // A property's icon comes from its type within m_dataType, a variable's from the keyboard. A
    // property whose class is not found, or a variable without a keyboard, has none.
    if (m_dataType) {
        if (RefPtr<KPVariableClass> type = KPAction::propertyClass(name, m_dataType.get()))
            icon = KPAction::iconForVariableType(*type, tint.get());
    } else if (m_variableKeyboard) {
        icon = m_variableKeyboard->iconForVariable(name, *tint);
    }
    // A null icon is set as well, to clear what a reused cell showed before.
    cell->imageView().setImage(icon);
    // The button depends on the tint alone and not on the row, so a reused cell can keep the one
    // it has.
    if (!cell->accessoryView())
        cell->setAccessoryView(KPAccessoryButton::helpButton(*cell->tintColor()));
    return cell;
}

void KPVariablesPopupViewController::didSelectRowAtIndexPath(TableView&, IndexPath path)
{
    done(path);
}

void KPVariablesPopupViewController::accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath path)
{
    if (path.row >= m_variables.size())
        return;
    // Recorded before help opens, since done() reads it when the help page is finished.
    m_indexPath = path;
    if (m_dataType)
        showHelpForProperty(m_variables[path.row]);
    else
        showHelpForVariable(m_variables[path.row]);
}

void KPVariablesPopupViewController::close()
{
    // Inside a navigation controller, that controller is what was presented, so it is the one to
    // dismiss; this screen stands in when there is none.
    RefPtr<ViewController> shown = navigationController();
    (shown ? *shown : static_cast<ViewController&>(*this)).dismissViewController(true);
}

void KPVariablesPopupViewController::done()
{
    // If no help button was tapped there is no row to finish with, and the popup closes as with
    // cancel.
    if (m_indexPath)
        done(*m_indexPath);
    else
        close();
}

void KPVariablesPopupViewController::done(IndexPath path)
{
    // Checked again because a recorded path can be older than the current names: row 5 of a list
    // that now has three names is ignored, and the popup stays open.
    if (path.row >= m_variables.size())
        return;
    // Name and keyboard are copied for the completion block, which runs after the dismissal and
    // may outlive this popup. It must not capture this.
    String name = m_variables[path.row];
    RefPtr<KPVariableKeyboard> keyboard = m_variableKeyboard;
    RefPtr<ViewController> shown = navigationController();
    (shown ? *shown : static_cast<ViewController&>(*this)).dismissViewController(true, [keyboard, name] {
        if (keyboard)
            keyboard->setTextComponentText(name, false);
    });
}

// Chooses the help by type. A collection with a specific element class opens the chooser, any
// other collection goes straight to the collection's help, and everything else, an unknown type
// included, asks with container false.
void KPVariablesPopupViewController::showHelpForVariable(const String& name)
{
    RefPtr<KPVariableClass> type = m_variableKeyboard ? m_variableKeyboard->variableType(name) : nullptr;
    if (type && type->collectionClass()) {
        // Object as the element class says nothing about the elements, so there would be no second
        // topic to choose.
        if (type->elementClass() && type->elementClass() != &Object::staticClass()) {
            // The chooser can only be pushed; without a navigation controller nothing opens.
            if (RefPtr<NavigationController> navigation = navigationController())
                navigation->pushViewController(KPVariablesPopupChooseHelpViewController::newInstanceForVariable(name, type, this), true);
            return;
        }
        showHelpForVariable(name, type.get(), true);
        return;
    }
    showHelpForVariable(name, type.get(), false);
}

// Also called by the chooser screen with the user's answer. The name plays no part: type and
// container select the page.
RefPtr<KPWebViewController> KPVariablesPopupViewController::showHelpForVariable(const String&, const KPVariableClass* type, bool container)
{
    if (!m_variableKeyboard)
        return nullptr;
    RefPtr<KPWebViewController> page = m_variableKeyboard->showHelpForVariable(container, type, this);
    if (page)
        dressHelpPage(*page);
    return page;
}

RefPtr<KPWebViewController> KPVariablesPopupViewController::showHelpForProperty(const String& name)
{
    if (!m_variableKeyboard || !m_dataType)
        return nullptr;
    const ClassInfo* info = m_dataType->variableClass();
    // Without class information the page name is null, and the keyboard is still asked.
    String page = info ? KPHelpSupport::helpFileForType(info->name()) : String();
    RefPtr<KPWebViewController> shown = m_variableKeyboard->showHelpForProperty(page, name, this, false);
    if (shown)
        dressHelpPage(*shown);
    return shown;
}

void KPVariablesPopupViewController::dressHelpPage(KPWebViewController& page)
{
    page.setToolbarHidden(true);
    // Captured weakly, so a help page does not keep the popup alive; once the popup is gone the
    // button does nothing.
    WeakPtr<KPVariablesPopupViewController> weak(this);
    page.navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [weak](BarButtonItem&) {
        if (auto popup = weak.strongRef())
            popup->done();
    }));
}

RefPtr<KPVariableKeyboard> KPVariablesPopupViewController::variableKeyboard() const
{
    return m_variableKeyboard;
}

RefPtr<KPVariableClass> KPVariablesPopupViewController::dataType() const
{
    return m_dataType;
}

// Unlike setVariables this does not reload the table, so set it before the rows are built, as
// present() does.
void KPVariablesPopupViewController::setDataType(RefPtr<KPVariableClass> type)
{
    m_dataType = std::move(type);
}
