// A second program that drags files, as a file manager would: a small
// window at the given place whose press starts a drag of the files named on
// the command line. It prints "ready" once its window is on screen and the
// drag's result once the drag is over, then ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source final : public QWidget {
public:
    explicit Source(QList<QUrl> urls)
        : urls_(std::move(urls))
    {
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        const Qt::DropAction result = drag->exec(Qt::CopyAction);
        std::printf("%s\n", result == Qt::CopyAction ? "copied" : "ignored");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 4)
        return 2;
    QList<QUrl> urls;
    for (int each = 3; each < argc; ++each)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[each]));
    Source source(urls);
    source.setWindowFlag(Qt::FramelessWindowHint);
    source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 100, 100);
    source.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return application.exec();
}
