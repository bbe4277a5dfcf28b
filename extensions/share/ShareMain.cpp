// orvex-share: the "Send to" entry of the desktop. What the person sends (files, links, images, contact
// cards and a text) goes into the share inbox, which `orvex inbox` imports.
//
//   orvex-share [--text TEXT] [--image FILE]... [--contact FILE]... [FILE|LINK]...
//
// It prints the names written into the inbox, one a line, and exits 0; 2 for bad usage. Nothing is
// written when nothing but a text was sent.

#include "ShareInbox.h"
#include "fs/FileSystem.h"
#include "runtime/String.h"
#include <cstdio>
#include <cstring>
#include <string>

using namespace Orvex;

namespace {

int usage()
{
    std::fputs("usage: orvex-share [--text TEXT] [--image FILE]... [--contact FILE]... [FILE|LINK]...\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    ShareInbox inbox;
    String text;
    int attachments = 0;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        bool takesValue = argument == "--text" || argument == "--image" || argument == "--contact";
        if (takesValue && index + 1 >= argc)
            return usage();
        if (argument == "--text") {
            text = String(std::string(argv[++index]));
            continue;
        }
        ++attachments;
        // An attachment that delivers nothing adds no item; the others are still written.
        if (argument == "--image") {
            String path(std::string(argv[++index]));
            RefPtr<Data> bytes = FileSystem::readFile(path);
            if (!bytes || !inbox.addImage(bytes->span()))
                std::fprintf(stderr, "orvex-share: '%s' is no image\n", argv[index]);
        } else if (argument == "--contact") {
            String path(std::string(argv[++index]));
            RefPtr<Data> card = FileSystem::readFile(path);
            if (!card)
                std::fprintf(stderr, "orvex-share: '%s' cannot be read\n", argv[index]);
            inbox.addContact(card);
        } else if (argument.starts_with("--")) {
            return usage();
        } else if (!inbox.addLink(String(argument))) {
            std::fprintf(stderr, "orvex-share: '%s' cannot be read\n", argv[index]);
        }
    }
    if (!attachments)
        return 0;
    for (const String& name : inbox.complete(text))
        std::printf("%s\n", name.utf8().c_str());
    return 0;
}
