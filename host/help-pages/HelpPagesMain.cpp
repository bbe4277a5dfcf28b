// orvex-help-pages <folder>: writes the help pages that the code's help maps and task classes name into
// the folder (scripts/update-help-pages passes the bundle's "Help").

#include "runtime/String.h"
#include "services/KPFrameworkStartup.h"
#include "services/KPHelpPageWriter.h"
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvex-help-pages <folder>\n");
        return 2;
    }
    // The titles of tasks name apps of the bundle's app directory.
    KPFrameworkStartup::start();
    Orvex::String error;
    if (!KPHelpPageWriter::writePages(Orvex::String(argv[1]), &error)) {
        std::fprintf(stderr, "orvex-help-pages: %s\n", error.utf8().c_str());
        return 1;
    }
    std::printf("orvex-help-pages: wrote %zu pages to %s\n", KPHelpPageWriter::pages().size(), argv[1]);
    return 0;
}
