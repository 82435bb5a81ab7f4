// Test entry: an application object exists for every test, as in the program,
// so MainThread::post and QTimer work. ORVAN_TEST_GUI selects QApplication.
#include <gtest/gtest.h>

#ifdef ORVAN_TEST_GUI
#include <QApplication>
#include <QCoreApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <clocale>

int main(int argc, char** argv)
{
#ifdef ORVAN_TEST_GUI
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication application(argc, argv);
    // The engine refuses to start under locales whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
