// The bounds of one page's work on their own: the memory limit counts what a
// MuPDF context holds and refuses what would pass it, and the deadline stops
// MuPDF's runs at their next look at the cookie.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

extern "C" {
#include <mupdf/fitz.h>
}

#include "realhost/bounds/MemoryLimit.h"
#include "realhost/bounds/PageDeadline.h"

namespace {

using realhost::MemoryHeld;
using realhost::MemoryLimit;
using realhost::PageDeadline;

TEST(MemoryLimit, AContextHoldsNoMoreThanTheLimitAndGivesEverythingBack)
{
    MemoryLimit limit(std::size_t{16} << 20);
    fz_context* context = fz_new_context(limit.allocator(), nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(context, nullptr);
    fz_set_error_callback(
        context, [](void*, const char*) {}, nullptr);  // the refusal is expected
    const std::size_t started = limit.used();

    void* small = nullptr;
    void* grown = nullptr;
    bool refused = false;
    fz_var(small);
    fz_var(grown);
    fz_try(context)
    {
        small = fz_malloc(context, 1000);
        grown = fz_realloc(context, fz_malloc(context, 10), std::size_t{8} << 20);
        EXPECT_GE(limit.used(), started + (std::size_t{8} << 20) + 1000);
        fz_free(context, fz_malloc(context, std::size_t{12} << 20));  // past the limit with the rest
    }
    fz_catch(context) { refused = fz_caught(context) == FZ_ERROR_MEMORY; }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(limit.Refused());
    EXPECT_LE(limit.used(), limit.limit());
    fz_free(context, small);
    fz_free(context, grown);
    EXPECT_EQ(limit.used(), started);
    fz_drop_context(context);
    EXPECT_EQ(limit.used(), 0u);
}

TEST(MemoryLimit, OwnBuffersAreCountedWhileHeld)
{
    MemoryLimit limit(1000);
    {
        const MemoryHeld band(limit, 600);
        EXPECT_TRUE(band.held());
        EXPECT_EQ(limit.available(), 400u);
        const MemoryHeld another(limit, 600);
        EXPECT_FALSE(another.held());
        EXPECT_TRUE(limit.Refused());
    }
    EXPECT_EQ(limit.used(), 0u);
    limit.ForgetRefusals();
    EXPECT_FALSE(limit.Refused());
    EXPECT_EQ(limit.Describe(), "0 MB");
}

TEST(PageDeadline, TheCookieIsAbortedAtTheDeadlineAndNotBefore)
{
    using Clock = PageDeadline::Clock;
    {
        PageDeadline later(Clock::now() + std::chrono::hours(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(std::atomic_ref<int>(later.cookie()->abort).load(), 0);
        EXPECT_FALSE(later.Passed());
    }  // a deadline that goes before its time ends its watcher at once
    PageDeadline soon(Clock::now() + std::chrono::milliseconds(50));
    const auto waitedUntil = Clock::now() + std::chrono::seconds(10);
    while (std::atomic_ref<int>(soon.cookie()->abort).load() == 0 && Clock::now() < waitedUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(std::atomic_ref<int>(soon.cookie()->abort).load(), 1);
    EXPECT_TRUE(soon.Passed());
}

}  // namespace
