/*
 * Shows values as one line of text and opens the text screen to view, edit or create them. Viewing
 * and editing share one editData overload that differs by its readOnly flag, and the screens
 * report back to textViewControllerFinished. Subclasses can change how the text becomes a value
 * and whether the delegate is told of an editor.
 */
#include "viewers/KPDataDescriptor_Text.h"

#include "viewers/KPTextViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Text)

void KPDataDescriptor_Text::initWithDataType(int64_t type)
{
    KPDataDescriptor::initWithDataType(type);
    setDataDescriptorTypeName("Text");
}

const ClassInfo& KPDataDescriptor_Text::dataClass() const
{
    return *ClassInfo::named("NSString");
}

String KPDataDescriptor_Text::titleForData(const Value& value)
{
    // Line breaks become a visible "\n" before trimming, so the title stays on one line and a
    // break at the end still shows.
    return NSStringExtended::trimSpacesAndTabs(value.description().replaceAll("\n", "\\n"));
}

RefPtr<Image> KPDataDescriptor_Text::thumbnailForData(const Value&)
{
    return KPBundleImage::named("notepad");
}

void KPDataDescriptor_Text::editData(const Value& value, ViewController* parent, bool readOnly)
{
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(readOnly);
    screen->setDelegate(this);
    screen->setText(value.description());
    screen->setTitle(format("%@ %@", { String(readOnly ? "View" : "Edit"), dataDescriptorTypeName() }));
    // The delegate gets the screen before it is presented, and only for real edits, not for views.
    if (!readOnly && announcesEditors()) {
        if (auto* delegate = this->delegate())
            delegate->dataDescriptorEditWillStart(*this, value, *screen);
    }
    presentViewController(screen, parent);
}

void KPDataDescriptor_Text::editData(const Value& value, uint64_t index, ViewController* parent)
{
    // Stored for textViewControllerFinished; a preview leaves it alone.
    m_dataIndex = index;
    editData(value, parent, false);
}

void KPDataDescriptor_Text::previewData(const Value& value, const String&, ViewController* parent)
{
    editData(value, parent, true);
}

void KPDataDescriptor_Text::createData(ViewController* parent)
{
    auto screen = KPTextViewController::newInstance();
    screen->setDelegate(this);
    // The finish handler relies on this flag to report a creation and not an edit at an old index.
    screen->setIsNew(true);
    screen->setTitle(format("New %@", { dataDescriptorTypeName() }));
    if (announcesEditors()) {
        if (auto* delegate = this->delegate())
            delegate->dataDescriptorEditWillStart(*this, Value(), *screen);
    }
    presentViewController(screen, parent);
}

void KPDataDescriptor_Text::textViewControllerFinished(KPTextViewController& screen, bool saved)
{
    // Previews use the same delegate, so a read-only screen must be turned away here even if it
    // reports a save.
    if (!saved || screen.readOnly())
        return;
    // Overridable: the number descriptor parses the text at this point.
    Value value = valueForText(screen.text());
    if (screen.isNew())
        reportCreated(value);
    else
        reportEdited(value, m_dataIndex, true);
}
