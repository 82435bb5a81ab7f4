/*
 * Turns each request into a closure on the decoder queue that locks a weak reference to the
 * worker, checks for an attached handle, talks to the engine and posts the outcome to the main
 * thread. Property writes meet in applyProperty and commands in runCommand, which translate
 * through the dialect and run inside the execution domain. The handle and dialect are set by
 * attach on that same queue, so closures read them without a lock. A separate counter under its
 * own mutex lets a caller cut short a batch of writes that is queued or already running.
 */
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Engine/Client/MPVPropertyReader.hpp"
#include "Playback/Engine/Commands/MPVCommandText.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Shared/DecimalText.hpp"

namespace orvan {

// Completed only here, so code elsewhere cannot make one and has to use create(). The constructor
// itself must stay public because make_shared calls it.
struct MPVCommandWorker::Construction { };

namespace {

constexpr const char* queueName = "decoder-execution";

// An empty completion posts nothing. The value moves into the posted closure, so delivery does not
// depend on the worker still being alive; the closure is mutable because it moves the value out
// again.
template <class Value>
void deliver(std::function<void(Value)> completion, Value value)
{
    if (!completion)
        return;
    MainThread::post([completion = std::move(completion), value = std::move(value)]() mutable {
        completion(std::move(value));
    });
}

std::string traceArguments(const std::string& name, const std::vector<std::string>& arguments)
{
    // The media path never reaches a trace.
    if (name == "loadfile")
        return "<redacted>";
    return MPVCommandText::joined(arguments);
}

// Takes the name and arguments as the caller gave them, before the dialect rewrites them, so
// traces read the same for every engine dialect.
void traceCommand(const std::string& name, const std::vector<std::string>& arguments,
    std::optional<std::uint64_t> requestID, int result)
{
    auto& trace = PlaybackTrace::shared();
    // Leaves before the payload is built, so a disabled trace costs no string joining.
    if (!trace.isEnabled())
        return;
    PlaybackTraceEvent event {
        .requestID = requestID,
        .payload = {
            { "command", name },
            { "arguments", traceArguments(name, arguments) },
            { "immediateResult", result },
            { "queue", queueName },
        },
    };
    // front() on an empty vector is undefined, so a seek without arguments simply carries no
    // requested position.
    if (name == "seek" && !arguments.empty())
        event.requestedPosition = DecimalText::number(arguments.front());
    // The request id picks the event name: with an id the result describes the submission, without
    // one it is the finished command's result.
    trace.record(PlaybackTraceCategory::command, requestID ? "command.asyncSubmitted" : "command.sync", std::move(event));
}

} // namespace

std::shared_ptr<MPVCommandWorker> MPVCommandWorker::create(std::shared_ptr<MPVDecoderExecutionDomain> execution)
{
    return create(std::move(execution), Options {});
}

std::shared_ptr<MPVCommandWorker> MPVCommandWorker::create(std::shared_ptr<MPVDecoderExecutionDomain> execution,
    Options options)
{
    return std::make_shared<MPVCommandWorker>(Construction {}, std::move(execution), std::move(options));
}

MPVCommandWorker::MPVCommandWorker(const Construction&, std::shared_ptr<MPVDecoderExecutionDomain> execution,
    Options options)
    : execution_(execution ? std::move(execution) : MPVDecoderExecutionDomain::create(options.api ? *options.api : LibMPVClientAPI::shared()))
    , api_(options.api ? *options.api : LibMPVClientAPI::shared())
    , writeString_(std::move(options.writeString))
    , readPlaybackProperty_(std::move(options.readPlaybackProperty))
    , clock_(options.clock ? *options.clock : SystemClock::shared())
{
}

void MPVCommandWorker::attach(mpv_handle* handle, MPVEngineDialect dialect)
{
    // Capturing the dialect by reference works because sync returns only after the closure has
    // run. Work queued earlier still sees the previous handle.
    execution_->queue().sync([this, handle, &dialect] {
        mpv_ = handle;
        dialect_ = std::move(dialect);
    });
}

void MPVCommandWorker::detachAndWait()
{
    // Bumped before waiting, so a batch ahead in the queue stops at its next pair instead of
    // holding up the detach until all its pairs are written. When sync returns, later closures
    // find a null handle and leave the engine alone.
    bumpConfigurationRevision();
    execution_->queue().sync([this] { mpv_ = nullptr; });
}

void MPVCommandWorker::cancelPropertyWrites()
{
    bumpConfigurationRevision();
}

std::uint64_t MPVCommandWorker::configurationRevision() const
{
    std::lock_guard guard(configurationLock_);
    return configurationRevision_;
}

// Returns the new number under the same lock as the increment, so two callers bumping at once
// still get different numbers.
std::uint64_t MPVCommandWorker::bumpConfigurationRevision()
{
    std::lock_guard guard(configurationLock_);
    return ++configurationRevision_;
}

void MPVCommandWorker::setProperty(std::string name, std::string value, std::function<void(int)> completion)
{
    // The boundary is recorded on the calling thread, before the write is queued. This method
    // leaves the batch counter alone, so a single write does not cancel a pending setStrings;
    // queue order decides which value lands last.
    if (!MPVDecoderExecutionDomain::propertyPreservesImage(name, value))
        execution_->invalidate();
    // Holding the worker weakly lets it be destroyed while work waits; the lock inside then keeps
    // it alive until the body ends.
    execution_->queue().async([weak = weak_from_this(), name = std::move(name), value = std::move(value),
                                  completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        // Like a command, a write with nothing to write to says so rather
        // than leaving its caller waiting forever.
        const int result = self && self->mpv_ ? self->applyProperty(name, value) : MPV_ERROR_UNINITIALIZED;
        deliver(std::move(completion), result);
    });
}

void MPVCommandWorker::setStrings(std::vector<std::pair<std::string, std::string>> pairs)
{
    // The number identifies this batch. If batch 5 is on its third pair when a new call bumps the
    // counter to 6, the next check sees 6 instead of 5 and batch 5 ends. An empty list writes
    // nothing but still cancels the batch before it.
    const std::uint64_t batch = bumpConfigurationRevision();
    // One boundary covers the whole batch, so the search ends at the first pair that may change
    // the picture.
    for (const auto& [name, value] : pairs) {
        if (!MPVDecoderExecutionDomain::propertyPreservesImage(name, value)) {
            execution_->invalidate();
            break;
        }
    }
    execution_->queue().async([weak = weak_from_this(), batch, pairs = std::move(pairs)] {
        auto self = weak.lock();
        if (!self || !self->mpv_)
            return;
        for (const auto& [name, value] : pairs) {
            // Checked before each pair because the counter can move while a write is running; that
            // write still completes.
            if (self->configurationRevision() != batch)
                return;
            self->applyProperty(name, value);
        }
    });
}

// The trace and the domain get the worker's own name and value, while the engine or the injected
// writer gets the translated pair. The write's result comes back through the domain.
int MPVCommandWorker::applyProperty(const std::string& name, const std::string& value)
{
    auto& trace = PlaybackTrace::shared();
    if (trace.isEnabled())
        trace.record(PlaybackTraceCategory::command, "command.property",
            PlaybackTraceEvent { .payload = {
                                     { "property", name },
                                     { "value", value },
                                     { "queue", queueName },
                                 } });
    const auto write = dialect_.propertyWrite(name, value);
    return execution_->setProperty(name, value, [&] {
        return writeString_ ? writeString_(mpv_, write.name, write.value)
                            : api_.setPropertyString(mpv_, write.name, write.value);
    });
}

void MPVCommandWorker::command(std::string name, std::vector<std::string> arguments,
    std::optional<std::uint64_t> requestID, std::function<void(int)> completion)
{
    // Every command counts as a possible picture change here; there is no exemption by name as
    // there is for properties.
    execution_->invalidate();
    execution_->queue().async([weak = weak_from_this(), name = std::move(name), arguments = std::move(arguments),
                                  requestID, completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        const int result = self && self->mpv_ ? self->runCommand(name, arguments, requestID, nullptr)
                                              : MPV_ERROR_UNINITIALIZED;
        deliver(std::move(completion), result);
    });
}

void MPVCommandWorker::loadFile(std::vector<std::string> arguments, std::function<void(LoadFileResult)> completion)
{
    execution_->invalidate();
    execution_->queue().async(
        [weak = weak_from_this(), arguments = std::move(arguments), completion = std::move(completion)]() mutable {
            auto self = weak.lock();
            // Starts out as MPV_ERROR_UNINITIALIZED with no entry id, which is what the completion
            // receives when no handle is attached.
            LoadFileResult loaded;
            if (self && self->mpv_) {
                MPVNode reply(self->api_);
                loaded.result = self->runCommand("loadfile", arguments, std::nullopt, &reply);
                const mpv_node* entry = MPVNode::member(reply.get(), "playlist_entry_id");
                // A load can succeed without an id: a missing member or one of another format
                // leaves it empty. The integer is copied out while reply is still in scope.
                if (loaded.result >= 0 && entry && entry->format == MPV_FORMAT_INT64)
                    loaded.playlistEntryID = entry->u.int64;
            }
            deliver(std::move(completion), loaded);
        });
}

// Shared by command and loadFile. The request id takes precedence over reply, so an asynchronous
// command never fills the node.
int MPVCommandWorker::runCommand(const std::string& name, const std::vector<std::string>& arguments,
    std::optional<std::uint64_t> requestID, MPVNode* reply)
{
    // The name goes first because the dialect translates the whole vector: "seek" with {"10",
    // "absolute"} becomes {"seek", "10", "absolute"} before translation.
    std::vector<std::string> argv { name };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv = dialect_.command(std::move(argv));
    auto& execution = *execution_;
    const int result = execution.mutate([&] {
        if (requestID)
            return api_.commandAsync(mpv_, *requestID, argv);
        return reply ? api_.commandReturning(mpv_, argv, reply->fill()) : api_.command(mpv_, argv);
    });
    // A media boundary that took effect retires a predecessor whose
    // evidence was lost.
    if (result >= 0 && (name == "loadfile" || name == "stop"))
        execution.discardPredecessorOnQueue();
    // Uses the original name, as the "loadfile" check that redacts the media path depends on it.
    traceCommand(name, arguments, requestID, result);
    return result;
}

std::optional<MPVPlaybackPropertyValue> MPVCommandWorker::readOnQueue(const MPVPlaybackProperty& property)
{
    if (readPlaybackProperty_)
        return readPlaybackProperty_(mpv_, property);
    // Built for each read, so it follows whichever dialect is attached now.
    return MPVPropertyReader(api_, dialect_).read(mpv_, property);
}

void MPVCommandWorker::readProperty(MPVPlaybackProperty property, IsCurrent isCurrent,
    std::function<void(std::optional<MPVPlaybackPropertyValue>)> completion)
{
    using Value = std::optional<MPVPlaybackPropertyValue>;
    // Calling an empty std::function throws, so a missing test becomes one that always passes.
    if (!isCurrent)
        isCurrent = [] { return true; };
    execution_->queue().async([weak = weak_from_this(), property = std::move(property), isCurrent,
                                  completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        Value value;
        // The first check spares the engine a read nobody wants; the second drops a value whose
        // request went stale during the read.
        if (self && self->mpv_ && isCurrent()) {
            value = self->readOnQueue(property);
            if (!isCurrent())
                value.reset();
        }
        if (!completion)
            return;
        // Posted directly instead of through deliver, because currency is tested once more on the
        // main thread. A stale request still has its completion called, with no value.
        MainThread::post([isCurrent = std::move(isCurrent), completion = std::move(completion), value = std::move(value)] {
            completion(isCurrent() ? value : Value());
        });
    });
}

void MPVCommandWorker::readMetrics(std::function<void(Metrics)> completion)
{
    execution_->queue().async([weak = weak_from_this(), completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        Metrics metrics;
        if (self && self->mpv_) {
            // Reads through the standard reader, so an injected readPlaybackProperty plays no part
            // in metrics. Without a handle both fields stay empty.
            const MPVPropertyReader properties(self->api_, self->dialect_);
            metrics.position = properties.read<double>(self->mpv_, "time-pos");
            metrics.audioPosition = properties.read<double>(self->mpv_, "audio-pts");
        }
        deliver(std::move(completion), metrics);
    });
}

void MPVCommandWorker::readPlaybackObservation(MPVPlaybackObservation::Request request, IsCurrent isCurrent,
    std::function<void(std::optional<MPVPlaybackObservation>)> completion)
{
    if (!isCurrent)
        isCurrent = [] { return true; };
    request.tracks = false;
    execution_->queue().async([weak = weak_from_this(), request, isCurrent = std::move(isCurrent),
                                  completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        std::optional<MPVPlaybackObservation> observation;
        if (self && self->mpv_ && isCurrent()) {
            // A request that stops being current stops touching the engine.
            const MPVPlaybackPropertyReader reader = [&](mpv_handle*, const MPVPlaybackProperty& property) {
                // Ignores the handle it is passed and uses the attached one through readOnQueue.
                // Once the request is stale the remaining reads yield nothing, and the partly
                // filled observation is discarded below.
                return isCurrent() ? self->readOnQueue(property) : std::nullopt;
            };
            observation = MPVPlaybackObservation::read(self->mpv_, request, self->execution_, reader, self->clock_);
            if (!isCurrent())
                observation.reset();
        }
        deliver(std::move(completion), std::move(observation));
    });
}

void MPVCommandWorker::copyVideoFrame(std::function<void(std::optional<QImage>)> completion)
{
    // Goes straight to the API instead of through runCommand, so copying a frame records no
    // mutation boundary and leaves readings in flight valid.
    execution_->queue().async([weak = weak_from_this(), completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        std::optional<QImage> image;
        if (self && self->mpv_) {
            mpv_node node {};
            const auto argv = self->dialect_.command({ "screenshot-raw", "video" });
            // The node holds a result only when the command succeeds, so it is freed only on that
            // path. The image has its own copy of the pixels by then. A failed command or an
            // unusable node delivers none.
            if (self->api_.commandReturning(self->mpv_, argv, &node) >= 0) {
                image = imageFromScreenshotNode(node);
                self->api_.freeNodeContents(&node);
            }
        }
        deliver(std::move(completion), std::move(image));
    });
}

} // namespace orvan
