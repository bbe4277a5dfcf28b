// The script that registers `orvex open` with the desktop, run for a user data folder of its own.

#include "LinksTestSupport.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened comes back as an empty string, so a missing entry shows up below as
// a failed search in the text.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of programs: links to the system's own for what the script needs, and recording stand-ins.
class ProgramFolder {
public:
    // Each object needs a folder not used before, because create_symlink throws when a link of
    // that name already exists.
    explicit ProgramFolder(const fs::path& folder)
        : m_folder(folder)
    {
        fs::create_directories(folder);
        // install() makes this folder the whole PATH, so the script finds these programs and the
        // recorders and nothing else. A program it newly depends on has to be added here, or the
        // run fails for want of it.
        for (const char* program : { "bash", "sed", "mkdir", "cp", "mv", "dirname", "basename", "cat" }) {
            std::string found = which(program);
            if (!found.empty())
                fs::create_symlink(found, folder / program);
        }
    }
    // A program that appends its arguments to <folder>/<name>.log.
    void addRecorder(const char* name)
    {
        // The recorder starts /bin/sh by its full path, so it works under the reduced PATH.
        // Arguments are joined by spaces and a line is added per run, so a log equal to one line
        // also proves a single run. The temporary stream closes the file at the end of its
        // statement, before the file is made executable.
        fs::path script = m_folder / name;
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << (m_folder / name).string() << ".log'\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    std::string log(const char* name) const { return readFile(m_folder / (std::string(name) + ".log")); }
    const fs::path& path() const { return m_folder; }

private:
    static std::string which(const char* program)
    {
        // The lookup uses the PATH of the test process, not the reduced one. A program that is not
        // found prints nothing, fgets returns null and the result is empty, which the constructor
        // skips.
        std::string command = std::string("command -v ") + program;
        FILE* pipe = popen(command.c_str(), "r");
        char line[4096] = {};
        std::string found = pipe && std::fgets(line, sizeof line, pipe) ? line : "";
        if (pipe)
            pclose(pipe);
        // A newline left at the end would become part of the link's target.
        while (!found.empty() && (found.back() == '\n'))
            found.pop_back();
        return found;
    }

    fs::path m_folder;
};

// A status of -1 means that the run did not end by exiting, for example because a signal killed
// it.
struct Outcome {
    int status { -1 };
    std::string output;
};

Outcome install(const fs::path& data, const fs::path& programs, const fs::path& orvex)
{
    // The output file lies beside the data folder, so runs with the same parent overwrite it. It
    // is read before the next run starts.
    fs::path output = data.parent_path() / "output.txt";
    // env -i drops the caller's environment, so the person's own HOME and data folders are out of
    // reach. Single quotes let paths hold spaces or a dollar sign, but a path with a single quote
    // would break the command.
    std::string command = "env -i HOME=/nonexistent XDG_DATA_HOME='" + data.string() + "' PATH='" + programs.string()
        + "' '" + programs.string() + "/bash' '" + ORVEX_SOURCE_DIR + "/scripts/install-desktop' '" + orvex.string()
        + "' > '" + output.string() + "' 2>&1";
    // std::system returns a wait status rather than the exit code, so it is unpacked before it is
    // compared with 0 or 1.
    int status = std::system(command.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(output) };
}

} // namespace

TEST(DesktopInstall, RegistersTheHandlerAndSaysWhatItSkipped)
{
    OrvexTest::TemporaryDirectory folder;
    // The space in the folder name makes the quotes around the Exec path matter.
    fs::path orvex = folder.path() / "my programs" / "orvex";
    fs::create_directories(orvex.parent_path());
    std::ofstream(orvex) << "#!/bin/sh\n";
    fs::permissions(orvex, fs::perms::owner_all);

    // Without the desktop's tools: the files are installed and each missing step is named.
    ProgramFolder bare(folder.path() / "bare");
    Outcome plain = install(folder.path() / "plain", bare.path(), orvex);
    ASSERT_EQ(plain.status, 0) << plain.output;
    std::string entry = readFile(folder.path() / "plain" / "applications" / "orvex.desktop");
    EXPECT_NE(entry.find("Exec=\"" + orvex.string() + "\" open %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/orvex;application/x-orvex-action;application/x-orvex-actions;"),
        std::string::npos);
    EXPECT_NE(readFile(folder.path() / "plain" / "mime" / "packages" / "orvex.xml").find("*.actions"), std::string::npos);
    for (const char* tool : { "skipped update-mime-database", "skipped update-desktop-database", "skipped xdg-mime" })
        EXPECT_NE(plain.output.find(tool), std::string::npos) << plain.output;

    EXPECT_NE(plain.output.find("no orvex-share beside orvex"), std::string::npos) << plain.output;

    // With them: each is run on the user's own folders; the share extension beside orvex gets its "Send
    // to" entry.
    fs::copy_file(orvex, orvex.parent_path() / "orvex-share");
    ProgramFolder tools(folder.path() / "tools");
    for (const char* tool : { "update-mime-database", "update-desktop-database", "xdg-mime" })
        tools.addRecorder(tool);
    Outcome full = install(folder.path() / "full", tools.path(), orvex);
    ASSERT_EQ(full.status, 0) << full.output;
    EXPECT_EQ(full.output.find("skipped"), std::string::npos) << full.output;
    std::string share = readFile(folder.path() / "full" / "applications" / "orvex-share.desktop");
    EXPECT_NE(share.find("Exec=\"" + (orvex.parent_path() / "orvex-share").string() + "\" %U\n"), std::string::npos) << share;
    // The whole log is compared, so an extra argument, another order or a second run would fail.
    EXPECT_EQ(tools.log("xdg-mime"),
        "default orvex.desktop x-scheme-handler/orvex application/x-orvex-action application/x-orvex-actions\n");
    EXPECT_EQ(tools.log("update-mime-database"), (folder.path() / "full" / "mime").string() + "\n");
    EXPECT_EQ(tools.log("update-desktop-database"), (folder.path() / "full" / "applications").string() + "\n");

    // A path the entry could not quote is refused.
    fs::path odd = folder.path() / "a$b" / "orvex";
    fs::create_directories(odd.parent_path());
    fs::copy_file(orvex, odd);
    EXPECT_EQ(install(folder.path() / "odd", bare.path(), odd).status, 1);
}
