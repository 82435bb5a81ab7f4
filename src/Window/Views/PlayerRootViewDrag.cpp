// The root view as the window's drop target for files: one decision per
// drag, the overlay while an accepted drag is inside, the drop handed on.
#include "Platform/Input/DragSessionTracker.hpp"
#include "Platform/Input/PointerButtons.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Window/Views/FileDragOverlayView.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace orvan {

namespace {

// Compares the paths as text after folding "." and "..", without touching the disk: /a/./b.srt and
// /a/c/../b.srt are the same file, while a symbolic link and its target are two.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return a.lexically_normal() == b.lexically_normal();
}

} // namespace

void PlayerRootView::becomeDropTarget()
{
    // Hosted, the window takes every drag over it, the title strip's
    // included, and this view handles them; alone, it takes its own.
    QWidget* host = window();
    if (host == this) {
        setAcceptDrops(true);
        return;
    }
    // Qt hands a drag to the innermost widget that accepts drops. With this view out of the
    // running the host stays the one target, so crossing from the title strip to the video brings
    // no leave and new enter.
    setAcceptDrops(false);
    host->setAcceptDrops(true);
    // From here the host's events pass through eventFilter before the host sees them. Installing
    // the same filter twice does not deliver events twice.
    host->installEventFilter(this);
}

std::vector<std::filesystem::path> PlayerRootView::fileURLs(const QMimeData* data)
{
    std::vector<std::filesystem::path> urls;
    // Missing data and data without URLs give an empty list, and remote URLs are skipped, so
    // callers need only test for empty. The order is kept, since the first file stands for the
    // whole drag.
    if (!data || !data->hasUrls())
        return urls;
    for (const QUrl& each : data->urls()) {
        if (each.isLocalFile())
            urls.emplace_back(each.toLocalFile().toStdString());
    }
    return urls;
}

DragSessionTracker& PlayerRootView::dragSessions()
{
    // Made through the setter, so that the default tracker gets its onEnded callback like an
    // injected one.
    if (!dragSessions_)
        setDragSessionTracker(std::make_unique<DragSessionTracker>(MainThreadScheduler::shared(), PointerButtons::anyHeld));
    return *dragSessions_;
}

void PlayerRootView::setDragSessionTracker(std::unique_ptr<DragSessionTracker> tracker)
{
    dragSessions_ = std::move(tracker);
    // Whether a drag is recorded is read when the end is noticed, not when the callback is
    // installed, as the number comes and goes with each drag.
    if (dragSessions_)
        dragSessions_->onEnded = [this] { draggingEnded(dragSequenceNumber_.has_value()); };
}

void PlayerRootView::dragEnterEvent(QDragEnterEvent* event) { handleDragEvent(event); }
void PlayerRootView::dragMoveEvent(QDragMoveEvent* event) { handleDragEvent(event); }
void PlayerRootView::dragLeaveEvent(QDragLeaveEvent* event) { handleDragEvent(event); }
void PlayerRootView::dropEvent(QDropEvent* event) { handleDragEvent(event); }

bool PlayerRootView::eventFilter(QObject* watched, QEvent* event)
{
    // Events of a former host are left alone: after a move to another window the old one may still
    // have this filter.
    if (watched != window())
        return QWidget::eventFilter(watched, event);
    // The overlay is a plain child of the host, so it is resized by hand here. The host already
    // has its new size when the event arrives.
    if (event->type() == QEvent::Resize && fileDragOverlay_ && fileDragOverlay_->parentWidget() == watched) {
        fileDragOverlay_->setGeometry(window()->rect());
        // The window lays its title strip out on top after this; the tint
        // goes back above it.
        if (!fileDragOverlay_->isHidden()) {
            // The lambda holds a QPointer because the overlay may be deleted before the queued
            // call runs.
            QMetaObject::invokeMethod(
                fileDragOverlay_, [overlay = fileDragOverlay_] { if (overlay) overlay->raise(); }, Qt::QueuedConnection);
        }
    }
    // True stops the event here, so the host never handles a drag event itself; a resize falls to
    // the default case and still reaches it.
    return handleDragEvent(event) || QWidget::eventFilter(watched, event);
}

bool PlayerRootView::handleDragEvent(QEvent* event)
{
    const auto answer = [](QDropEvent& drop, bool copies) {
        if (copies) {
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
        } else {
            drop.setDropAction(Qt::IgnoreAction);
            drop.ignore();
        }
    };
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto& enter = static_cast<QDragEnterEvent&>(*event);
        const auto urls = fileURLs(enter.mimeData());
        // A drag without local files is turned away before anything is recorded, and the owner is
        // not asked.
        if (urls.empty()) {
            answer(enter, false);
            return true;
        }
        // Taken as the drag's target even when refused, so that the leave
        // still arrives; the refusal is in the action and the moves' answer.
        const bool copies = draggingEntered(urls, dragSessions().entered());
        enter.setDropAction(copies ? Qt::CopyAction : Qt::IgnoreAction);
        enter.accept();
        return true;
    }
    case QEvent::DragMove: {
        auto& move = static_cast<QDragMoveEvent&>(*event);
        // Only a rejected drag is refused here; one still pending is answered with a copy until
        // the verdict comes.
        answer(move, dragSequenceNumber_ && draggingUpdated());
        return true;
    }
    case QEvent::DragLeave:
        if (dragSequenceNumber_) {
            // Leaving keeps the number, files and acceptance, which is how a return is recognised
            // as the same drag.
            draggingExited();
            dragSessions().left();
        }
        event->accept();
        return true;
    case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(*event);
        // A drop from another program may carry nothing readable any more
        // (its data cannot always be fetched at the drop): the files read at
        // the drag's entry are the same drag's.
        auto urls = fileURLs(drop.mimeData());
        if (urls.empty() && dragSequenceNumber_)
            urls = draggedURLs_;
        if (!dragSequenceNumber_ && urls.empty()) {
            answer(drop, false);
            return true;
        }
        // Read before the drop is performed, because finishDrag clears the number on every path
        // through performDragOperation.
        const bool wasRecorded = dragSequenceNumber_.has_value();
        const bool result = performDragOperation(urls);
        // The drag is over once it is dropped, taken or not.
        draggingEnded(wasRecorded);
        answer(drop, result);
        return true;
    }
    default:
        return false;
    }
}

// Records a new drag and asks the owner, or resumes the recorded one. The list must not be empty.
// If drag 7 leaves and returns with the same first file, its earlier answer is reused; a different
// number or first file makes it a new drag.
bool PlayerRootView::draggingEntered(const std::vector<std::filesystem::path>& urls, std::uint64_t sequenceNumber)
{
    const std::filesystem::path& first = urls.front();
    if (dragSequenceNumber_ == sequenceNumber && draggedURL_ && sameFile(*draggedURL_, first)) {
        isFileDragInside_ = true;
        reportDragState(true);
        updateFileDragOverlay();
        return dragAcceptance_ != FileDragAcceptance::rejected;
    }
    // The previous drag's end was never seen, so the owner hears of it now, before the new drag
    // overwrites the record.
    if (dragSequenceNumber_ && !didPerformDrop_ && onFileDragExited)
        onFileDragExited();
    draggedURL_ = first;
    draggedURLs_ = urls;
    dragSequenceNumber_ = sequenceNumber;
    isFileDragInside_ = true;
    didPerformDrop_ = false;
    // Set before the owner is asked: a verdict given inside the callback then finds the drag
    // inside, can show the overlay at once and is not overwritten by pending.
    dragAcceptance_ = FileDragAcceptance::pending;

    bool keeps = false;
    if (onFilesDragEntered)
        keeps = onFilesDragEntered(urls);
    else if (onFileDragEntered)
        keeps = onFileDragEntered(first);
    if (!keeps) {
        // The number and files stay recorded, so the same drag coming back is refused without a
        // second question.
        dragAcceptance_ = FileDragAcceptance::rejected;
        return false;
    }
    // A verdict the owner set while it decided stays.
    reportDragState(true);
    return true;
}

void PlayerRootView::draggingExited()
{
    isFileDragInside_ = false;
    reportDragState(false);
    hideFileDragOverlay();
}

bool PlayerRootView::performDragOperation(const std::vector<std::filesystem::path>& urls)
{
    // didPerformDrop_ stays false on this path, so for a recorded drag draggingEnded goes on to
    // report an exit to the owner.
    if (dragAcceptance_ == FileDragAcceptance::rejected) {
        finishDrag();
        return false;
    }
    // The single-file callback gets the file the decision was made on; the drop's own first file
    // serves only when none was recorded.
    std::optional<std::filesystem::path> url = draggedURL_;
    if (!url && !urls.empty())
        url = urls.front();
    if (!url) {
        finishDrag();
        return false;
    }
    // Set ahead of the callbacks and whatever they answer: a drop the owner declines is still a
    // drop, and no exit is reported for it.
    didPerformDrop_ = true;
    bool result = false;
    if (onFilesDropped)
        result = onFilesDropped(urls);
    else if (onFileDropped)
        result = onFileDropped(*url);
    finishDrag();
    return result;
}

// Reached from a drop and from the tracker's onEnded. After a drop finishDrag has already run
// once, so the owner can hear onFileDragStateChanged(false) twice in a row.
void PlayerRootView::draggingEnded(bool wasRecorded)
{
    if (!didPerformDrop_ && wasRecorded && onFileDragExited)
        onFileDragExited();
    finishDrag();
    // Uses the member rather than dragSessions(), so that ending a drag never creates a tracker.
    if (dragSessions_)
        dragSessions_->finished();
}

// Clears the record but leaves didPerformDrop_ alone: draggingEnded reads it after the drop has
// passed through here, and the next new drag resets it.
void PlayerRootView::finishDrag()
{
    isFileDragInside_ = false;
    reportDragState(false);
    hideFileDragOverlay();
    draggedURL_.reset();
    draggedURLs_.clear();
    dragSequenceNumber_.reset();
    dragAcceptance_ = FileDragAcceptance::rejected;
}

void PlayerRootView::reportDragState(bool isInside)
{
    if (onFileDragStateChanged)
        onFileDragStateChanged(isInside);
}

void PlayerRootView::setFileDragAcceptance(FileDragAcceptance acceptance)
{
    // A verdict that comes while the drag is outside is only stored; the overlay appears when the
    // drag returns.
    dragAcceptance_ = acceptance;
    updateFileDragOverlay();
}

QWidget& PlayerRootView::overlayHost() { return *window(); }

void PlayerRootView::updateFileDragOverlay()
{
    if (!isFileDragInside_ || dragAcceptance_ != FileDragAcceptance::accepted) {
        hideFileDragOverlay();
        return;
    }
    QWidget& host = overlayHost();
    // The host owns the overlay and may delete it; the QPointer then reads null and a new one is
    // made here.
    if (!fileDragOverlay_)
        fileDragOverlay_ = new FileDragOverlayView(&host);
    else if (fileDragOverlay_->parentWidget() != &host)
        fileDragOverlay_->setParent(&host);
    fileDragOverlay_->setGeometry(host.rect());
    fileDragOverlay_->raise();
    fileDragOverlay_->show();
}

void PlayerRootView::hideFileDragOverlay()
{
    if (fileDragOverlay_)
        fileDragOverlay_->hide();
}

const FileDragOverlayView* PlayerRootView::fileDragOverlay() const { return fileDragOverlay_.data(); }

// Asks isHidden rather than isVisible, so the answer does not depend on the window itself being on
// screen.
bool PlayerRootView::isFileDragOverlayVisible() const { return fileDragOverlay_ && !fileDragOverlay_->isHidden(); }

} // namespace orvan
