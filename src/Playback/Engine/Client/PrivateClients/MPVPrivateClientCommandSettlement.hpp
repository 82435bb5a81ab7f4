#pragma once

#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeCommandBoundary.hpp"
#include "Playback/Engine/Commands/Seeking/MPVSeekCommandArguments.hpp"
#include "Playback/Engine/Decoder/MPVDecoderTicket.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

class MPVDecoderExecutionDomain;
class MPVPrivateClient;

// Runs one engine command asynchronously on a private client and waits, on
// the decoder queue, until the engine's own events prove that it settled,
// its evidence is lost, or it must be abandoned. A command whose settlement
// cannot be proven is handed to the domain, which refuses further native
// operations until the next media boundary.
//
// One per playback command worker; every call runs on the domain's queue and
// blocks it for the whole wait.
class MPVPrivateClientCommandSettlement final {
public:
    // Between two looks at the command's currency.
    static constexpr double eventWait = 0.05;
    // After the command was abandoned, or refused while the engine was
    // seeking, this long for the engine's own acknowledgement.
    static constexpr double settlementDeadline = 5.0;
    // From submission, while the command stays wanted: long enough for an
    // exact seek far into a long-GOP file on a slow machine, but an engine
    // that never settles must not hold the decoder queue for ever.
    static constexpr double settlementCeiling = 30.0;
    // The engine answers a backward step it ignores (no video, or an exact
    // seek still running) with success and never seeks. A step it takes
    // shows its seek right after the reply; one that shows none this long
    // after it ended without moving anything.
    static constexpr double ignoredStepBudget = 0.5;

    struct Command {
        std::string name;
        std::vector<std::string> arguments {};
        std::uint64_t generation = 0;
        // Absent: the wait begins its own command boundary.
        std::optional<MPVDecoderTicket> ticket {};
        bool retirablePreview = false;
    };

    // On whose behalf the command runs.
    struct Operation {
        // Owns the command boundary the wait may begin.
        std::shared_ptr<const void> owner;
        // Whether the request is still the one that may act.
        std::function<bool()> isCurrent;
    };

    MPVPrivateClientCommandSettlement(MPVClientAPI& api, std::shared_ptr<MPVDecoderExecutionDomain> execution,
        const Clock& clock);

    // The settled boundary, or none: refused, failed, retired, lost,
    // abandoned or superseded.
    std::shared_ptr<MPVNativeCommandBoundary> commandAndWaitForRestart(const Command& command,
        MPVPrivateClient& client, const Operation& operation, MPVSeekCommandSupport support);

    // None, without running the submission, once the operation or the
    // ticket's revision has been superseded.
    std::optional<int> submitCommandIfCurrent(const Operation& operation, const MPVDecoderTicket& ticket,
        const std::function<int()>& submission);

    // The reply id of the latest command; decoder queue only.
    std::uint64_t transitionRequestID() const { return transitionRequestID_; }

private:
    struct Wait;

    void drain(mpv_handle* client);
    bool stillWanted(const Operation& operation, const MPVDecoderTicket& ticket) const;
    void await(Wait& wait, const Operation& operation);
    void retainLost(Wait& wait, MPVPrivateClient& client);
    double retirableEventWait() const;

    MPVClientAPI& api_;
    const std::shared_ptr<MPVDecoderExecutionDomain> execution_;
    const Clock& clock_;
    std::uint64_t transitionRequestID_ = 0;
};

} // namespace orvan
