// Any bytes as a policy document: a configuration or a failure, nothing else.
#include "Policy/AppPolicyDecoder.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto result = orvan::AppPolicy::decodeConfiguration(bytes);
    if (const auto* failure = std::get_if<orvan::AppPolicy::DecodeFailure>(&result)) {
        if (failure->description.empty())
            __builtin_trap(); // a rejection always says why
    }
    return 0;
}
