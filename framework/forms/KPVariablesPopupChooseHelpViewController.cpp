/*
 * Asks which part of a collection variable the user wants help on, and hands the answer back to
 * the variables popup. The popup creates this screen with the variable's name, its class and
 * itself, then pushes it on its navigation stack. The two rows take their titles and icons from
 * the class, and a tap calls the popup's showHelpForVariable with the row turned into a flag. The
 * popup is held weakly, so this screen does not keep it alive.
 */
#include "forms/KPVariablesPopupChooseHelpViewController.h"

#include "engine/KPUtilityStoryboard.h"
#include "forms/KPVariablesPopupViewController.h"
#include "forms/KPVariableKeyboard.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "utilities/UIImageExtended.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "services/KPWebViewController.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPVariablesPopupChooseHelpViewController)

KPVariablesPopupChooseHelpViewController::KPVariablesPopupChooseHelpViewController() = default;
KPVariablesPopupChooseHelpViewController::~KPVariablesPopupChooseHelpViewController() = default;

RefPtr<KPVariablesPopupChooseHelpViewController> KPVariablesPopupChooseHelpViewController::newInstanceForVariable(
    const String& variable, RefPtr<KPVariableClass> type, KPVariablesPopupViewController* parent)
{
    auto screen = KPUtilityStoryboard::instantiate<KPVariablesPopupChooseHelpViewController>();
    screen->m_variable = variable;
    screen->m_variableType = std::move(type);
    screen->m_popup = parent;
    return screen;
}

void KPVariablesPopupChooseHelpViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // Registered ahead of the first dequeue: cellForRowAtIndexPath uses the cell it gets without a
    // null check.
    tableView().registerCell(cellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Default, String(cellIdentifier)); });
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPVariablesPopupChooseHelpViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    // Icons are tinted while a cell is configured, so a new appearance reaches them only when the
    // cells are asked for again.
    if (isViewLoaded())
        tableView().reloadData();
}

RefPtr<TableViewCell> KPVariablesPopupChooseHelpViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    bool collection = path.row == 0;
    // Without a class both rows get a null title, and only row 0 still has an icon.
    cell->textLabel().setText(m_variableType ? (collection ? m_variableType->collectionClassTitle() : m_variableType->elementClassTitle()) : String());
    RefPtr<Color> tint = KPVariableKeyboard::iconTintColor();
    RefPtr<Image> image;
    if (collection) {
        if (RefPtr<Image> box = KPBundleImage::named("box"))
            image = UIImageExtended::imageWithTintColor(*box, *tint);
    } else if (m_variableType) {
        image = KPAction::iconForVariableClass(m_variableType->elementClass(), nullptr, tint.get());
    }
    // Set even when null, or a reused cell would keep the icon of its former row.
    cell->imageView().setImage(image);
    return cell;
}

void KPVariablesPopupChooseHelpViewController::didSelectRowAtIndexPath(TableView&, IndexPath path)
{
    // Row 0 passes true for the collection. If the popup is already gone, the tap does nothing.
    if (RefPtr<KPVariablesPopupViewController> popup = variablesPopupViewController())
        popup->showHelpForVariable(m_variable, m_variableType.get(), path.row == 0);
}

RefPtr<KPVariableClass> KPVariablesPopupChooseHelpViewController::variableType() const
{
    return m_variableType;
}

RefPtr<KPVariablesPopupViewController> KPVariablesPopupChooseHelpViewController::variablesPopupViewController() const
{
    return m_popup.strongRef();
}
