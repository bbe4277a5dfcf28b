#pragma once

#include "runtime/String.h"

namespace Orvex {

// Where the system keeps its files. Everything lives under one data root:
//
//   <root>/Containers/<group>/              the app-group containers, shared by every executable
//   <root>/Preferences/<suite>.sqlite       the app-group defaults suites, shared likewise
//   <root>/Applications/<executable>/       each executable's own area: its "Documents" folder and
//                                           its standard defaults ("Preferences.sqlite")
//
// The environment is read on every call, so a test can point ORVEX_HOME elsewhere at any time.
namespace Paths {

// $ORVEX_HOME, else $XDG_DATA_HOME/orvex, else ~/.local/share/orvex.
String dataRoot();

// The name of the running executable (the last component of the name it was started under), which
// keys its documents folder and standard defaults.
String executableName();

// The container of an app group such as "group.61lanterns.orvex.sharedData", made when missing.
// Null for a name that is not a plain file name (empty, ".", "..", or holding a "/").
String containerForGroup(const String& groupName);
// Its path alone, nothing made.
String containerPathForGroup(const String& groupName);

// The folder of the shared defaults suites.
String preferencesFolder();

// The executable's own area under the data root.
String applicationFolder();

// The executable's documents folder, made when missing. Not shared between executables.
String documentsFolder();
// Its path alone, for callers that only look: nothing is made.
String documentsFolderPath();

// The framework's bundle resources: $ORVEX_RESOURCES, else share/orvex/resources beside the folder
// of the installed library (or of the executable that links the platform layer statically).
String resourcesFolder();

// Whether a text that came from anywhere (a link, the clipboard, a web page) may name a file to read:
// an absolute path of a regular file that, with links and ".." resolved, lies in the executable's
// documents folder (its "Temp" is the process's temporary folder) or the app-group containers.
// Nothing else of the machine's is read through a text, nor the system's temporary folder.
bool isReadableNamedFile(const String& path);

// Joins path components with single slashes.
String join(const String& folder, const String& component);

// Whether the text can name one entry of a folder.
bool isPlainFileName(const String& name);

} // namespace Paths
} // namespace Orvex
