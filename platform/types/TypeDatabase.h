#pragma once

#include "runtime/String.h"
#include <memory>
#include <string>
#include <vector>

namespace Orvex {

// Uniform type identifiers and their file extensions and MIME types: a table of the identifiers the
// system uses, with the system's mime.types for everything else. An extension or MIME type that no
// identifier claims gets a dynamic identifier ("dyn.a..."), from which its tags can be read back,
// as the platform does. Identifiers compare without regard to case; so do extensions and MIME types.
// Immutable once made, so any thread may ask.
class TypeDatabase final {
public:
    static constexpr const char* systemMimeTypesPath = "/etc/mime.types";

    // The process's database, reading the system's mime.types when it is there.
    static const TypeDatabase& shared();
    // A database over the given mime.types file (an empty path or a missing file: the table alone).
    explicit TypeDatabase(const std::string& mimeTypesPath);
    ~TypeDatabase();
    TypeDatabase(const TypeDatabase&) = delete;
    TypeDatabase& operator=(const TypeDatabase&) = delete;

    // The preferred tag of an identifier, or null when it has none.
    String preferredFilenameExtension(const String& identifier) const;
    String preferredMIMEType(const String& identifier) const;
    std::vector<String> filenameExtensions(const String& identifier) const;
    std::vector<String> mimeTypes(const String& identifier) const;

    // The identifier for a tag: a declared one, else a dynamic one (null only for a null tag).
    String identifierForFilenameExtension(const String& extension) const;
    String identifierForMIMEType(const String& mimeType) const;

    // True when the identifier is the other one or descends from it (public.jpeg conforms to
    // public.image, public.data and public.item). Dynamic identifiers conform to public.data.
    bool conformsTo(const String& identifier, const String& conformsToIdentifier) const;
    bool isDeclared(const String& identifier) const;
    static bool isDynamic(const String& identifier);

private:
    struct Tables;
    std::unique_ptr<Tables> m_tables;
};

} // namespace Orvex
