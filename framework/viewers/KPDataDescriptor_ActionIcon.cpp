/*
 * Presents icons and runs the icon editor for them. createData and editData first set
 * m_editedIndex and m_actionIcon, then pass this presenter to the editor as both icon holder and
 * delegate. actionIconEditorFinished later reads those two fields to decide between reporting a
 * created and an edited icon.
 */
#include "viewers/KPDataDescriptor_ActionIcon.h"

#include "viewers/KPActionIconEditor.h"
#include "model/KPAppActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/NavigationController.h"
#include "runtime/Format.h"
#include "fs/PathText.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ActionIcon)

const ClassInfo& KPDataDescriptor_ActionIcon::dataClass() const
{
    return KPActionIcon::staticClass();
}

String KPDataDescriptor_ActionIcon::titleForData(const Value& value)
{
    if (auto* glyph = value.as<KPCustomActionIcon>()) {
        String name = PathText::deletingPathExtension(glyph->fileName());
        // Drops the extension and the part up to the dash: "12-star.png" is titled "star", while
        // "star.png" has no dash and stays "star".
        int32_t dash = name.find(u'-');
        return dash >= 0 ? name.substring(dash + 1) : name;
    }
    if (auto* app = value.as<KPAppActionIcon>())
        return app->displayName();
    return {};
}

String KPDataDescriptor_ActionIcon::subTitleForData(const Value& value)
{
    auto* glyph = value.as<KPCustomActionIcon>();
    if (!glyph)
        return {};
    RefPtr<Color> foreground = glyph->foregroundColor();
    RefPtr<Color> background = glyph->backgroundColor();
    return format("%@, %@", { foreground ? UIColorExtended::hexString(*foreground) : String("Auto"),
                                background ? UIColorExtended::hexString(*background) : String("Clear") });
}

RefPtr<KPActionIcon> KPDataDescriptor_ActionIcon::actionIconForData(const Value& value)
{
    return value.asRef<KPActionIcon>();
}

void KPDataDescriptor_ActionIcon::createData(ViewController* parent)
{
    // Both fields are reset before the editor opens, or an icon left from an earlier edit would be
    // reported as edited.
    m_editedIndex = -1;
    m_actionIcon = nullptr;
    KPActionIconEditor::execute(parent, this, this, false);
}

void KPDataDescriptor_ActionIcon::editData(const Value& value, uint64_t index, ViewController* parent)
{
    m_editedIndex = static_cast<int64_t>(index);
    m_actionIcon = value.asRef<KPActionIcon>();
    KPActionIconEditor::execute(parent, this, this, true);
}

void KPDataDescriptor_ActionIcon::actionIconEditorFinished(KPActionIconEditor& editor, bool saved)
{
    if (!saved)
        return;
    // Index 0 is a valid edit position, hence the test against zero inclusive.
    if (m_editedIndex >= 0) {
        reportEdited(Value(m_actionIcon), static_cast<uint64_t>(m_editedIndex), true);
        return;
    }
    // The icon is copied to a local because the report waits for the dismissal, and m_actionIcon
    // may be replaced meanwhile; the captured self keeps the presenter alive until then.
    RefPtr<KPActionIcon> made = m_actionIcon;
    RefPtr<ViewController> presented = editor.navigationController() ? RefPtr<ViewController>(editor.navigationController()) : RefPtr<ViewController>(&editor);
    presented->dismissViewController(true, [self = RefPtr(this), made] { self->reportCreated(Value(made)); });
}
