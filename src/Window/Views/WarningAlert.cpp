/*
 * Shows a warning box that deletes itself once closed, without blocking when it has a window to
 * attach to.
 */
#include "Window/Views/WarningAlert.hpp"

#include <QMessageBox>

namespace orvan {

void showWarningAlert(QWidget* window, const std::string& message, const std::string& informativeText)
{
    auto* alert = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Orvan"), QString::fromStdString(message), QMessageBox::Ok, window);
    alert->setInformativeText(QString::fromStdString(informativeText));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    if (window) {
        alert->setWindowModality(Qt::WindowModal);
        // Returns at once, so the box must outlive this call; hence the heap and WA_DeleteOnClose.
        alert->open();
    } else {
        alert->exec();
    }
}

} // namespace orvan
