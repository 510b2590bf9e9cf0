// libFuzzer target: the source check, load pinning and the load guard on any bytes.
#include "LibraryLoads.h"
#include "LoadGuard.h"
#include "SourceCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Looks at the last character alone, so a lone "." passes; the empty test must come first, because
// back() on an empty string is undefined.
bool isSentence (const std::string& text)
{
    return ! text.empty() && text.back() == '.';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built from pointer and length, so zero bytes inside the input stay in the source instead of
    // ending it.
    const std::string source (reinterpret_cast<const char*> (data), size);
    const std::string folder = "/nonexistent/faust-libraries";

    const auto check = tonquill::checkSource (source);
    // The verdict and message must agree: ok with no message, or a refusal with a sentence to
    // show.
    if (check.ok ? ! check.message.empty() : ! isSentence (check.message))
        std::abort();

    const auto pinned = tonquill::pinLibraryLoads (source, folder);
    // Pinning may rewrite loads but must not add or lose one, so the name count has to match on
    // both sides.
    const auto names = tonquill::loadedLibraryNames (source);
    if (tonquill::loadedLibraryNames (pinned).size() != names.size())
        std::abort();

    // Either verdict is fine here; what is checked is the form of a refusal.
    const auto error = tonquill::findForbiddenLoad (pinned, folder);
    if (! error.empty() && ! isSentence (error))
        std::abort();
    return 0;
}
