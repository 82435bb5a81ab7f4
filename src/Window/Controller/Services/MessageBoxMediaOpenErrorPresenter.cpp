/*
 * Shows a modal warning that names the file without its folder and gives the reason below, and
 * returns only when the user has dismissed it.
 */
#include "Window/Controller/Services/MessageBoxMediaOpenErrorPresenter.hpp"

#include <QMessageBox>

namespace orvan {

void MessageBoxMediaOpenErrorPresenter::presentOpenError(const std::filesystem::path& url, const std::string& reason)
{
    const QString message = QStringLiteral("Orvan couldn’t open “%1”.").arg(QString::fromStdString(url.filename().string()));
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Orvan"), message, QMessageBox::Ok, window_);
    alert.setInformativeText(QString::fromStdString(reason));
    alert.exec();
}

} // namespace orvan
