#pragma once

#include "Media/Opening/MediaOpenErrorPresenting.hpp"

class QWidget;

namespace orvan {

// The open error as a modal alert over the given window.
class MessageBoxMediaOpenErrorPresenter final : public MediaOpenErrorPresenting {
public:
    explicit MessageBoxMediaOpenErrorPresenter(QWidget* window = nullptr)
        : window_(window)
    {
    }
    void setWindow(QWidget* window) { window_ = window; }
    void presentOpenError(const std::filesystem::path& url, const std::string& reason) override;

private:
    QWidget* window_;
};

} // namespace orvan
