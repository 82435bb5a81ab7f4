/*
 * Builds one line of text from a list; leading empty arguments add nothing, so {"", "a"} gives
 * "a".
 */
#include "Playback/Engine/Commands/MPVCommandText.hpp"

namespace orvan::MPVCommandText {

std::string joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments) {
        if (!text.empty())
            text += ' ';
        text += argument;
    }
    return text;
}

} // namespace orvan::MPVCommandText
