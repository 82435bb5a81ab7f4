#pragma once

#include <filesystem>
#include <string>

namespace orvan {

// Tells the user that a file could not be opened, and why.
class MediaOpenErrorPresenting {
public:
    virtual ~MediaOpenErrorPresenting() = default;
    virtual void presentOpenError(const std::filesystem::path& url, const std::string& reason) = 0;
};

} // namespace orvan
