#pragma once

#include <filesystem>
#include <string_view>

namespace OrvexBench {

// A fresh folder under the system's temporary folder, removed with everything in it by the destructor.
class TemporaryFolder final {
public:
    explicit TemporaryFolder(std::string_view purpose);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace OrvexBench
