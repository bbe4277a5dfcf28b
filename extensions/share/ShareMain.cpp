// orvex-share: the "Send to" entry of the desktop. What the person sends (files, links, images, contact
// cards and a text) goes into the share inbox, which `orvex inbox` imports.
//
//   orvex-share [--text TEXT] [--image FILE]... [--contact FILE]... [FILE|LINK]...
//
// Without --text, where a display can be reached, the compose sheet is shown first: the person types the
// text and posts, and only then are the attachments read and written; Cancel writes nothing. It prints the
// names written into the inbox, one a line, and exits 0; 2 for bad usage. Nothing is written when nothing
// but a text was sent.

#include "ShareInbox.h"
#include "ShareSheet.h"
#include "net/URL.h"
#include "runtime/String.h"
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Orvex;

namespace {

int usage()
{
    std::fputs("usage: orvex-share [--text TEXT] [--image FILE]... [--contact FILE]... [FILE|LINK]...\n", stderr);
    return 2;
}

struct Attachment {
    enum class Kind : uint8_t { Image, Contact, Link };
    Kind kind;
    const char* argument;
};

// What the sheet names an attachment: a link to a file counts as a file.
String kindName(const Attachment& attachment)
{
    switch (attachment.kind) {
    case Attachment::Kind::Image:
        return "image";
    case Attachment::Kind::Contact:
        return "contact";
    case Attachment::Kind::Link:
        break;
    }
    RefPtr<URL> url = URL::create(String(std::string(attachment.argument)));
    return url && !url->scheme().isEmpty() && !url->isFileURL() ? "link" : "file";
}

// An attachment that delivers nothing adds no item; the others are still written.
void load(ShareInbox& inbox, const Attachment& attachment)
{
    const char* argument = attachment.argument;
    String path(std::string { argument });
    switch (attachment.kind) {
    case Attachment::Kind::Image: {
        RefPtr<Data> bytes = ShareInbox::readSharedFile(path);
        if (!bytes || !inbox.addImage(bytes->span()))
            std::fprintf(stderr, "orvex-share: '%s' is no image\n", argument);
        return;
    }
    case Attachment::Kind::Contact: {
        RefPtr<Data> card = ShareInbox::readSharedFile(path);
        if (!card)
            std::fprintf(stderr, "orvex-share: '%s' cannot be read\n", argument);
        inbox.addContact(card);
        return;
    }
    case Attachment::Kind::Link:
        if (!inbox.addLink(path))
            std::fprintf(stderr, "orvex-share: '%s' cannot be read\n", argument);
        return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<String> text;
    std::vector<Attachment> attachments;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        bool takesValue = argument == "--text" || argument == "--image" || argument == "--contact";
        if (takesValue && index + 1 >= argc)
            return usage();
        if (argument == "--text")
            text = String(std::string(argv[++index]));
        else if (argument == "--image")
            attachments.push_back({ Attachment::Kind::Image, argv[++index] });
        else if (argument == "--contact")
            attachments.push_back({ Attachment::Kind::Contact, argv[++index] });
        else if (argument.starts_with("--"))
            return usage();
        else
            attachments.push_back({ Attachment::Kind::Link, argv[index] });
    }
    if (attachments.empty())
        return 0;
    // The sheet comes first: the attachments are read once the person has posted.
    if (!text && ShareSheet::displayReachable()) {
        std::vector<String> kinds;
        for (const Attachment& attachment : attachments)
            kinds.push_back(kindName(attachment));
        ShareSheet::Result sheet = ShareSheet::show(kinds);
        if (sheet.outcome == ShareSheet::Outcome::Cancelled)
            return 0;
        if (sheet.outcome == ShareSheet::Outcome::Posted)
            text = sheet.text;
    }
    ShareInbox inbox;
    for (const Attachment& attachment : attachments)
        load(inbox, attachment);
    for (const String& name : inbox.complete(text.value_or(String())))
        std::printf("%s\n", name.utf8().c_str());
    return 0;
}
