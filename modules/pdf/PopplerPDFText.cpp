// The PDF module: the one place that speaks to poppler (text/PDFModule.h).
#include "runtime/Data.h"
#include "text/PDFModule.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

namespace Orvex {

namespace {

// The reader reports damaged documents on standard error by default; a failure here is an answer.
void quietErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

String textOfDocument(const Data& data)
{
    if (data.length() == 0 || data.length() > static_cast<size_t>(INT32_MAX))
        return {};
    quietErrors();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(data.bytes()), static_cast<int>(data.length())));
    if (!document || document->is_locked())
        return {};
    std::string text;
    for (int index = 0; index < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page)
            continue;
        poppler::byte_array bytes = page->text().to_utf8();
        if (index > 0)
            text += '\n';
        text.append(bytes.data(), bytes.size());
    }
    return String(text);
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::PDFModule* orvexPDFModule()
{
    static const Orvex::PDFModule module { Orvex::PDFModule::description.version, Orvex::textOfDocument };
    return &module;
}
