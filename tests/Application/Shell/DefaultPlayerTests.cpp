// "Make Default Video/Audio Player" against recorded file associations:
// the types of the policy's extensions, the chain that registers them one
// at a time, the confirmation and the warning, and the items' validation.
#include "Application/Shell/AppDelegate.hpp"
#include "Application/Shell/DefaultMediaApplication.hpp"
#include "Application/Shell/MainMenu.hpp"
#include "FakePlayer.hpp"
#include "ManualScheduler.hpp"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

namespace orvan {
namespace {

// Exercises DefaultMediaApplication, alone and behind the delegate's menu items, with associations
// kept in maps instead of the desktop's own. For each distinct type of a group's extensions the
// chain calls setDefaultApplication, and its answer returns through a posted task, so the next
// type starts only when the test calls runPosted. With answersLater set, the answer itself waits
// too, and a test can stop the chain between any two steps. DefaultPlayerRegistration holds the
// chain and its queue; DefaultPlayerShell adds a delegate that records its questions and warnings.
class RecordedFileAssociations final : public ApplicationAssociations {
public:
    // From filename extension to MIME type. An extension missing here has no type and is never
    // registered.
    std::map<std::string, std::string> types;
    // From MIME type to the entry that opens it, written by successful answers and read back by
    // defaultApplication.
    std::map<std::string, std::string> defaults;
    // From MIME type to the reason its registration is refused with; a type not listed succeeds.
    std::map<std::string, std::string> failures;
    // Written, but another list read first keeps naming another program.
    std::set<std::string> shadowed;
    // Every attempt in the order it was made, refused ones included.
    std::vector<std::string> registered;
    // While set, answers wait for answer().
    bool answersLater = false;
    // Answers held back by answersLater, oldest first.
    std::deque<std::function<void()>> waiting;

    std::optional<std::string> mimeType(const std::string& extension, const std::string& mediaType) const override
    {
        const auto found = types.find(extension);
        // The search is pinned to position 0, so the type has to begin with the media type and a
        // slash. "wav" has "audio/x-wav", which does not begin with "video/", so it has no type in
        // the video group.
        if (found == types.end() || found->second.rfind(mediaType + "/", 0) != 0)
            return std::nullopt;
        return found->second;
    }
    std::optional<std::string> defaultApplication(const std::string& type) const override
    {
        const auto found = defaults.find(type);
        return found == defaults.end() ? std::nullopt : std::optional(found->second);
    }
    void setDefaultApplication(const std::string& entry, const std::string& type, Completion completion) override
    {
        // Recorded before the answer, so an attempt is visible while its answer is still waiting.
        registered.push_back(type);
        // Takes copies of the entry, the type and the completion, because the references passed in
        // may be gone when a delayed answer runs. The failure is looked up at that moment, not
        // when the call is made.
        auto answer = [this, entry, type, completion] {
            const auto failure = failures.find(type);
            // A shadowed type leaves the defaults as they were and yet completes without an error,
            // so the caller notices only by reading the default back.
            if (failure == failures.end() && !shadowed.contains(type))
                defaults[type] = entry;
            completion(failure == failures.end() ? std::nullopt : std::optional(failure->second));
        };
        if (answersLater)
            waiting.push_back(answer);
        else
            answer();
    }
    // Needs an answer in waiting; taking the front of an empty deque is undefined.
    void answer()
    {
        auto next = std::move(waiting.front());
        // Taken off before it runs, so a new registration started by the answer joins the queue
        // behind it without disturbing this one.
        waiting.pop_front();
        next();
    }
};

// The registration with its own main-loop queue, run by hand.
struct DefaultPlayerRegistration {
    std::shared_ptr<RecordedFileAssociations> associations = std::make_shared<RecordedFileAssociations>();
    // Five extensions but two types: "ts", "m2ts" and "mts" share "video/mp2t", "mp4" has its own
    // and "rm" has none. A full chain therefore registers "video/mp2t" and then "video/mp4".
    std::vector<std::string> video { "ts", "m2ts", "mp4", "mts", "rm" };
    std::vector<std::string> audio {};
    std::deque<std::function<void()>> posted;
    // Its callbacks capture this object, which must not be moved. They read the lists when called,
    // so a test can replace video or audio after construction. Declared after the members the
    // callbacks use, it is initialized after them.
    std::shared_ptr<DefaultMediaApplication> application = DefaultMediaApplication::create({
        .associations = associations,
        .filenameExtensions = [this](MediaAssociationGroup group) { return group == MediaAssociationGroup::video ? video : audio; },
        .post = [this](std::function<void()> task) { posted.push_back(std::move(task)); },
    });

    DefaultPlayerRegistration()
    {
        associations->types = { { "ts", "video/mp2t" }, { "m2ts", "video/mp2t" }, { "mts", "video/mp2t" },
            { "mp4", "video/mp4" }, { "mkv", "video/x-matroska" }, { "wav", "audio/x-wav" } };
    }
    void runPosted()
    {
        // Continues until the queue is empty, including tasks that the running ones add, so one
        // call carries a chain to its end when answers come at once. Each task leaves the queue
        // before it runs, because it may post another.
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
};

using Failures = std::vector<DefaultMediaApplication::Failure>;

TEST(DefaultMediaApplication, RegistersEachTypeOnceAndNamesTheExtensionsOfEveryFailedType)
{
    struct Case {
        const char* name;
        std::vector<std::string> extensions;
        // Maps a type to its reason, while the expected failures name extensions: one entry per
        // failed type, with all of its extensions from the list.
        std::map<std::string, std::string> failing;
        std::vector<std::string> registered;
        Failures failures;
        std::set<std::string> shadowed {};
    };
    // In the third case "mkv", "ts", "mp4", "mts" give the types in order of first appearance:
    // "video/x-matroska", "video/mp2t", "video/mp4". "mts" adds no fourth attempt but joins "ts"
    // in the failure of their type, and a failure does not stop the types after it.
    const Case cases[] = {
        { "extensions of one type, failed", { "ts", "m2ts", "mts" }, { { "video/mp2t", "refused" } }, { "video/mp2t" },
            { { { "ts", "m2ts", "mts" }, "refused" } } },
        { "the second of two types failing", { "mp4", "mkv" }, { { "video/x-matroska", "refused" } },
            { "video/mp4", "video/x-matroska" }, { { { "mkv" }, "refused" } } },
        { "all failing, in order", { "mkv", "ts", "mp4", "mts" }, { { "video/mp2t", "one" }, { "video/mp4", "two" } },
            { "video/x-matroska", "video/mp2t", "video/mp4" }, { { { "ts", "mts" }, "one" }, { { "mp4" }, "two" } } },
        { "no type for any", { "rm", "wav" }, {}, {}, {} },
        { "written, but another list names another program", { "mp4", "mkv" }, {}, { "video/mp4", "video/x-matroska" },
            { { { "mkv" }, DefaultMediaApplication::shadowedReason } }, { "video/x-matroska" } },
        { "an empty list", {}, {}, {}, {} },
    };
    for (const Case& each : cases) {
        DefaultPlayerRegistration registration;
        registration.video = each.extensions;
        registration.associations->failures = each.failing;
        registration.associations->shadowed = each.shadowed;
        // Tells a completion that reported no failures from one that never ran.
        std::optional<Failures> reported;
        registration.application->makeDefault(MediaAssociationGroup::video, [&](const Failures& failures) {
            reported = failures;
        });
        registration.runPosted();
        EXPECT_EQ(registration.associations->registered, each.registered) << each.name;
        ASSERT_TRUE(reported) << each.name;
        EXPECT_EQ(*reported, each.failures) << each.name;
        EXPECT_FALSE(registration.application->isChangingDefaults()) << each.name;
        // Partial success is not enough: with "mkv" shadowed, "mp4" has become a default but the
        // group has not.
        EXPECT_EQ(registration.application->isDefault(MediaAssociationGroup::video),
            !each.registered.empty() && each.failing.empty() && each.shadowed.empty())
            << each.name << ": a group without types is never the default";
    }
}

TEST(DefaultMediaApplication, OneChainAtATimeOneTypeAfterAnotherAndNothingOnceItIsGone)
{
    DefaultPlayerRegistration registration;
    registration.associations->answersLater = true;
    // The video requests add 1 and the audio request adds 10, so a final count of 1 shows that the
    // ignored request's completion did not run.
    int completions = 0;
    registration.application->makeDefault(MediaAssociationGroup::video, [&](const Failures&) { ++completions; });
    EXPECT_TRUE(registration.application->isChangingDefaults());
    // A second request while one runs is ignored, completion and all.
    registration.application->makeDefault(MediaAssociationGroup::audio, [&](const Failures&) { completions += 10; });
    EXPECT_EQ(registration.associations->registered, (std::vector<std::string> { "video/mp2t" }));
    // The next type only once the answer has come back on the main loop.
    registration.associations->answer();
    // The answer has been given, but its task is still queued, so the second type has not been
    // started.
    EXPECT_EQ(registration.associations->registered.size(), 1u);
    registration.runPosted();
    EXPECT_EQ(registration.associations->registered, (std::vector<std::string> { "video/mp2t", "video/mp4" }));
    registration.associations->answer();
    registration.runPosted();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(registration.application->isChangingDefaults());

    // An answer for a registration that no longer exists stops the chain.
    registration.associations->registered.clear();
    registration.associations->defaults.clear();
    registration.application->makeDefault(MediaAssociationGroup::video, [&](const Failures&) { ++completions; });
    registration.associations->answer();
    // Gives up the fixture's reference while the answer is still queued. If the task went on
    // regardless, "video/mp4" would be registered second and the completion would raise the count
    // to 2.
    registration.application.reset();
    registration.runPosted();
    EXPECT_EQ(registration.associations->registered.size(), 1u);
    EXPECT_EQ(completions, 1);
}

// The delegate with the registration above, a fake player and its menus.
struct DefaultPlayerShell {
    DefaultPlayerRegistration registration;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    test::ManualScheduler scheduler;
    bool confirms = true;
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    // Declared last and so destroyed before the registration, the scheduler and the lists that its
    // callbacks write to.
    std::optional<AppDelegate> delegate;

    DefaultPlayerShell()
    {
        AppDelegate::Environment environment;
        environment.makePlayer = [this] { return std::make_shared<test::FakePlayer>(log); };
        environment.scheduler = &scheduler;
        environment.defaultApplication = registration.application;
        environment.confirm = [this](const std::string& message, const std::string& informative, const std::string& accept) {
            // Joins the three texts with bars, so one string comparison covers title, explanation
            // and button. The answer is read from confirms at each call, so a test can change it
            // between two choices.
            questions.push_back(message + " | " + informative + " | " + accept);
            return confirms;
        };
        environment.warn = [this](const std::string& message, const std::string& informative) {
            warnings.push_back(message + " | " + informative);
        };
        delegate.emplace(std::move(environment));
        delegate->applicationDidFinishLaunching();
    }
    // Opening the menu validates its items, so the state is read between opening and closing, as a
    // user would see it.
    bool enabled(const std::string& action)
    {
        QMenu& menu = *delegate->mainMenu()->menu("Orvan");
        delegate->mainMenu()->menuWillOpen(menu);
        const bool on = MainMenu::item(menu, action)->isEnabled();
        delegate->mainMenu()->menuDidClose(menu);
        return on;
    }
    // Triggers the item without opening the menu. Qt ignores a trigger on a disabled action, so an
    // item that is off asks no question.
    void choose(const std::string& action) { MainMenu::item(*delegate->mainMenu()->menu("Orvan"), action)->trigger(); }
};

TEST(DefaultPlayerCommands, ConfirmRegisterAndWarnOfTheExtensionsThatFailed)
{
    DefaultPlayerShell shell;
    shell.registration.associations->failures = { { "video/mp2t", "The file could not be written." } };
    ASSERT_TRUE(shell.enabled("makeDefaultVideoPlayer:"));
    // Cancelled: nothing changes.
    shell.confirms = false;
    shell.choose("makeDefaultVideoPlayer:");
    // Drained after the cancel as well, so that a registration merely put off would be noticed.
    shell.registration.runPosted();
    EXPECT_TRUE(shell.registration.associations->registered.empty());
    EXPECT_EQ(shell.questions,
        (std::vector<std::string> { "Make Orvan the Default Video Player? | Orvan will become the default app for "
                                    "the supported video filename extensions. | Make Default" }));

    shell.confirms = true;
    shell.choose("makeDefaultVideoPlayer:");
    shell.registration.runPosted();
    // The refused first type does not keep the second from being registered. The warning then
    // names the three extensions of the refused type and leaves out "mp4".
    EXPECT_EQ(shell.registration.associations->registered, (std::vector<std::string> { "video/mp2t", "video/mp4" }));
    EXPECT_EQ(shell.warnings,
        (std::vector<std::string> { "Some File Associations Could Not Be Changed | Orvan could not become the default "
                                    "app for .ts, .m2ts, .mts.\n\nThe file could not be written." }));
    EXPECT_TRUE(shell.enabled("makeDefaultVideoPlayer:")) << "not the default of every type";
}

TEST(DefaultPlayerCommands, TheItemIsOffWhileRegisteringAndOnceThePlayerIsTheDefault)
{
    DefaultPlayerShell shell;
    shell.registration.associations->answersLater = true;
    shell.choose("makeDefaultVideoPlayer:");
    EXPECT_FALSE(shell.enabled("makeDefaultVideoPlayer:"));
    // One running chain switches off both items, although only the video group is being changed.
    EXPECT_FALSE(shell.enabled("makeDefaultAudioPlayer:"));
    // The menu holds the command back meanwhile; asked all the same, the
    // question shows and nothing starts.
    shell.choose("makeDefaultAudioPlayer:");
    EXPECT_EQ(shell.questions.size(), 1u);
    // Goes past the menu's check, so the question is asked and confirmed; the registration itself
    // then ignores the request because a chain is running.
    shell.delegate->makeDefaultAudioPlayer();
    EXPECT_EQ(shell.questions.size(), 2u);
    EXPECT_EQ(shell.registration.associations->registered, (std::vector<std::string> { "video/mp2t" }));
    // Each answer posts a task, and running that task may start the next type, which adds another
    // waiting answer. The loop ends when no type is left.
    while (!shell.registration.associations->waiting.empty()) {
        shell.registration.associations->answer();
        shell.registration.runPosted();
    }
    EXPECT_EQ(shell.registration.associations->registered, (std::vector<std::string> { "video/mp2t", "video/mp4" }));
    EXPECT_TRUE(shell.warnings.empty());
    // "rm" has no type and does not count against the group: the two registered types are enough.
    EXPECT_FALSE(shell.enabled("makeDefaultVideoPlayer:")) << "the default of every video type";

    // No audio extension has a type: nothing registered, no warning, the
    // item stays on.
    shell.registration.audio = { "caf", "tak" };
    shell.choose("makeDefaultAudioPlayer:");
    shell.registration.runPosted();
    // Still the two video types from before, as neither audio extension is in the recorded types.
    EXPECT_EQ(shell.registration.associations->registered.size(), 2u);
    EXPECT_TRUE(shell.warnings.empty());
    // A group without types never counts as default, so its item is not switched off as the video
    // item was.
    EXPECT_TRUE(shell.enabled("makeDefaultAudioPlayer:"));
    EXPECT_TRUE(shell.enabled("showAboutPanel:"));
}

} // namespace
} // namespace orvan
