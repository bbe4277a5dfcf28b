// Reads arbitrary bytes as an XML property list. Whatever reads and can be written must read back,
// and write again to the same text.
#include "serialization/XMLPropertyListReader.h"
#include "serialization/XMLPropertyListWriter.h"
#include "xml/XMLModule.h"
#include <cstdint>
#include <cstdlib>

using namespace Orvex;

extern "C" const XMLModule* orvexXMLModule();

// The parser is compiled in rather than loaded; a reader that cannot reach it would fuzz nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ModuleLoader::install(XMLModule::description, orvexXMLModule());
    if (XMLPropertyListReader::read(std::string_view("<plist><true/></plist>")).isNil())
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    SerializationError error;
    Value value = XMLPropertyListReader::read(input, &error);
    if (value.isNil()) {
        if (error.message.isEmpty())
            abort();
        return 0;
    }
    // Text read from XML may hold characters the writer refuses (XML 1.1-only characters never
    // parse, so this is rare); anything written must survive.
    auto text = XMLPropertyListWriter::write(value, &error);
    if (!text)
        return 0;
    Value back = XMLPropertyListReader::read(*text, &error);
    if (back.isNil())
        abort();
    auto again = XMLPropertyListWriter::write(back);
    if (!again || *again != *text)
        abort();
    return 0;
}
