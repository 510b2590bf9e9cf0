#pragma once

#include <string>

namespace tonquill
{

// The prompt for a new effect: the rules, the project context (may be empty) and the request.
std::string buildEffectPrompt (const std::string& request, const std::string& context);

// The prompt after a failed build: the rules, the context, the request, the code that failed
// and the error the build reported.
std::string buildFixPrompt (const std::string& request, const std::string& failedCode,
                            const std::string& error, const std::string& context);

// The Faust code in a pasted chat reply, trimmed and ending with one line feed; empty when
// the reply holds no code.
std::string extractFaustCode (const std::string& reply);

// Whether the text is, or contains, one of the prompts built above.
bool isTonquillRequest (const std::string& text);

} // namespace tonquill
