/*
 * Exercises the simulated desktop through its Win32-shaped calls: window search and destruction,
 * reads from a process's memory, and work run by the message pump. Each test builds its own
 * SimDesktop and first makes the process that owns its windows or memory. Posted work and timers
 * advance when the test calls Pump, so results are exact and no test waits for a clock.
 */
#include "desktop/sim_desktop.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace desktop {
namespace {

TEST(SimDesktop, FindsChildrenByClassInChildOrderWithoutRegardToCase) {
    SimDesktop desk;
    const ProcessId owner = desk.CreateProcess();
    const Hwnd frame = desk.CreateWindow("AOL Frame25", "", 0, owner);
    const Hwnd a = desk.CreateWindow("AOL Child", "a", frame, owner);
    desk.CreateWindow("Other", "", frame, owner);
    const Hwnd b = desk.CreateWindow("AOL Child", "b", frame, owner);
    EXPECT_EQ(FindWindow(desk, "aol frame25"), frame);
    EXPECT_EQ(desk.FindWindowEx(frame, 0, "aol child"), a);
    EXPECT_EQ(desk.FindWindowEx(frame, a, "AOL CHILD"), b);
    EXPECT_EQ(desk.FindWindowEx(frame, b, "aol child"), 0u);
    EXPECT_EQ(desk.FindWindowEx(frame, 0, "aol chil"), 0u);
    EXPECT_EQ(desk.FindWindowEx(0xdead, 0, "aol child"), 0u);  // no such parent

    // Raising b moves it ahead of a in child order, so the search that gave a before now gives b
    // first.
    desk.BringToTop(b);
    EXPECT_EQ(desk.FindWindowEx(frame, 0, "aol child"), b);
    // The frame takes its children with it. A message to a window that is gone answers 0 instead
    // of failing.
    desk.DestroyWindow(frame);
    EXPECT_FALSE(desk.IsWindow(a));
    EXPECT_EQ(desk.SendMessage(a, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST(SimDesktop, ReadsExactlyTheAllocatedBytesOfAnOpenProcess) {
    SimDesktop desk;
    const ProcessId owner = desk.CreateProcess();
    const std::uint32_t block = desk.Allocate(owner, 8);
    const std::array<std::uint8_t, 8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(desk.WriteMemory(owner, block, bytes.data(), bytes.size()));
    EXPECT_EQ(desk.OpenProcess(STANDARD_RIGHTS_REQUIRED, false, owner), 0u);  // no read right
    const ProcessHandle process =
        desk.OpenProcess(STANDARD_RIGHTS_REQUIRED | PROCESS_VM_READ, false, owner);
    ASSERT_NE(process, 0u);

    std::array<std::uint8_t, 4> out{};
    // Starts at a value no call here gives, so the checks prove that the count is written on
    // success (4) and on failure (0).
    std::size_t read = 99;
    // Offset 4 holds the value 5, and four bytes from there end exactly at the end of the 8-byte
    // block.
    EXPECT_TRUE(desk.ReadProcessMemory(process, block + 4, out.data(), 4, &read));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(out[0], 5);
    // One byte past the block, an address before any block, and a 64-bit address all fail.
    EXPECT_FALSE(desk.ReadProcessMemory(process, block + 5, out.data(), 4, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(desk.ReadProcessMemory(process, 16, out.data(), 4, &read));
    EXPECT_FALSE(desk.ReadProcessMemory(process, 0x100000000ULL + block, out.data(), 4, &read));

    EXPECT_EQ(desk.OpenHandleCount(), 1u);
    EXPECT_TRUE(desk.CloseHandle(process));
    EXPECT_FALSE(desk.CloseHandle(process));
    EXPECT_FALSE(desk.ReadProcessMemory(process, block, out.data(), 4, &read));
    EXPECT_EQ(desk.OpenHandleCount(), 0u);
}

TEST(SimDesktop, PostedWorkRunsAtTheNextPumpAndTimersAtEvery) {
    SimDesktop desk;
    int posted = 0;
    int ticks = 0;
    const TimerId timer = desk.SetTimer([&] { ++ticks; });
    // Work that posts more work: the second piece waits for the following pump.
    desk.Post([&] {
        ++posted;
        desk.Post([&] { ++posted; });
    });
    desk.Pump();
    EXPECT_EQ(posted, 1);
    desk.Pump();
    EXPECT_EQ(posted, 2);
    // The timer ran in both earlier pumps. Killed before the third, it leaves ticks at 2.
    desk.KillTimer(timer);
    desk.Pump();
    EXPECT_EQ(ticks, 2);
}

}  // namespace
}  // namespace desktop
