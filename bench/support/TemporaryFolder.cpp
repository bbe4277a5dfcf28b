/*
 * Creates a uniquely named folder and deletes it with its contents on destruction, ignoring
 * errors.
 */
#include "support/TemporaryFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace OrvexBench {

TemporaryFolder::TemporaryFolder(std::string_view purpose)
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / ("orvex-bench-" + std::string(purpose) + "-XXXXXX")).string();
    // mkdtemp writes the real name over the X's in place, hence the later copy.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace OrvexBench
