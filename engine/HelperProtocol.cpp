/*
 * Turns helper requests and replies into length-prefixed frames and back. Each frameOf puts its
 * fields in a fixed order without names or tags, and the matching parse must read them in that
 * same order, so the two change together. FrameReader gathers bytes as they arrive and hands out
 * whole bodies, which are what parse takes.
 */
#include "HelperProtocol.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tonquill
{
namespace
{
void putNumber (std::string& out, std::uint64_t value)
{
    // The lowest byte goes first whatever the machine's own order: 258 becomes 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}

void putText (std::string& out, const std::string& text)
{
    putNumber (out, text.size());
    out += text;
}

std::uint64_t numberAt (const char* at)
{
    std::uint64_t value = 0;
    // Without the unsigned char cast a byte such as 0xff could be negative and set all the higher
    // bits.
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t (static_cast<unsigned char> (at[i])) << (8 * i);
    return value;
}

// Reads fields in the order they were put; any read past the end fails the rest.
struct Fields
{
    const std::string& body;
    size_t at = 0;
    bool ok = true;

    std::uint64_t number()
    {
        if (! ok || body.size() - at < 8)
        {
            ok = false;
            return 0;
        }
        const auto value = numberAt (body.data() + at);
        at += 8;
        return value;
    }

    std::string text()
    {
        const auto size = number();
        // The size is compared with what is left instead of being added to 'at', where a huge
        // value could wrap round. 'at' never passes the end, so the subtraction cannot wrap.
        if (! ok || body.size() - at < size)
        {
            ok = false;
            return {};
        }
        std::string value = body.substr (at, static_cast<size_t> (size));
        at += static_cast<size_t> (size);
        return value;
    }

    // Bytes left over count as a failure too, so a body with extra fields is refused.
    bool done() const { return ok && at == body.size(); }
};

std::string framed (std::string body)
{
    std::string frame;
    frame.reserve (body.size() + 8);
    putNumber (frame, body.size());
    frame += body;
    return frame;
}

std::uint64_t bitsOf (double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

double doubleOf (std::uint64_t bits)
{
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

std::string frameOf (const HelperRequest& request)
{
    std::string body;
    putNumber (body, request.id);
    putNumber (body, static_cast<std::uint64_t> (request.job));
    putNumber (body, request.interpreter ? 1 : 0);
    putNumber (body, bitsOf (request.limitSeconds));
    putNumber (body, request.memoryLimitBytes);
    putText (body, request.libraryDir);
    putText (body, request.source);
    return framed (std::move (body));
}

std::string frameOf (const HelperReply& reply)
{
    std::string body;
    // The fixed part is six eight-byte numbers, two of them text lengths: 48 bytes, so 64 is
    // enough.
    body.reserve (reply.code.size() + reply.message.size() + 64);
    putNumber (body, reply.id);
    putNumber (body, static_cast<std::uint64_t> (reply.outcome));
    putText (body, reply.message);
    putNumber (body, reply.arrayBytes);
    putNumber (body, reply.staticBytes);
    putText (body, reply.code);
    return framed (std::move (body));
}

bool parse (const std::string& body, HelperRequest& request)
{
    Fields f { body };
    request.id = f.number();
    const auto job = f.number();
    const auto interpreter = f.number();
    request.limitSeconds = doubleOf (f.number());
    request.memoryLimitBytes = f.number();
    request.libraryDir = f.text();
    request.source = f.text();
    // The range checks come before the casts to the enum and must grow with it. The negated
    // comparison also refuses NaN, which "<= 0.0" would let through. On false the request may
    // already be partly overwritten.
    if (! f.done() || job > 3 || interpreter > 1 || ! (request.limitSeconds > 0.0))
        return false;
    request.job = static_cast<HelperRequest::Job> (job);
    request.interpreter = interpreter == 1;
    return true;
}

bool parse (const std::string& body, HelperReply& reply)
{
    Fields f { body };
    reply.id = f.number();
    const auto outcome = f.number();
    reply.message = f.text();
    reply.arrayBytes = f.number();
    reply.staticBytes = f.number();
    reply.code = f.text();
    if (! f.done() || outcome > 6)
        return false;
    reply.outcome = static_cast<HelperReply::Outcome> (outcome);
    return true;
}

bool readAvailable (int fd, std::string& into)
{
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        // Reading goes on until the descriptor has nothing more, so a blocking one would wait
        // here. A return of 0 means the end; bytes read before it stay in 'into'.
        if (n > 0)
            into.append (buffer, static_cast<size_t> (n));
        else if (! (n < 0 && errno == EINTR))
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void FrameReader::add (const char* data, size_t size)
{
    // Used bytes are dropped only once they make up at least half of the buffer, so an erase never
    // moves more than it frees: with 60 of 100 used, 40 are moved.
    if (consumed > 0 && consumed >= pending.size() / 2)
    {
        pending.erase (0, consumed);
        consumed = 0;
    }
    pending.append (data, size);
}

bool FrameReader::next (std::string& body)
{
    if (isBroken || pending.size() - consumed < 8)
        return false;
    const auto size = numberAt (pending.data() + consumed);
    // Checked as soon as the length is in, before any waiting for the body, so an oversized frame
    // is not collected first.
    if (size > maxFrameBytes)
    {
        isBroken = true;
        return false;
    }
    // 'consumed' stays put while the frame is incomplete, so the next call reads the length again.
    // A 5-byte body needs 13 bytes pending.
    if (pending.size() - consumed - 8 < size)
        return false;
    body.assign (pending, consumed + 8, static_cast<size_t> (size));
    consumed += 8 + static_cast<size_t> (size);
    return true;
}

} // namespace tonquill
