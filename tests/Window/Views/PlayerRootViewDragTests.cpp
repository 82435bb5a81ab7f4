// File drags over the player window, with the toolkit's drag events made by
// the test and sent to the window as the window system's are, and drags told apart on the manual
// scheduler: one decision per drag, the reports, the drop and the overlay.
#include "ManualScheduler.hpp"
#include "Platform/Input/DragSessionTracker.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/FileDragOverlayView.hpp"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

using Paths = std::vector<std::filesystem::path>;
using Log = std::vector<std::string>;

// Records what the root view reports to its owner, in order, as short strings. The tests compare
// whole sequences, so an extra or missing report fails as surely as a wrong one.
class RootViewDrags : public ::testing::Test {
protected:
    RootViewDrags()
    {
        window.setGeometry(200, 150, 640, 360);
        PlayerRootView& root = window.rootView();
        // The tracker asks this function whether the drag is still held, and reads the member
        // afresh each time. A test ends a drag by setting it to false and advancing the scheduler.
        auto tracker = std::make_unique<DragSessionTracker>(scheduler, [this] { return held; });
        root.setDragSessionTracker(std::move(tracker));
        root.onFilesDragEntered = [this](const Paths& urls) {
            log.push_back("entered " + names(urls));
            if (verdict)
                window.rootView().setFileDragAcceptance(*verdict);
            // The return value is the owner's first answer: true takes the drag and false refuses
            // it.
            return keeps;
        };
        root.onFileDragExited = [this] { log.emplace_back("exited"); };
        root.onFilesDropped = [this](const Paths& urls) {
            log.push_back("dropped " + names(urls));
            return true;
        };
        root.onFileDragStateChanged = [this](bool inside) { log.push_back(inside ? "inside" : "outside"); };
        // Drags reach the widgets through the window's own handle.
        window.show();
    }

    static std::string names(const Paths& urls)
    {
        std::string text;
        for (const auto& url : urls)
            text += (text.empty() ? "" : ",") + url.filename().string();
        return text;
    }
    // Makes local file URLs under one folder. The files need not exist, and names() strips the
    // folder again for the log.
    static std::unique_ptr<QMimeData> files(const std::vector<QString>& names)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& name : names)
            urls << QUrl::fromLocalFile(QStringLiteral("/media/") + name);
        data->setUrls(urls);
        return data;
    }
    // The answers: true for copy.
    bool enter(const QMimeData& data)
    {
        QDragEnterEvent event(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent to the window's handle, so the event takes the toolkit's own route from the window
        // to the widgets and is not handed to the root view directly.
        QCoreApplication::sendEvent(window.windowHandle(), &event);
        // Accepting alone is not enough: the answer must also be the copy action.
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    bool move(const QMimeData& data)
    {
        QDragMoveEvent event(QPoint(110, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(window.windowHandle(), &event);
    }
    bool drop(const QMimeData& data)
    {
        QDropEvent event(QPointF(120, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &event);
        return event.isAccepted();
    }
    // Returns the log and empties it, so each check sees only what was reported since the one
    // before.
    Log taken() { return std::exchange(log, {}); }

    // The scheduler and the held state come before the window because the tracker inside the
    // window uses both until it is destroyed.
    test::ManualScheduler scheduler;
    std::optional<bool> held = true;
    PlayerWindow window;
    Log log;
    bool keeps = true;
    std::optional<FileDragAcceptance> verdict;
};

// Plain text has no URL, and a web address is a URL but not a local file. Both are refused at each
// stage, and the owner never hears of them.
TEST_F(RootViewDrags, WhatIsNoFileIsRefusedWithoutAnyReport)
{
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QMimeData link;
    link.setUrls({ QUrl(QStringLiteral("https://example.com/a.mp4")) });
    for (const QMimeData* each : { &text, &link }) {
        EXPECT_FALSE(enter(*each));
        EXPECT_FALSE(move(*each));
        leave();
        EXPECT_FALSE(drop(*each));
    }
    EXPECT_EQ(taken(), Log {});
}

// Leaving the window does not end a drag, since the pointer may return. The owner is asked once,
// and its answer is remembered for later entries, whether yes or no.
TEST_F(RootViewDrags, LeavingAndComingBackIsOneDragAskedOnceAcceptedOrRejected)
{
    const auto clip = files({ "a.mp4" });
    for (const bool keep : { true, false }) {
        keeps = keep;
        EXPECT_EQ(enter(*clip), keep);
        EXPECT_EQ(move(*clip), keep) << "a later verdict applies to the moves";
        leave();
        EXPECT_EQ(enter(*clip), keep) << "no new question";
        leave();
        EXPECT_EQ(enter(*clip), keep);
        // An accepted drag reports "inside" on its first entry, and a refused one does not. From
        // the first leave onwards both report the same sequence, and "entered" appears once in
        // either case.
        EXPECT_EQ(taken(), keep ? (Log { "entered a.mp4", "inside", "outside", "inside", "outside", "inside" }) : (Log { "entered a.mp4", "outside", "inside", "outside", "inside" }));
        leave();
        // The button is released outside the window, where no drop event arrives. The next poll
        // notices it and reports the exit.
        held = false;
        scheduler.advance(DragSessionTracker::pollInterval);
        EXPECT_EQ(taken(), (Log { "outside", "exited", "outside" })) << "released elsewhere: the drag ends";
        // Held again for the second round. The same file is then asked about anew, which works
        // only because the poll has ended the first drag.
        held = true;
    }
}

// A drag is recognised by its first file. The second list also contains a.mp4 but starts with
// b.mp4, so the old drag is ended before the new one is announced, even without a leave between
// them.
TEST_F(RootViewDrags, ANewFirstFileIsANewDragAfterTheOldOnesExit)
{
    // The data are destroyed at the end of the statement, so the comparison has to rest on what
    // the view kept for itself.
    enter(*files({ "a.mp4" }));
    enter(*files({ "b.mp4", "a.mp4" }));
    EXPECT_EQ(taken(), (Log { "entered a.mp4", "inside", "exited", "entered b.mp4,a.mp4", "inside" }));
}

// A drop is refused only after an explicit rejection. Without a verdict the files are delivered,
// in the order in which they were dragged.
TEST_F(RootViewDrags, DropsDeliverEveryFileInOrderUnlessTheDragIsRejected)
{
    // Pending, still waiting for a verdict: delivered like an accepted drop.
    const auto several = files({ "b.mp4", "a.srt", "c.mp4" });
    enter(*several);
    EXPECT_EQ(window.rootView().dragAcceptance(), FileDragAcceptance::pending);
    EXPECT_TRUE(drop(*several));
    // The files are reported before the state returns to outside. A drop that was delivered gives
    // no "exited".
    EXPECT_EQ(taken(), (Log { "entered b.mp4,a.srt,c.mp4", "inside", "dropped b.mp4,a.srt,c.mp4", "outside", "outside" }));
    // With no drag under way the acceptance reads as rejected, so the verdict on one drag cannot
    // leak into the next.
    EXPECT_EQ(window.rootView().dragAcceptance(), FileDragAcceptance::rejected) << "nothing recorded after it";

    // Rejected later, by the owner.
    enter(*several);
    // The entry was accepted at first, but the owner's later verdict replaces that answer for the
    // following move and the drop.
    window.rootView().setFileDragAcceptance(FileDragAcceptance::rejected);
    EXPECT_FALSE(move(*several));
    EXPECT_FALSE(drop(*several));
    // A rejected drop ends the drag with "exited" in place of "dropped". The leading "entered"
    // shows that the earlier drop had ended its drag, so the same files were asked about again.
    EXPECT_EQ(taken(), (Log { "entered b.mp4,a.srt,c.mp4", "inside", "outside", "exited", "outside" }));
}

// Two conditions must hold together, an accepted verdict and the drag being inside. The test
// changes one at a time and watches the overlay follow.
TEST_F(RootViewDrags, TheOverlayCoversTheWholeWindowOnlyWhileAnAcceptedDragIsInside)
{
    PlayerRootView& root = window.rootView();
    const auto clip = files({ "a.mp4" });
    enter(*clip);
    EXPECT_FALSE(root.isFileDragOverlayVisible()) << "pending";
    root.setFileDragAcceptance(FileDragAcceptance::accepted);
    // Stops the test here if there is no overlay, because the next line dereferences it.
    ASSERT_TRUE(root.isFileDragOverlayVisible());
    const FileDragOverlayView& overlay = *root.fileDragOverlay();
    EXPECT_EQ(overlay.parentWidget(), &window) << "over the title strip too";
    EXPECT_EQ(overlay.geometry(), window.rect());
    // Sibling widgets are stacked in the order of the parent's child list, so the last child is
    // drawn on top.
    EXPECT_EQ(window.children().back(), &overlay) << "above everything";
    // Mouse events pass through the overlay to what lies beneath it.
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The tolerance covers a colour kept in 8 bits: 0.12 becomes 31 of 255, which is 0.1216.
    EXPECT_NEAR(overlay.tint().alphaF(), 0.12, 0.005);

    leave();
    EXPECT_FALSE(root.isFileDragOverlayVisible());
    // The verdict is stored even while the drag is outside. The next entry shows the overlay
    // without asking the owner again.
    root.setFileDragAcceptance(FileDragAcceptance::accepted);
    EXPECT_FALSE(root.isFileDragOverlayVisible()) << "accepted outside shows nothing";
    enter(*clip);
    EXPECT_TRUE(root.isFileDragOverlayVisible()) << "until it returns";
    window.resize(800, 450);
    // Lets pending resize and layout events run before the geometry is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay.geometry(), window.rect());
    EXPECT_EQ(window.children().back(), &overlay) << "still above the title strip";
    root.setFileDragAcceptance(FileDragAcceptance::rejected);
    EXPECT_FALSE(root.isFileDragOverlayVisible());
    // Accepted once more, so that the drop has a visible overlay to take away.
    root.setFileDragAcceptance(FileDragAcceptance::accepted);
    drop(*clip);
    EXPECT_FALSE(root.isFileDragOverlayVisible()) << "the drop ends it";
}

} // namespace
} // namespace orvan
