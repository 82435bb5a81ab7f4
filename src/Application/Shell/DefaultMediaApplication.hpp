#pragma once

#include "Platform/Desktop/DefaultApplication.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan {

enum class MediaAssociationGroup { video,
    audio };

// "video" or "audio".
std::string displayName(MediaAssociationGroup group);

// Makes the player the desktop's opener of every file type the policy
// lists for video or audio, and tells whether it is one already. The types
// are registered one after another, each answer taken on the main thread;
// a failed type does not stop the others. Main thread only.
class DefaultMediaApplication final : public std::enable_shared_from_this<DefaultMediaApplication> {
public:
    static constexpr const char* desktopEntry = "net.vantrelske.Orvan.desktop";
    // Why a type whose entry was written still opens in another program.
    static constexpr const char* shadowedReason
        = "Another association list of the desktop, read before the user’s own, names another application.";

    struct Failure {
        std::vector<std::string> filenameExtensions;
        std::string error;
        bool operator==(const Failure&) const = default;
    };
    using Completion = std::function<void(const std::vector<Failure>&)>;

    struct Environment {
        std::shared_ptr<ApplicationAssociations> associations;
        // The group's extensions, in the policy's order, read anew each time.
        std::function<std::vector<std::string>(MediaAssociationGroup)> filenameExtensions;
        // Runs on a later turn of the main loop.
        std::function<void(std::function<void()>)> post;
        std::string desktopEntry = DefaultMediaApplication::desktopEntry;

        // The desktop's associations, the policy's lists and the main loop.
        static Environment standard();
    };

    static std::shared_ptr<DefaultMediaApplication> create(Environment environment = Environment::standard());

    bool isChangingDefaults() const { return isChangingDefaults_; }
    // False for a group without types.
    bool isDefault(MediaAssociationGroup group) const;
    // Ignored while a registration runs: the completion is not called then.
    void makeDefault(MediaAssociationGroup group, Completion completion);

    struct Target {
        std::string type;
        std::vector<std::string> filenameExtensions;
        bool operator==(const Target&) const = default;
    };
    // The group's types, in the order their first extension comes, each with
    // its extensions in the policy's order; an extension without a type is
    // left out.
    std::vector<Target> targets(MediaAssociationGroup group) const;

    struct Key {
        explicit Key() = default;
    };
    DefaultMediaApplication(Key, Environment environment);

private:
    void setDefault(std::vector<Target> targets, std::size_t index, std::vector<Failure> failures,
        Completion completion);

    Environment environment_;
    bool isChangingDefaults_ = false;
};

} // namespace orvan
