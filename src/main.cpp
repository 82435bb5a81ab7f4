#include "Application/AppPolicyLoader.hpp"

#include <QApplication>
#include <QLabel>

#include <clocale>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Orvan");
    QCoreApplication::setApplicationName("Orvan");
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");

    orvan::AppPolicy::startWatchingBundledFile();

    QLabel window(QStringLiteral("Orvan"));
    window.resize(960, 540);
    window.show();
    return application.exec();
}
