/*
 * Lists recipient groups and runs them through the group editor. Creating, editing and previewing
 * all open the same editor, with this descriptor passed along to receive the outcome. That outcome
 * arrives in groupEditorFinished, which tells new groups from edited ones by their identifier and
 * reports them to the client.
 */
#include "viewers/KPDataDescriptor_Group.h"

#include "viewers/KPValueEditorScreens.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "services/KPUtils.h"
#include "utilities/KPGroup.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Group)

const ClassInfo& KPDataDescriptor_Group::dataClass() const
{
    return KPGroup::staticClass();
}

String KPDataDescriptor_Group::titleForData(const Value& value)
{
    auto* group = value.as<KPGroup>();
    return group ? group->name() : String();
}

String KPDataDescriptor_Group::subTitleForData(const Value& value)
{
    auto* group = value.as<KPGroup>();
    return group ? group->recipientNames() : String();
}

RefPtr<Image> KPDataDescriptor_Group::thumbnailForData(const Value&)
{
    return KPBundleImage::named(dataType() == 4 || dataType() == 5 ? "users" : "filing-cabinet");
}

void KPDataDescriptor_Group::createData(ViewController* parent)
{
    // The new group gets no identifier here; that absence is what later marks it as created.
    auto group = make<KPGroup>();
    group->setType(dataType());
    KPValueEditorScreens::current()->editGroup(*this, *group, false, parent);
}

void KPDataDescriptor_Group::editData(const Value& value, uint64_t index, ViewController* parent)
{
    // Kept until the editor finishes, because its report carries the group but not its position.
    m_editedIndex = index;
    if (auto* group = value.as<KPGroup>())
        KPValueEditorScreens::current()->editGroup(*this, *group, false, parent);
}

void KPDataDescriptor_Group::previewData(const Value& value, const String&, ViewController* parent)
{
    if (auto* group = value.as<KPGroup>())
        KPValueEditorScreens::current()->editGroup(*this, *group, true, parent);
}

void KPDataDescriptor_Group::groupEditorFinished(KPGroup& group, bool success)
{
    if (!success)
        return;
    group.setType(dataType());
    if (!group.uid().isEmpty()) {
        reportEdited(Value(&group), m_editedIndex, true);
        return;
    }
    // The identifier is set before the report, so the client receives a group that counts as
    // existing the next time it is edited.
    group.setUid(KPUtils::nextUIDAsString());
    reportCreated(Value(&group));
}
