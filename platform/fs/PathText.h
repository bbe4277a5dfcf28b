#pragma once

#include "runtime/String.h"
#include <vector>

namespace Orvex {

// The platform's path operations on texts: components are separated by "/", the extension is what
// follows the last "." of the last component (a leading dot starts no extension). Nothing touches the
// file system.
namespace PathText {

// The last component, trailing slashes ignored ("/a/b/" gives "b", "/" gives "/").
String lastPathComponent(const String& path);
// The path less its last component and the slash before it ("a/b" gives "a", "b" gives "").
String deletingLastPathComponent(const String& path);
// The extension without its dot, empty when there is none.
String pathExtension(const String& path);
String deletingPathExtension(const String& path);
// The path with "." and the extension appended (an empty extension appends nothing).
String appendingPathExtension(const String& path, const String& extension);
// The non-empty components; a leading "/" is a component of its own, as the platform gives it.
std::vector<String> pathComponents(const String& path);

} // namespace PathText
} // namespace Orvex
