#include "viewers/KPListEditorCell.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPListEditorCell)

KPListEditorCell::KPListEditorCell(Style style, const String& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier)
{
}

KPListEditorCell::~KPListEditorCell() = default;

void KPListEditorCell::setDisclosureButtonImage(RefPtr<Image> image)
{
    m_disclosureButtonImage = std::move(image);
}
