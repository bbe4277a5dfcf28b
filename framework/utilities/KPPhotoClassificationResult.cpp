/*
 * Keeps a classifier's labels and confidences and derives the top entries and a printable summary
 * from them. All of this happens in the constructor, so the getters only return fields; the top
 * values and the summary do not follow later changes to the arrays.
 */
#include "utilities/KPPhotoClassificationResult.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPPhotoClassificationResult,
    b.property<&KPPhotoClassificationResult::labels>("labels");
    b.property<&KPPhotoClassificationResult::confidences>("confidences");
    b.property<&KPPhotoClassificationResult::topLabel>("topLabel", "@\"NSString\"");
    b.property<&KPPhotoClassificationResult::topConfidence>("topConfidence", "@\"NSNumber\""))
// clang-format on

KPPhotoClassificationResult::KPPhotoClassificationResult(RefPtr<Array> labels, RefPtr<Array> confidences)
    : m_labels(std::move(labels))
    , m_confidences(std::move(confidences))
{
    // The body must use the members, because the parameters were moved from in the initialiser
    // list.
    if (m_labels)
        m_topLabel = m_labels->first();
    if (m_confidences)
        m_topConfidence = m_confidences->first();
    StringBuilder text;
    // Labels decide the number of lines: "cat" and "dog" with the single confidence 0.9 give
    // "(0.900000) cat" and "(0.000000) dog".
    size_t count = m_labels ? m_labels->count() : 0;
    for (size_t index = 0; index < count; ++index) {
        if (index)
            text.append(u"\n");
        // A missing confidence reads as 0 rather than running off the end.
        Value confidence = m_confidences ? m_confidences->at(index) : Value();
        text.append(format("(%f) %@", { confidence.doubleValue(), m_labels->at(index) }));
    }
    m_description = text.toString();
}

RefPtr<KPPhotoClassificationResult> KPPhotoClassificationResult::resultWithLabels(
    RefPtr<Array> labels, RefPtr<Array> confidences)
{
    return make<KPPhotoClassificationResult>(std::move(labels), std::move(confidences));
}
