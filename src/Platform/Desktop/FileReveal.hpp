#pragma once

#include <filesystem>

namespace orvan {

// Shows a file to the user, selected in the desktop's file manager.
class FileReveal {
public:
    virtual ~FileReveal() = default;

    // Main thread only. Returns without waiting for the file manager; a
    // failure to show the file is not reported.
    virtual void reveal(const std::filesystem::path& file) = 0;
};

// The freedesktop file manager interface on the session bus
// (org.freedesktop.FileManager1.ShowItems). Where no file manager answers,
// it opens the file's folder with the desktop's default handler instead.
class DesktopFileReveal final : public FileReveal {
public:
    void reveal(const std::filesystem::path& file) override;
};

} // namespace orvan
