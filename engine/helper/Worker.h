#pragma once

#include "HelperProtocol.h"

namespace tonquill::helper
{

// Exit status of a worker that went over its memory limit.
constexpr int outOfMemoryExit = 86;

// Compiles once with each back end, so that workers forked afterwards start warm.
void warmUp (const std::string& libraryDir);

// Runs one job with libfaust in this process and says what came of it. Called in a worker
// that ends afterwards.
HelperReply runJob (const HelperRequest& request);

// Limits this process to the request's memory and time, and makes it end as one that ran out
// of memory when it crashes near its limit.
void limitWorker (const HelperRequest& request);

} // namespace tonquill::helper
