// The Linux stand-ins for the system calls behave as the player expects.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/heap_watch.h"
#include "platform/platform.h"

namespace {

TEST(LinuxHeap, CountsLiveBlocksAndZeroFills) {
  int64_t before = HeapLiveBlocks();
  unsigned char* a = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, 100));
  // Counted like any other block, hence the two extra live blocks expected below.
  void* none = LocalAlloc(LMEM_ZEROINIT, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(none, nullptr);  // a block of no bytes is still a block
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(a[i], 0);
  }
  EXPECT_EQ(HeapLiveBlocks(), before + 2);
  EXPECT_EQ(LocalFree(a), nullptr);
  LocalFree(none);
  // Freeing null must leave the count alone, or the balance below would be off by one.
  LocalFree(nullptr);
  EXPECT_EQ(HeapLiveBlocks(), before);
}

TEST(LinuxHeap, FailsThePlannedAllocationOnly) {
  // The count starts at this call: two allocations succeed, the third fails, and the fourth shows
  // that the plan is then used up.
  HeapFailAllocation(3);
  void* first = LocalAlloc(LPTR, 8);
  void* second = LocalAlloc(LPTR, 8);
  void* third = LocalAlloc(LPTR, 8);
  void* fourth = LocalAlloc(LPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  // The third pointer is null and has nothing to free.
  for (void* p : {first, second, fourth}) LocalFree(p);
}

TEST(LinuxFiles, OpenReadSeekClose) {
  const char* path = BRANTWELL_FIXTURES "/two_notes.xm";
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char head[4];
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, head, 4, &got, nullptr));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::memcmp(head, "Exte", 4), 0);
  // A seek returns the new position, so moving to the end gives the file's size.
  DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
  EXPECT_GT(end, 336u);
  EXPECT_EQ(SetFilePointer(file, 10, nullptr, FILE_END), end + 10);  // past the end is allowed
  // Reading past the end succeeds with a count of zero. A caller has to look at the count to
  // notice the end, as the return value doesn't tell.
  EXPECT_TRUE(ReadFile(file, head, 4, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), end + 10);  // a failed seek moves nothing
  EXPECT_TRUE(CloseHandle(file));
  // A closed handle must be recognised as such, by a second close and by a read alike.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_FALSE(ReadFile(file, head, 4, &got, nullptr));
}

TEST(LinuxFiles, MissingFilesAndFoldersDoNotOpen) {
  for (const char* path : {BRANTWELL_FIXTURES "/missing.xm", BRANTWELL_FIXTURES, ""}) {
    EXPECT_EQ(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE) << path;
  }
}

TEST(LinuxResources, FoundByTypeAndNumberOrName) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  HRSRC song = FindResourceA(self, MAKEINTRESOURCEA(123), RT_RCDATA);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(123), RT_RCDATA), song);  // null: this program
  EXPECT_EQ(FindResourceA(self, "testsong", RT_RCDATA), FindResourceA(self, "TESTSONG", RT_RCDATA));
  // The type is part of the key: the same number under another type is not found.
  EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCEA(123), RT_BITMAP), nullptr);
  EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCEA(9), RT_RCDATA), nullptr);
  // A made-up address that belongs to no module. The lookup can only compare it, since reading
  // through it could crash.
  ModuleInstance* other = reinterpret_cast<ModuleInstance*>(0x1234);
  EXPECT_EQ(FindResourceA(other, MAKEINTRESOURCEA(123), RT_RCDATA), nullptr);
  HGLOBAL loaded = LoadResource(self, song);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  // Compares 17 characters, without the literal's terminating zero.
  EXPECT_EQ(std::memcmp(bytes, "Extended Module: ", 17), 0);
  EXPECT_GT(SizeofResource(self, song), 336u);
  // A failed lookup can be passed straight on: null gives size 0 and loads as null.
  EXPECT_EQ(SizeofResource(self, nullptr), 0u);
  EXPECT_EQ(LoadResource(self, nullptr), nullptr);
  FreeResource(loaded);
}

}  // namespace
