/*
 * Turns a mail into a command line for xdg-email, runs that program and waits for its exit status.
 * send() finds the program, adds options for the copies, subject, body and attachments, and puts
 * the To addresses last as bare arguments. A refused address or a failed file write returns false
 * before the program is started, though attachments written by then stay in the folder. Nothing is
 * kept between calls: the PATH is searched again each time.
 */
#include "mail/DesktopMail.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "text/FileNameSanitizer.h"
#include <cerrno>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvex::DesktopMail {

namespace {

constexpr const char* mailProgram = "xdg-email";

// Tries the PATH entries from left to right and answers the first match: "/a:/b" gives
// /a/xdg-email, then /b/xdg-email. An unset PATH counts as empty and finds nothing.
std::optional<std::string> mailProgramPath()
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        size_t end = folders.find(':');
        std::string folder(folders.substr(0, end));
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
        // An empty entry, as in "/a::/b", traditionally means the current directory; skipping it
        // keeps a program lying there from being picked up.
        if (folder.empty())
            continue;
        std::string candidate = folder + "/" + mailProgram;
        struct stat info;
        // Directories can pass the X_OK test too, hence the check for a regular file.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// With an option, each address becomes two arguments ("--cc", address); with null it stands alone.
// Blank addresses are skipped. On false, addresses added earlier stay in the list, so the caller
// has to give it up.
bool addMailRecipients(std::vector<std::string>& arguments, const char* option, const std::vector<MailAddress>& addresses, String* error)
{
    for (const auto& address : addresses) {
        std::string text = address.address.trimmed().utf8();
        if (text.empty())
            continue;
        // Tested after trimming, so that " -x" is refused as well as "-x".
        if (text.front() == '-') {
            if (error)
                *error = String("Not a mail address: ") + address.address;
            return false;
        }
        if (option)
            arguments.push_back(option);
        arguments.push_back(text);
    }
    return true;
}

} // namespace

bool isAvailable()
{
    return mailProgramPath().has_value();
}

String unavailableReason()
{
    if (isAvailable())
        return {};
    return "Sending hands the mail to the desktop's mail program through xdg-email (package xdg-utils), "
           "which is not installed.";
}

bool send(const MailMessage& message, const String& attachmentFolder, String* error)
{
    auto program = mailProgramPath();
    if (!program) {
        if (error)
            *error = unavailableReason();
        return false;
    }
    std::vector<std::string> arguments { *program, "--utf8" };
    if (!addMailRecipients(arguments, "--cc", message.cc, error) || !addMailRecipients(arguments, "--bcc", message.bcc, error))
        return false;
    if (!message.subject.isEmpty())
        arguments.insert(arguments.end(), { "--subject", message.subject.utf8() });
    if (!message.body.isEmpty())
        arguments.insert(arguments.end(), { "--body", message.body.utf8() });
    if (!message.attachments.empty() && !FileSystem::isDirectory(attachmentFolder)
        && !FileSystem::createDirectory(attachmentFolder, error))
        return false;
    for (const auto& attachment : message.attachments) {
        String path = Paths::join(attachmentFolder, FileNameSanitizer::sanitize(attachment.fileName, "attachment"));
        if (!FileSystem::writeAtomically(path, attachment.bytes, 0600, error))
            return false;
        arguments.insert(arguments.end(), { "--attach", path.utf8() });
    }
    size_t beforeRecipients = arguments.size();
    if (!addMailRecipients(arguments, nullptr, message.to, error))
        return false;
    // The size is compared because a To list of blank addresses adds nothing, just like an empty
    // one.
    if (arguments.size() == beforeRecipients && message.cc.empty() && message.bcc.empty()) {
        // The program needs a recipient; an empty mailto link opens a message without one.
        arguments.push_back("mailto:");
    }

    std::vector<char*> argv;
    // The loop takes references because argv points into these strings; arguments must not change
    // from here until the spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end of file at once instead of taking input meant for this process.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    // The error comes back as the result, not through errno. The program gets this process's
    // environment.
    int spawned = posix_spawn(&child, program->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (error)
            *error = String("xdg-email could not be started: ") + String(std::strerror(spawned));
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again. The calling thread is blocked
    // until the program ends.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error)
            *error = String("The desktop's mail program did not take the mail (xdg-email status ")
                + String::number(int64_t(WIFEXITED(status) ? WEXITSTATUS(status) : -1)) + String(").");
        return false;
    }
    return true;
}

} // namespace Orvex::DesktopMail
