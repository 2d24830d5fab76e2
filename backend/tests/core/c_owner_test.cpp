#include "core/c_owner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lf {
namespace {

// A C-style handle that writes down every release, so a test can see what the owners did.
struct Handle {
  std::string name;
  std::vector<std::string>* released;
  int references = 1;
};

void free_handle(Handle* handle) {
  handle->released->push_back(handle->name);
  delete handle;
}

Handle* ref_handle(Handle* handle) {
  ++handle->references;
  return handle;
}

void unref_handle(Handle* handle) {
  if (--handle->references == 0) free_handle(handle);
}

// A C function that hands back a new handle through a `Handle**`, storing it even when it fails.
bool open_handle(const std::string& name, std::vector<std::string>* released, bool succeed, Handle** out) {
  *out = new Handle{name, released};
  return succeed;
}

using HandleOwner = COwner<Handle, free_handle>;
using SharedHandle = CRef<Handle, ref_handle, unref_handle>;

TEST(COwnerTest, AnOwnerReleasesItsHandleOnceAndAnEmptyOneReleasesNothing) {
  std::vector<std::string> released;
  {
    HandleOwner empty;
    HandleOwner owned(new Handle{"a", &released});
    HandleOwner moved = std::move(owned);
    EXPECT_EQ(owned, nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(released.empty());
  }
  EXPECT_EQ(released, std::vector<std::string>{"a"});

  HandleOwner given_up(new Handle{"b", &released});
  Handle* raw = given_up.release();
  given_up.reset();
  EXPECT_EQ(released, std::vector<std::string>{"a"}) << "a released handle is the caller's again";
  free_handle(raw);
}

TEST(COwnerTest, OutParametersReleaseTheOldHandleAndKeepWhatTheCallStored) {
  std::vector<std::string> released;
  HandleOwner owner;
  ASSERT_TRUE(open_handle("first", &released, true, out_param(owner)));
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->name, "first");

  // A failing call that still stored a handle: the owner takes it, after releasing the old one.
  EXPECT_FALSE(open_handle("second", &released, false, out_param(owner)));
  EXPECT_EQ(released, std::vector<std::string>{"first"});
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->name, "second");
  owner.reset();
  EXPECT_EQ(released, (std::vector<std::string>{"first", "second"}));
}

TEST(COwnerTest, SharedReferencesKeepTheObjectUntilTheLastOneGoes) {
  std::vector<std::string> released;
  Handle* borrowed = new Handle{"shared", &released};
  SharedHandle kept;
  {
    SharedHandle adopted = SharedHandle::adopt(borrowed);  // takes the creation's reference
    SharedHandle shared = SharedHandle::share(borrowed);   // takes one of its own
    SharedHandle copy = adopted;
    kept = copy;
    EXPECT_EQ(borrowed->references, 4);
  }
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(kept.get()->references, 1);

  SharedHandle moved = std::move(kept);
  EXPECT_FALSE(kept) << "a moved-from owner holds nothing";  // NOLINT(bugprone-use-after-move)
  ASSERT_TRUE(moved);
  moved = SharedHandle();
  EXPECT_EQ(released, std::vector<std::string>{"shared"});
}

}  // namespace
}  // namespace lf
