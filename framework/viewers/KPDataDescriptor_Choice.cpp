/*
 * Presents choices and handles the choice editor's result. createData marks a fresh choice as new
 * and goes through editData, which keeps it in m_editedChoice and opens the editor.
 * choiceEditorFinished then uses the new mark to pick its path: a new choice is reported as
 * created, an existing one gets the editor's values copied in and is reported with its place in
 * the delegate's list.
 */
#include "viewers/KPDataDescriptor_Choice.h"

#include "viewers/KPValueEditorScreens.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "utilities/KPChoice.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Choice)

KPDataDescriptor_Choice::KPDataDescriptor_Choice() = default;
KPDataDescriptor_Choice::~KPDataDescriptor_Choice() = default;

RefPtr<Array> KPDataDescriptor_Choice::listChoices() const
{
    auto* delegate = this->delegate();
    return delegate ? delegate->listData() : nullptr;
}

const ClassInfo& KPDataDescriptor_Choice::dataClass() const
{
    return KPChoice::staticClass();
}

String KPDataDescriptor_Choice::titleForData(const Value& value)
{
    auto* choice = value.as<KPChoice>();
    return choice ? choice->displayName() : String();
}

String KPDataDescriptor_Choice::subTitleForData(const Value& value)
{
    auto* choice = value.as<KPChoice>();
    return choice && choice->value() ? choice->value().description() : String();
}

RefPtr<KPActionIcon> KPDataDescriptor_Choice::actionIconForData(const Value& value)
{
    auto* choice = value.as<KPChoice>();
    return choice ? choice->actionIcon() : nullptr;
}

void KPDataDescriptor_Choice::createData(ViewController* parent)
{
    auto choice = make<KPChoice>();
    choice->setIsNew(true);
    // The index is ignored by editData; an edited choice's position is searched for when the
    // editor finishes.
    editData(Value(choice), 0, parent);
}

void KPDataDescriptor_Choice::editData(const Value& value, uint64_t, ViewController* parent)
{
    m_editedChoice = value.asRef<KPChoice>();
    if (m_editedChoice)
        KPValueEditorScreens::current()->editChoice(*this, *m_editedChoice, -1, parent);
}

void KPDataDescriptor_Choice::choiceEditorFinished(KPChoice& choice, bool success)
{
    if (!success)
        return;
    RefPtr<Array> list = listChoices();
    // Runs before the copying below: an edited choice in the list loses its mark here too and
    // regains it from setIsDefault, which relies on the editor's choice being a separate object.
    if (choice.isDefault() && list) {
        for (const Value& element : list->items()) {
            if (auto* other = element.as<KPChoice>())
                other->setIsDefault(false);
        }
    }
    if (choice.isNew()) {
        choice.setIsNew(false);
        reportCreated(Value(&choice));
        return;
    }
    if (!m_editedChoice)
        return;
    // The values are copied into the held object, so a list that contains it shows the edit
    // without replacing an element.
    m_editedChoice->setName(choice.name());
    m_editedChoice->setValue(choice.value());
    m_editedChoice->setActionIcon(choice.actionIcon());
    m_editedChoice->setIsDefault(choice.isDefault());
    m_editedChoice->setIsNew(false);
    // The edited choice itself, found by identity: another choice may compare equal to it.
    int64_t position = -1;
    for (size_t index = 0; list && index < list->count() && position < 0; ++index) {
        if (list->at(index).object() == m_editedChoice.get())
            position = static_cast<int64_t>(index);
    }
    // Equality is only the fallback. With equal choices at 0 and 1 and the second one edited,
    // identity gives 1 where an equality search could stop at 0. If both searches fail,
    // KPDataIndexNotFound is reported.
    if (position < 0 && list)
        position = list->indexOf(Value(m_editedChoice));
    reportEdited(Value(m_editedChoice), position < 0 ? KPDataIndexNotFound : static_cast<uint64_t>(position), true);
}
