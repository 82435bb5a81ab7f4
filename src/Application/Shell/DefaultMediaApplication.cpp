/*
 * Registers the player as the desktop's default program for the file types of a media group and
 * reports whether it already is. targets() turns the group's filename extensions into distinct
 * types, and isDefault() compares the desktop's answer for each with the player's entry.
 * makeDefault() starts a chain in which setDefault() handles one target, waits for the answer,
 * posts the next step and goes on with index + 1, carrying targets, failures and completion along.
 * isChangingDefaults_ keeps a second chain from starting meanwhile.
 */
#include "Application/Shell/DefaultMediaApplication.hpp"

#include "Platform/Threads/Queues/MainThread.hpp"
#include "Policy/AppPolicy.hpp"

#include <algorithm>

namespace orvan {

std::string displayName(MediaAssociationGroup group)
{
    return group == MediaAssociationGroup::video ? "video" : "audio";
}

DefaultMediaApplication::Environment DefaultMediaApplication::Environment::standard()
{
    Environment environment;
    environment.associations = std::make_shared<MimeAppsAssociations>();
    environment.filenameExtensions = [](MediaAssociationGroup group) {
        const auto list = group == MediaAssociationGroup::video ? AppPolicy::FileAssociations::videoFilenameExtensions()
                                                                : AppPolicy::FileAssociations::audioFilenameExtensions();
        return std::vector<std::string>(list.begin(), list.end());
    };
    environment.post = [](std::function<void()> task) { MainThread::post(std::move(task)); };
    return environment;
}

// The chain in setDefault() relies on weak_from_this(), which yields an empty pointer unless a
// shared_ptr owns the object, hence make_shared here.
std::shared_ptr<DefaultMediaApplication> DefaultMediaApplication::create(Environment environment)
{
    return std::make_shared<DefaultMediaApplication>(Key {}, std::move(environment));
}

DefaultMediaApplication::DefaultMediaApplication(Key, Environment environment)
    : environment_(std::move(environment))
{
}

std::vector<DefaultMediaApplication::Target> DefaultMediaApplication::targets(MediaAssociationGroup group) const
{
    std::vector<Target> targets;
    if (!environment_.associations || !environment_.filenameExtensions)
        return targets;
    for (const std::string& extension : environment_.filenameExtensions(group)) {
        const auto type = environment_.associations->mimeType(extension, displayName(group));
        if (!type)
            continue;
        auto target = std::find_if(targets.begin(), targets.end(), [&](const Target& each) { return each.type == *type; });
        // Extensions that share a type end up in one target: with "a" and "b" of type X and "c" of
        // type Y the result is X {a, b}, Y {c}. The iterator is taken anew from insert(), as the
        // old one may be invalid once the vector grows.
        if (target == targets.end())
            target = targets.insert(targets.end(), Target { *type, {} });
        target->filenameExtensions.push_back(extension);
    }
    return targets;
}

bool DefaultMediaApplication::isDefault(MediaAssociationGroup group) const
{
    const auto all = targets(group);
    // all_of is true for an empty range, so a group without types has to be answered here.
    if (all.empty())
        return false;
    return std::all_of(all.begin(), all.end(), [&](const Target& target) {
        return environment_.associations->defaultApplication(target.type) == environment_.desktopEntry;
    });
}

void DefaultMediaApplication::makeDefault(MediaAssociationGroup group, Completion completion)
{
    if (isChangingDefaults_)
        return;
    isChangingDefaults_ = true;
    setDefault(targets(group), 0, {}, std::move(completion));
}

void DefaultMediaApplication::setDefault(std::vector<Target> targets, std::size_t index, std::vector<Failure> failures,
    Completion completion)
{
    if (index >= targets.size()) {
        // Cleared before the completion runs, so that the completion may call makeDefault() again.
        // With no targets this point is reached inside makeDefault() itself.
        isChangingDefaults_ = false;
        if (completion)
            completion(failures);
        return;
    }
    // Copied out first, because the call below moves targets into the callback.
    const std::string type = targets[index].type;
    environment_.associations->setDefaultApplication(environment_.desktopEntry, type,
        [weak = weak_from_this(), targets = std::move(targets), index, failures = std::move(failures),
            completion = std::move(completion)](const std::optional<std::string>& failure) mutable {
            // The answer may come on any turn; the chain goes on from the main loop.
            const auto self = weak.lock();
            if (!self)
                return;
            self->environment_.post([weak, targets = std::move(targets), index, failures = std::move(failures),
                                        completion = std::move(completion), failure]() mutable {
                // The object may have gone between the answer and this turn, so it is looked up
                // again; if it has, the chain ends without calling the completion.
                const auto self = weak.lock();
                if (!self)
                    return;
                if (failure)
                    failures.push_back({ targets[index].filenameExtensions, *failure });
                else if (self->environment_.associations->defaultApplication(targets[index].type)
                    != self->environment_.desktopEntry)
                    // Written, yet a list the desktop reads first names another program.
                    failures.push_back({ targets[index].filenameExtensions, std::string(shadowedReason) });
                self->setDefault(std::move(targets), index + 1, std::move(failures), std::move(completion));
            });
        });
}

} // namespace orvan
