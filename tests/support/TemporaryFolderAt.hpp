#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnveil::fixtures {

// The system's temporary folder is `folder` (TMPDIR) while this lives; then it is as it was.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::filesystem::path& folder) {
        if (const char* before = std::getenv("TMPDIR")) before_ = before;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;
    ~TemporaryFolderAt() {
        if (before_)
            ::setenv("TMPDIR", before_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> before_;
};

} // namespace tarnveil::fixtures
