#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Single-writer, single-reader hand-over of a value: the writer never waits
// and never allocates, the reader always gets the newest complete value.
template <typename T>
class TripleBuffer
{
public:
    // Writer side: fill back(), then publish().
    T& back() noexcept { return slots[backIndex]; }

    void publish() noexcept
    {
        const auto previous = middle.exchange (static_cast<std::uint8_t> (backIndex | freshBit), std::memory_order_acq_rel);
        backIndex = previous & indexMask;
    }

    // Reader side: the newest published value (unchanged if nothing new).
    const T& read() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
        {
            const auto previous = middle.exchange (static_cast<std::uint8_t> (frontIndex), std::memory_order_acq_rel);
            frontIndex = previous & indexMask;
        }
        return slots[frontIndex];
    }

private:
    static constexpr std::uint8_t freshBit = 4, indexMask = 3;
    std::array<T, 3> slots {};
    std::atomic<std::uint8_t> middle { 1 };
    std::uint8_t backIndex = 0, frontIndex = 2;
};
