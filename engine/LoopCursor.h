// Where the looping stream stands in the loop it plays: the loop byte its next
// write begins with, how much of what it wrote may still wait at the server,
// and the span a rewrite of that covers. Arithmetic, kept apart from the
// stream so that it can be checked without a server, and the copy out of
// the loop that every backend makes.
//
// A loop has at least one byte: one of none would never be written round, and
// nothing could be found in it. So start takes a length above 0, a loop byte
// handed in lies inside the loop, and a frame has at least one byte; each is
// asserted. Without a loop (before start, after stop) there is nothing to
// write and nothing to rewrite.
#pragma once

#include <cstddef>
#include <cstdint>

class LoopCursor {
public:
    // length bytes of the loop, cyclically from the loop byte from.
    struct Span {
        std::size_t from = 0;
        std::size_t length = 0;
        // The relative seek that puts the span's last byte where the last
        // write ended.
        std::int64_t seek() const { return -static_cast<std::int64_t>(length); }
    };

    // A loop of loopLength bytes, from its first byte, nothing written yet;
    // loopLength > 0.
    void start(std::size_t loopLength);
    // No loop: nothing to write.
    void stop();
    // A stream made anew holds nothing; the loop plays on where it stood.
    void forgetQueued() { writtenAhead_ = 0; }

    std::size_t loopLength() const { return loopLength_; }
    std::size_t position() const { return position_; }
    std::size_t writtenAhead() const { return writtenAhead_; }

    // The loop byte that stands bytes after from, going round the end; byte 0
    // without a loop.
    std::size_t after(std::size_t from, std::size_t bytes) const;
    // How many of bytes from the loop byte from lie before the loop's end;
    // only with a loop, never 0 while bytes is not.
    std::size_t runBeforeEnd(std::size_t from, std::size_t bytes) const;

    // Copies size bytes of loop, the loop's memory, from the loop byte from
    // on, going round its end; each byte read as ToneBuffer.h says.
    void copy(const std::uint8_t* loop, std::size_t from, std::uint8_t* target,
              std::size_t size) const;

    // bytes more were handed to the stream; the server queues at most capacity.
    void wrote(std::size_t bytes, std::size_t capacity);
    // What a rewrite of the queue writes again, in whole frames: all that may
    // still wait, ending where the last write ended (an empty span there when
    // not one whole frame waits, and without a loop); frameSize > 0.
    Span rewrite(std::size_t frameSize) const;

private:
    std::size_t loopLength_ = 0;
    std::size_t position_ = 0;
    std::size_t writtenAhead_ = 0;
};
