#pragma once

#include "HelperProtocol.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <sys/types.h>

namespace tonquill
{

// The host's side of tonquill-compiler, the one process that compiles for it. Started once
// (by exec, never a fork of the host), it forks a worker per job under the time and memory
// limits; the host only loads what they made. Any thread may ask for a build; a helper that
// ends or stops answering is killed and started again at the next build.
class CompilerHelper
{
public:
    static CompilerHelper& shared();

    // Starts the helper if it isn't running, so that it is warm by the first build.
    void startEarly();

    // Sends the request and waits for its reply, at most its limit and a few seconds more.
    HelperReply build (HelperRequest request);

    // The running helper's process, or -1.
    pid_t processId();

    // The program started as the helper; empty restores the one beside this library.
    void setCommand (const std::string& path);

    // Every address-space limit a worker gets.
    static constexpr std::uint64_t memoryLimitBytes = std::uint64_t (2) << 30;

private:
    CompilerHelper() = default;

    bool startLocked();
    void stopLocked();
    void failAllLocked (HelperReply::Outcome outcome);
    bool sendLocked (const std::string& frame);
    void readLocked (std::unique_lock<std::mutex>& lock, int waitMs);

    std::mutex lock;
    std::condition_variable answered;
    std::string command;
    pid_t pid = -1;
    int toHelper = -1;
    int fromHelper = -1;
    std::uint64_t generation = 0;    // counts the helpers started
    std::uint64_t nextId = 1;
    bool reading = false;
    FrameReader reader;
    std::map<std::uint64_t, HelperReply> replies;
    std::map<std::uint64_t, std::uint64_t> waiting;    // request id -> generation it was sent to
};

} // namespace tonquill
