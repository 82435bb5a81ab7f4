/*
 * Builds a black frameless dialog once, in the controller's constructor, from policy lengths
 * rounded to whole pixels and from the icon and version file in the resource directory. The dialog
 * drags itself by its background, because icon and labels let mouse events through to it. Each way
 * of closing it ends in closeEvent, which runs the owner's callback; that callback may destroy the
 * controller, so the controller's destructor hides the dialog and leaves its deletion to the event
 * loop. show() can be called again on an open panel and centres it anew.
 */
#include "Application/Shell/AboutPanel.hpp"

#include "Platform/Files/Locations.hpp"
#include "Platform/Log.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Chrome/TitleStrip.hpp"
#include "Window/Chrome/WindowMover.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <optional>

namespace orvan {

namespace {

// A policy length in whole pixels; what is not a finite number counts as 0.
int pixels(double points)
{
    // This test comes before the clamp because NaN passes through std::clamp unchanged, and lround
    // has no defined result for it.
    if (!std::isfinite(points))
        return 0;
    // The clamp keeps the sums of several lengths far from int overflow. Halves round away from
    // zero: 12.5 becomes 13 and -12.5 becomes -13.
    return static_cast<int>(std::lround(std::clamp(points, -100000.0, 100000.0)));
}

QLabel* makeLabel(QWidget* parent, const QString& text, double whiteOpacity, bool bold)
{
    auto* label = new QLabel(text, parent);
    QFont font = HUDFeedbackText::font();
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, static_cast<float>(whiteOpacity)));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // fitToRow measures the text as a single line, so wrapping has to stay off.
    label->setWordWrap(false);
    // Drags on a label move the panel.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The texts were laid out for a narrower system font than the ones found
// here: a row whose text would be cut takes a smaller size, down to three
// quarters of the HUD's, before it clips.
void fitToRow(QLabel& label)
{
    QFont font = label.font();
    // A QFont holds its size either in pixels or in points, and pixelSize() is -1 for the latter.
    // The size is changed in the unit it was set in.
    const bool inPixels = font.pixelSize() > 0;
    const double size = inPixels ? font.pixelSize() : font.pointSizeF();
    const double step = inPixels ? 1 : 0.25;
    // Each pass measures the font as last set, so the loop stops at the first size that fits. At
    // 16 pixels it tries 15, 14, 13 and 12; 11 is below 16 * 0.75 = 12, so a text still too wide
    // stays at 12. The label needs its geometry beforehand, since its width is the limit.
    for (double smaller = size - step;
         smaller >= size * 0.75 && QFontMetricsF(font).horizontalAdvance(label.text()) > label.width();
         smaller -= step) {
        if (inPixels)
            font.setPixelSize(static_cast<int>(smaller));
        else
            font.setPointSizeF(smaller);
    }
    label.setFont(font);
}

std::string jsonText(const QJsonObject& object, const char* key)
{
    // A missing key gives an undefined value, which fails the string test just as a number does.
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

} // namespace

ApplicationVersion ApplicationVersion::read(const std::filesystem::path& infoFile)
{
    QFile file(QString::fromStdString(infoFile.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 1 MiB is read. A longer file is cut there, no longer parses as JSON and gives an
    // empty version.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20));
    // Text that fails to parse gives a null document, so this one test covers broken JSON as well
    // as a top-level array.
    if (!document.isObject())
        return {};
    const QJsonObject info = document.object();
    return { jsonText(info, "CFBundleShortVersionString"), jsonText(info, "CFBundleVersion") };
}

std::string AboutPanelController::versionLine(std::string_view marketingVersion, std::string_view buildNumber)
{
    return "Version " + std::string(marketingVersion) + " beta (" + std::string(buildNumber) + ")";
}

// The panel and its content: the whole background moves it; its buttons
// stay clickable.
class AboutPanelController::Panel final : public QDialog {
public:
    explicit Panel(AboutPanelController& owner)
        : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
        , owner_(owner)
    {
    }

    // These stay null until the controller's constructor fills them. They are children of the
    // dialog, so Qt deletes them with it.
    QLabel* icon = nullptr;
    QLabel* name = nullptr;
    QLabel* version = nullptr;
    QLabel* tagline = nullptr;
    QPushButton* licenses = nullptr;
    TitleStripButton* closer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QDialog::closeEvent(event);
        // The owner may go with this call: its callback runs from a copy.
        if (const auto onClose = owner_.onClose_)
            onClose();
    }

    // A press only records where it happened. The move handler decides later whether it becomes a
    // drag, so a plain click leaves the panel in place.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return event->ignore();
        pressGlobal_ = event->globalPosition();
        dragging_ = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (dragging_) {
            mover_.follow(event->globalPosition());
            return;
        }
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down counts as 10 and starts the drag.
        if (!pressGlobal_
            || (event->globalPosition() - *pressGlobal_).manhattanLength() < QApplication::startDragDistance())
            return;
        // When start() returns false, dragging_ stays off and the press is forgotten, so further
        // moves do nothing until the next press.
        dragging_ = mover_.start(*pressGlobal_, event->globalPosition());
        pressGlobal_.reset();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return event->ignore();
        // end() is called only for a drag that start() accepted; a release after a plain click
        // just forgets the press.
        if (dragging_)
            mover_.end();
        dragging_ = false;
        pressGlobal_.reset();
    }

private:
    AboutPanelController& owner_;
    WindowMover mover_ { *this };
    std::optional<QPointF> pressGlobal_;
    bool dragging_ = false;
};

// Panel receives the controller while it is still being constructed, so its constructor may only
// store the reference. The body has to read resources_, since the parameter may have been moved
// from.
AboutPanelController::AboutPanelController(std::function<void()> onClose,
    std::function<void(const std::filesystem::path&)> openFolder, std::filesystem::path resources)
    : onClose_(std::move(onClose))
    , openFolder_(std::move(openFolder))
    , resources_(resources.empty() ? Locations::resourceDirectory() : std::move(resources))
    , panel_(new Panel(*this))
{
    namespace About = AppPolicy::About;
    const int contentWidth = pixels(About::contentWidth());
    const int horizontalInset = pixels(About::horizontalInset());
    const int topInset = pixels(About::topInset());
    const int lineHeight = pixels(About::lineHeight());
    const int iconSize = pixels(About::iconSize());
    const int iconSpacing = pixels(About::iconSpacing());
    const int sectionSpacing = pixels(About::sectionSpacing());
    const int licensesSpacing = pixels(About::licensesSpacing());
    const int bottomInset = pixels(About::bottomInset());
    // Four rows: name, version, tagline and licenses. The last one starts at topInset + 3 *
    // lineHeight + both spacings, so it ends exactly bottomInset above the lower edge. A row added
    // below needs its height here too.
    const int height = topInset + 4 * lineHeight + sectionSpacing + licensesSpacing + bottomInset;

    Panel& panel = *panel_;
    panel.setWindowTitle(QStringLiteral("About Orvan"));
    // Keeps the panel out of Qt's search for the last open window. AppDelegate ends the program on
    // lastWindowClosed, which the panel must neither cause nor hold back.
    panel.setAttribute(Qt::WA_QuitOnClose, false);
    panel.setFixedSize(std::max(0, contentWidth), std::max(0, height));
    panel.setAutoFillBackground(true);
    QPalette black = panel.palette();
    black.setColor(QPalette::Window, Qt::black);
    panel.setPalette(black);

    panel.icon = new QLabel(&panel);
    panel.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel.icon->setGeometry(horizontalInset + pixels(About::iconOffsetX()), topInset + pixels(About::iconOffsetY()),
        iconSize, iconSize);
    const QPixmap art(QString::fromStdString((resources_ / "Orvan-White.png").string()));
    // Missing art is only logged: the label stays empty and the panel still opens.
    if (art.isNull())
        Log::write("the About panel's icon Orvan-White.png is missing from the resources.");
    else
        panel.icon->setPixmap(art.scaled(std::max(1, iconSize) * 2, std::max(1, iconSize) * 2, Qt::KeepAspectRatio,
            Qt::SmoothTransformation));
    panel.icon->setScaledContents(true);

    const ApplicationVersion info = ApplicationVersion::read(resources_ / "Info.json");
    const int textLeft = horizontalInset + iconSize + iconSpacing;
    // The inset is taken off on the right as well. With a content width of 300, inset 20, icon 64
    // and spacing 16, the text starts at 100 and is 180 wide, while the full rows are 260 wide.
    const int textWidth = std::max(0, contentWidth - horizontalInset - textLeft);
    const int fullWidth = std::max(0, contentWidth - 2 * horizontalInset);
    panel.name = makeLabel(&panel, QStringLiteral("Orvan"), 1.0, true);
    panel.name->setGeometry(textLeft, topInset, textWidth, lineHeight);
    panel.version = makeLabel(&panel,
        QString::fromStdString(versionLine(info.marketingVersion, info.buildNumber)), 0.4, false);
    panel.version->setGeometry(textLeft, topInset + lineHeight, textWidth, lineHeight);
    panel.tagline = makeLabel(&panel, QStringLiteral("Fast and confident video player for Linux"), 0.8, false);
    panel.tagline->setGeometry(horizontalInset, topInset + 2 * lineHeight + sectionSpacing, fullWidth, lineHeight);
    // Runs after the setGeometry calls, because the fitting compares each text with its label's
    // final width.
    for (QLabel* row : { panel.name, panel.version, panel.tagline })
        fitToRow(*row);

    panel.licenses = new QPushButton(QStringLiteral("Third-Party Licenses"), &panel);
    panel.licenses->setFlat(true);
    panel.licenses->setFocusPolicy(Qt::NoFocus);
    panel.licenses->setFont(HUDFeedbackText::font());
    panel.licenses->setAccessibleName(panel.licenses->text());
    panel.licenses->setCursor(Qt::PointingHandCursor);
    // An alpha of 102 out of 255 is 0.4, the same opacity as the version line.
    panel.licenses->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255, 255, 255, 102); border: none;"
                                                 " background: transparent; text-align: left; padding: 0; }"));
    panel.licenses->setGeometry(horizontalInset, topInset + 3 * lineHeight + sectionSpacing + licensesSpacing,
        fullWidth, lineHeight);
    QObject::connect(panel.licenses, &QPushButton::clicked, &panel, [this] { openLicenses(); });

    panel.closer = new TitleStripButton(TitleStripButton::Kind::close, &panel);
    panel.closer->move(panel.width() - TitleStrip::buttonSize, 0);
    // Going through close() rather than hide() makes the button reach closeEvent and with it
    // onClose.
    QObject::connect(panel.closer, &QAbstractButton::clicked, &panel, [&panel] { panel.close(); });
}

AboutPanelController::~AboutPanelController()
{
    // The panel may be the one whose close brought the owner here.
    panel_->hide();
    // Deleting at once would destroy the dialog while its closeEvent, and perhaps its button's
    // click, is still running. Hiding it first sends no close event, so onClose does not run from
    // here.
    panel_->deleteLater();
}

QLabel& AboutPanelController::icon() const { return *panel_->icon; }
QLabel& AboutPanelController::name() const { return *panel_->name; }
QLabel& AboutPanelController::version() const { return *panel_->version; }
QLabel& AboutPanelController::tagline() const { return *panel_->tagline; }
QAbstractButton& AboutPanelController::licensesButton() const { return *panel_->licenses; }
QAbstractButton& AboutPanelController::closeButton() const { return *panel_->closer; }
QDialog& AboutPanelController::panel() const { return *panel_; }

void AboutPanelController::show()
{
    // The available geometry leaves out desktop bars. In an area of 1920 by 1040 at the origin, a
    // panel of 300 by 200 lands at 810, 420. Without a screen the panel is shown where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel_->move(frame.topLeft());
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void AboutPanelController::openLicenses()
{
    // With the error code, a directory that can't be examined counts as absent instead of throwing
    // out of the click handler.
    std::error_code failure;
    if (!std::filesystem::is_directory(resources_, failure) || !openFolder_)
        return;
    openFolder_(resources_ / "Third-Party Licenses");
}

} // namespace orvan
